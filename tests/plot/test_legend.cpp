// Legends: text legends and curve legends (line and symbol samples with
// texts) placed on a PostScript page; size mismatches. Also the graph in one
// call.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plot/quick_plot.hpp"
#include "tests/plot/ps_text_util.hpp"

using namespace plot;
using plot_test::dark;
using plot_test::find_text;
using plot_test::ps_pixels;
using plot_test::ps_texts;
using plot_test::reddish;

namespace {

class LegendTest : public plot_test::plot_page_test {
 protected:
  // An 8 x 6 inch page; the graph from 1 to 5 inches across and 1 to 5 up
  // (72..360 points across, 72..360 down from the top).
  void legend_page(const std::string& name) {
    open_ps(name);
    qp_set_margin(1, 3, 1, 1);
  }
  static constexpr double dy = 0.68 * 13;  // legend text height, points
};

TEST_F(LegendTest, TextLegendAtTheDefaultOriginSkipsBlankLines) {
  legend_page("text.ps");
  const std::vector<std::string> lines{"Button 1", "", "Button 3"};
  const int depth = ix_qp_com;
  qp_draw_text_legend(lines);
  EXPECT_EQ(ix_qp_com, depth);
  qp_close_page();
  const auto t = ps_texts(path("text.ps"));
  const auto* a = find_text(t, "Button 1");
  const auto* b = find_text(t, "Button 3");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NEAR(a->x0, 360 + 14.4, 1.5);
  EXPECT_NEAR(a->y, 72 + static_cast<double>(1.1f) * dy, 1.5);
  EXPECT_NEAR(b->x0, 360 + 14.4, 1.5);
  EXPECT_NEAR(b->y - a->y, 1.5 * dy, 1.0);
}

TEST_F(LegendTest, CurveLegendRows) {
  legend_page("curve.ps");
  std::vector<qp_line_struct> line(2);
  line[0].color = "red";
  line[1].width = -1;  // no line sample in this row
  std::vector<qp_symbol_struct> sym(2);
  sym[0].type = "";  // no symbol in this row
  sym[1].type = "square_filled";
  sym[1].color = "red";
  const std::vector<std::string> text{"fit", "data"};
  const qp_state_struct before = *qp_com;
  // Origin 6 inches across, 5 up: 432 points across, 72 down from the top.
  qp_draw_curve_legend(6, 5, {.units = "INCH/PAGE/LB", .line = line, .symbol = sym, .text = text});
  EXPECT_EQ(qp_com->std_line.color, before.std_line.color);
  EXPECT_EQ(qp_com->std_line.width, before.std_line.width);
  EXPECT_EQ(qp_com->symbol.type, before.symbol.type);
  EXPECT_EQ(qp_com->this_text.height, before.this_text.height);
  qp_close_page();

  const double base1 = 72 + static_cast<double>(1.1f) * dy, base2 = base1 + 1.5 * dy;
  const auto t = ps_texts(path("curve.ps"));
  const auto* fit = find_text(t, "fit");
  const auto* data = find_text(t, "data");
  ASSERT_NE(fit, nullptr);
  ASSERT_NE(data, nullptr);
  // Texts after the 72-point sample and the 10-point gap.
  EXPECT_NEAR(fit->x0, 432 + 72 + 10, 1.5);
  EXPECT_NEAR(fit->y, base1, 1.5);
  EXPECT_NEAR(data->x0, 432 + 72 + 10, 1.5);
  EXPECT_NEAR(data->y, base2, 1.5);
  ps_pixels p(path("curve.ps"));
  // Row 1: a red line half a text height above the baseline, no symbol.
  const int ym1 = static_cast<int>(std::lround(base1 - 0.5 * dy));
  EXPECT_GT(p.count(440, 495, ym1 - 2, ym1 + 2, reddish), 40);
  // Row 2: no line, a red square in the middle of the sample (10 points
  // times 1.56 across, so from about 460 to 476).
  const int ym2 = static_cast<int>(std::lround(base2 - 0.5 * dy));
  EXPECT_GT(p.count(432 + 33, 432 + 39, ym2 - 2, ym2 + 2, reddish), 10);
  EXPECT_EQ(p.count(440, 456, ym2 - 1, ym2 + 1, dark), 0);
  EXPECT_EQ(p.count(440, 456, ym2 - 2, ym2 + 2, reddish), 0);
}

TEST_F(LegendTest, SymbolsAndTextsWithoutLines) {
  legend_page("nolines.ps");
  std::vector<qp_symbol_struct> sym(1);
  sym[0].type = "square_filled";
  sym[0].color = "red";
  const std::vector<std::string> text{"gain"};
  qp_draw_curve_legend(6, 5, {.units = "INCH/PAGE/LB", .symbol = sym, .text = text});
  qp_close_page();
  const auto texts = ps_texts(path("nolines.ps"));
  const auto* g = find_text(texts, "gain");
  ASSERT_NE(g, nullptr);
  EXPECT_NEAR(g->x0, 432 + 10, 1.5);
  ps_pixels p(path("nolines.ps"));
  const int ym = static_cast<int>(std::lround(72 + static_cast<double>(1.1f) * dy - 0.5 * dy));
  EXPECT_GT(p.count(430, 434, ym - 2, ym + 2, reddish), 5);
}

TEST_F(LegendTest, SizeMismatchDrawsNothing) {
  legend_page("mismatch.ps");
  const std::vector<qp_line_struct> line(3);
  const std::vector<qp_symbol_struct> sym(2);
  const std::vector<std::string> two{"a", "b"};
  const int depth = ix_qp_com;
  testing::internal::CaptureStdout();
  qp_draw_curve_legend(6, 5, {.units = "INCH/PAGE/LB", .line = line, .symbol = sym});
  qp_draw_curve_legend(6, 5, {.units = "INCH/PAGE/LB", .line = line, .text = two});
  // Symbols left out by draw_symbol are not compared.
  qp_draw_curve_legend(6, 5, {.units = "INCH/PAGE/LB", .symbol = sym, .text = std::span<const std::string>(two).first(1),
                              .draw_symbol = false});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ix_qp_com, depth);
  qp_close_page();
  EXPECT_NE(out.find("qp_draw_curve_legend:\n    SYMBOL ARRAY SIZE NOT THE SAME AS THE OTHERS.\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("qp_draw_curve_legend:\n    LINE ARRAY SIZE NOT THE SAME AS THE OTHERS.\n"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("ERROR", out.find("LINE ARRAY")), std::string::npos) << out;  // only two messages
  const auto t = ps_texts(path("mismatch.ps"));
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].text, "a");
}

// ---- graph in one call

TEST_F(LegendTest, GraphInOneCall) {
  legend_page("graph.ps");
  qp_set_graph(std::string(100, 'T'));
  EXPECT_EQ(qp_com->plot.title, std::string(80, 'T'));
  qp_set_graph("Orbit");
  qp_calc_and_set_axis("X", 0, 10, 4, 8, "GENERAL");
  qp_calc_and_set_axis("Y", 0, 1, 4, 8, "GENERAL");
  const std::vector<double> x{1, 9}, y{0.1, 0.9};
  qp_set_symbol_attrib(std::nullopt, std::nullopt, "red");
  qp_draw_graph(x, y, "turn", "position");
  qp_close_page();
  const auto t = ps_texts(path("graph.ps"));
  EXPECT_NE(find_text(t, "Orbit"), nullptr);  // the title set before
  // The x label lies between the numbers 4 and 6, which the text extraction
  // may join into one run with it.
  bool turn = false;
  for (const auto& x : t) turn = turn || x.text.find("turn") != std::string::npos;
  EXPECT_TRUE(turn);
  EXPECT_NE(find_text(t, "10"), nullptr);
  ps_pixels p(path("graph.ps"));
  EXPECT_GT(p.count(0, 575, 0, 431, reddish), 5);  // the symbols of the curve
}

TEST_F(LegendTest, GraphWithAnEmptyAxisEndsTheRun) {
  for (const char* which : {"X", "Y"}) {
    const auto r = test_support::run_child([&] {
      legend_page("bad.ps");
      qp_set_axis(which, {.a_min = 0, .a_max = 0});
      const std::vector<double> x{1, 2}, y{1, 2};
      qp_draw_graph(x, y);
    });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("qp_draw_graph:\n    " + std::string(which) + "_MAX = " + which + "_MIN\n"), std::string::npos)
        << r.out;
  }
}

}  // namespace
