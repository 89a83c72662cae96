// Text drawing: justification, uniform spacing, the one-call text style and
// the main title, read back from a PostScript page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/quick_plot.hpp"
#include "tests/plot/ps_text_util.hpp"

using namespace plot;
using plot_test::find_text;
using plot_test::ps_texts;

namespace {

class TextTest : public plot_test::plot_page_test {};

// The result is the horizontal fraction taken from the first letter: L gives 0, C gives 0.5 and R
// gives 1. With no argument the result is 0.
TEST_F(TextTest, JustificationFraction) {
  open_ps();
  EXPECT_EQ(qp_justify(), 0);
  EXPECT_EQ(qp_justify("L"), 0);
  EXPECT_EQ(qp_justify("LB"), 0);
  EXPECT_EQ(qp_justify("CT"), 0.5);
  EXPECT_EQ(qp_justify("RC"), 1.0);
}

// On an 8 x 6 inch page, text of 20 points (0.68 x 20 = 13.6 points high)
// at (4, 3) inches: 288 points across, 216 down from the top.
TEST_F(TextTest, JustifiedPlacement) {
  struct just_case {
    const char* justify;
    double xc_or_edge;  // expected x of the text's left edge (L), centre (C) or right edge (R)
    double baseline;    // expected baseline, points from the top
  };
  const just_case cases[] = {
      {"LB", 288, 216}, {"CC", 288, 216 + 6.8}, {"RT", 288, 216 + 13.6}, {"CB", 288, 216},
  };
  for (const auto& c : cases) {
    open_ps("just.ps");
    qp_draw_text("Orbit", 4, 3, {.units = "INCH/PAGE/LB", .justify = c.justify, .height = 20.0});
    qp_close_page();
    const auto t = ps_texts(path("just.ps"));
    const auto* o = find_text(t, "Orbit");
    ASSERT_NE(o, nullptr) << c.justify;
    // The first justify letter picks which x to compare: the left edge, the centre or the right
    // edge of the drawn text.
    const double x = c.justify[0] == 'L' ? o->x0 : c.justify[0] == 'C' ? o->xc() : o->x1;
    EXPECT_NEAR(x, c.xc_or_edge, 1.5) << c.justify;
    EXPECT_NEAR(o->y, c.baseline, 1.5) << c.justify;
  }
}

TEST_F(TextTest, UniformSpacingPutsEachCharacterInItsCell) {
  // h = 0.1 inch: cells 7.2 points wide.
  const double height = 0.1 * 72 / static_cast<double>(0.68f);
  struct cell_case {
    const char* justify;
    double c1, c2;  // character centres, inches from the reference point
  };
  // Expected character centres, 0.1 inch apart: 0.15 and 0.25 to the right for LB, mirrored to the
  // left for RB, and 0 and 0.1 for CB.
  const cell_case cases[] = {{"LB", 0.15, 0.25}, {"RB", -0.15, -0.05}, {"CB", 0.0, 0.1}};
  for (const auto& c : cases) {
    open_ps("cells.ps");
    qp_draw_text("ii", 4, 3,
                 {.units = "INCH/PAGE/LB", .justify = c.justify, .height = height, .uniform_spacing = true});
    qp_close_page();
    const auto t = ps_texts(path("cells.ps"));
    std::vector<double> centres;
    for (const auto& s : t)
      for (const auto& ch : plot_test::chars_of(s))
        if (ch.text == "i") centres.push_back(ch.xc());
    ASSERT_EQ(centres.size(), 2u) << c.justify;
    EXPECT_NEAR(centres[0], 288 + 72 * c.c1, 1.0) << c.justify;
    EXPECT_NEAR(centres[1], 288 + 72 * c.c2, 1.0) << c.justify;
  }
}

// Height, colour, background and spacing factor passed to a single call apply to that call only.
// Afterwards the depth, this_text, the "not_set" background, the spacing factor and text.height 18
// are all as before. Blank text adds nothing to the page, so only "Gain" is found.
TEST_F(TextTest, OneCallAttributesAreUndoneAndBlankTextDrawsNothing) {
  open_ps("state.ps");
  const qp_text_struct before = qp_com->this_text;
  const double spacing = qp_com->text_spacing_factor;
  const int depth = ix_qp_com;
  qp_draw_text("Gain", 1, 1, {.units = "INCH/PAGE/LB", .height = 30.0, .color = "red", .background = "yellow",
                              .spacing_factor = 2.0});
  qp_draw_text("   ", 1, 2, {.units = "INCH/PAGE/LB"});
  EXPECT_EQ(ix_qp_com, depth);
  EXPECT_EQ(qp_com->this_text.height, before.height);
  EXPECT_EQ(qp_com->this_text.color, before.color);
  EXPECT_EQ(qp_com->text_background, "not_set");
  EXPECT_EQ(qp_com->text_spacing_factor, spacing);
  EXPECT_EQ(qp_com->text.height, 18);
  qp_close_page();
  const auto t = ps_texts(path("state.ps"));
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].text, "Gain");
}

TEST_F(TextTest, MainTitleLinesAtTheTopOfThePage) {
  open_ps("title.ps");
  const std::vector<std::string> lines{"Button gains", "", "Run 3175"};
  // With "R", each line of the title ends at 90 % of the 576-point (8-inch) page width.
  qp_draw_main_title(lines, "R");
  qp_close_page();
  const auto t = ps_texts(path("title.ps"));
  const double h = 0.68 * 18;  // main-title height in points
  const auto* a = find_text(t, "Button gains");
  const auto* b = find_text(t, "Run 3175");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Both end at 90 % of the page width; the blank line keeps its place.
  EXPECT_NEAR(a->x1, 0.9 * 576, 1.5);
  EXPECT_NEAR(b->x1, 0.9 * 576, 1.5);
  // Lines sit 3h apart, starting 1.5h from the top. The empty middle line keeps its slot, so "Run
  // 3175" lands at 4.5h.
  EXPECT_NEAR(a->y, 1.5 * h, 1.5);
  EXPECT_NEAR(b->y, 4.5 * h, 1.5);
}

TEST_F(TextTest, BadJustificationCodesEndTheRun) {
  struct bad_case {
    const char* justify;
    bool main_title;
    std::string message;
  };
  // Lower-case codes are rejected by qp_draw_text_no_set, and an unknown first letter is rejected
  // by qp_justify. A main title reports even "cb" from qp_justify.
  const bad_case cases[] = {
      {"lb", false, "qp_draw_text_no_set:\n    UNKNOWN \"JUSTIFY\": lb\n"},
      {"cb", false, "qp_draw_text_no_set:\n    UNKNOWN \"JUSTIFY\": cb\n"},
      {"XB", false, "qp_justify:\n    BAD \"JUSTIFY\": XB\n"},
      {"cb", true, "qp_justify:\n    BAD \"JUSTIFY\": cb\n"},
  };
  for (const auto& c : cases) {
    const auto r = test_support::run_child([&] {
      open_ps("bad.ps");
      if (c.main_title) {
        const std::vector<std::string> lines{"Title"};
        qp_draw_main_title(lines, c.justify);
      } else {
        qp_draw_text("Text", 1, 1, {.units = "INCH/PAGE/LB", .justify = c.justify});
      }
    });
    EXPECT_EQ(r.exit_code, 1) << c.justify;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[FATAL | "), std::string::npos) << r.out;
  }
}

}  // namespace
