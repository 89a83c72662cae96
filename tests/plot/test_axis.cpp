// Axis drawing: the text of tick numbers, and where numbers, labels, title,
// ticks and grid land on a PostScript page.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plot/quick_plot.hpp"
#include "tests/plot/ps_text_util.hpp"

using namespace plot;
using plot_test::find_text;
using plot_test::ps_texts;

namespace {

struct number_case {
  double tick_min, dtick;
  int n, places;
  const char* type;
  std::vector<std::string> texts;
};

TEST(QpAxisNumberText, TickNumbers) {
  const number_case cases[] = {
      {0.8, 0.1, 4, 1, "LINEAR", {"0.8", "0.9", "1.0", "1.1", "1.2"}},
      {0, 20, 6, -1, "LINEAR", {"0", "20", "40", "60", "80", "100", "120"}},
      {-0.6, 0.2, 6, 1, "LINEAR", {"-0.6", "-0.4", "-0.2", "0", "0.2", "0.4", "0.6"}},
      {-40, 20, 4, -1, "LINEAR", {"-40", "-20", "0", "20", "40"}},
      {0, 10000, 5, -4, "LINEAR", {"0", "1E4", "2E4", "3E4", "4E4", "5E4"}},
      {0, 1000000, 5, -6, "LINEAR", {"0", "1E6", "2E6", "3E6", "4E6", "5E6"}},
      {0.00011, 0.00001, 8, 5, "LINEAR",
       {"1.1E-4", "1.2E-4", "1.3E-4", "1.4E-4", "1.5E-4", "1.6E-4", "1.7E-4", "1.8E-4", "1.9E-4"}},
      {0.0001, 0.0001, 4, 4, "LINEAR", {"1E-4", "2E-4", "3E-4", "4E-4", "5E-4"}},
      {1.999998, 0.000001, 4, 6, "LINEAR", {"1.999998", "1.999999", "2.000000", "2.000001", "2.000002"}},
      {1e-6, 100, 6, 0, "LOG", {"1E-6", "1E-4", "0.01", "1", "100", "1E4", "1E6"}},
      {0.1, 10, 3, 0, "LOG", {"0.1", "1", "10", "100"}},
      // Too wide for a 16-character text.
      {1e15, 1, 2, 0, "LINEAR", {"*****", "*****", "*****"}},
  };
  for (const auto& c : cases) {
    qp_axis_struct a;
    a.tick_min = a.min = c.tick_min;
    a.dtick = c.dtick;
    a.major_div = c.n;
    a.places = c.places;
    a.type = c.type;
    a.tick_max = a.max = c.type == std::string("LOG") ? c.tick_min * std::pow(c.dtick, c.n) : c.tick_min + c.n * c.dtick;
    for (int i = 0; i <= c.n; ++i) {
      std::string text(16, ' ');
      qp_to_axis_number_text(a, i, text);
      ASSERT_EQ(text.size(), 16u);
      EXPECT_EQ(text.substr(0, text.find_last_not_of(' ') + 1), c.texts[static_cast<std::size_t>(i)])
          << c.tick_min << " tick " << i;
    }
  }
}

class AxisTest : public plot_test::plot_page_test {
 protected:
  // The gain plot's layout on an 800 x 540 point page: graph from 32 to
  // 768 points across and from 29.7 to 510.3 points down from the top.
  void gain_layout(const std::string& name) {
    open_ps(name, 800 / 72.0, 540 / 72.0);
    qp_set_page_border(0.02, 0.02, 0.04, 0.04, "%PAGE");
    qp_set_margin(0.02, 0.02, 0.015, 0.015, "%PAGE");
    qp_set_box(1, 1, 1, 1);
    qp_calc_and_set_axis("X", 1, 113, 4, 8, "GENERAL");
    qp_calc_and_set_axis("Y", 0.8, 1.2, 4, 8, "GENERAL");
  }
  static constexpr double gx1 = 32, gx2 = 768, gtop = 29.7, gbottom = 510.3;
  static constexpr double h_num = 0.68 * 12;  // points: 12-point numbers
};

TEST_F(AxisTest, GainPlotAxesNumbersLabelsAndTitle) {
  gain_layout("axes.ps");
  const int depth = ix_qp_com;
  qp_draw_axes("BPM", "gain", "Fitted GainsRD-003175.");
  EXPECT_EQ(ix_qp_com, depth);
  // The texts belong to the drawing's own saved state.
  EXPECT_EQ(qp_com->plot.title, "");
  EXPECT_EQ(qp_com->plot.x.label, "");
  qp_close_page();
  const auto t = ps_texts(path("axes.ps"));

  // X numbers centred under their ticks, hanging 0.05 inch below the axis.
  for (int i = 0; i <= 6; ++i) {
    const auto* n = find_text(t, std::to_string(20 * i), [](const auto& r) { return r.y > gbottom; });
    ASSERT_NE(n, nullptr) << 20 * i;
    EXPECT_NEAR(n->xc(), gx1 + i * (gx2 - gx1) / 6, 1.5) << 20 * i;
    EXPECT_NEAR(n->y, gbottom + 3.6 + h_num, 1.5) << 20 * i;
  }
  // Y numbers right-justified 0.05 inch left of the axis, centred on the tick.
  const char* ys[] = {"0.8", "0.9", "1.0", "1.1", "1.2"};
  for (int i = 0; i <= 4; ++i) {
    const auto* n = find_text(t, ys[i], [](const auto& r) { return r.x1 < gx1; });
    ASSERT_NE(n, nullptr) << ys[i];
    EXPECT_NEAR(n->x1, gx1 - 3.6, 1.5) << ys[i];
    EXPECT_NEAR(n->y, gbottom - i * (gbottom - gtop) / 4 + h_num / 2, 1.5) << ys[i];
  }
  // The label below the numbers; the title centred above the graph.
  const auto* bpm = find_text(t, "BPM");
  ASSERT_NE(bpm, nullptr);
  EXPECT_NEAR(bpm->xc(), 400, 1.5);
  EXPECT_NEAR(bpm->y, gbottom + 3.6 + 3.6 + h_num + 0.68 * 15, 1.5);
  const auto* title = find_text(t, "Fitted GainsRD-003175.");
  ASSERT_NE(title, nullptr);
  EXPECT_NEAR(title->xc(), 400, 2);
  // The title's descenders (a third of its 0.68 x 20 point capitals), not
  // its baseline, stand 0.05 inch above the graph.
  EXPECT_NEAR(title->y, gtop - 3.6 - 0.35 * 0.68 * 20, 1.5);
  // The top and right axes carry no numbers: each number appears once.
  int n120 = 0;
  for (const auto& x : t) n120 += x.text == "120";
  EXPECT_EQ(n120, 1);
}

// The y label reads upward left of the widest number; its descenders
// (toward the numbers) keep the label offset, 0.05 inch, from them: its
// baseline stands that far and the descent (a third of its 0.68 x 15 point
// capitals) more from the numbers. The graph begins 1 inch in, so that the
// label has room on the page.
TEST_F(AxisTest, YLabelDescendersKeepTheLabelOffsetFromTheNumbers) {
  gain_layout("label.ps");
  qp_set_page_border(1, 0.2, 0.6, 0.6, "INCH");
  qp_set_box(1, 1, 1, 1);
  qp_draw_axes("BPM", "gain", "");
  qp_close_page();
  const auto t = ps_texts(path("label.ps"));
  const auto* gain = find_text(t, "gain");
  ASSERT_NE(gain, nullptr);
  const auto* n08 = find_text(t, "0.8", [](const auto& r) { return r.x1 < 72 + 16; });
  ASSERT_NE(n08, nullptr);
  EXPECT_NEAR(n08->x1, 72 + 16 - 3.6, 1.5);  // the border and the 0.02 page-width margin
  EXPECT_NEAR(gain->x0, n08->x0 - 3.6 - 0.35 * 0.68 * 15, 1.5);
}

TEST_F(AxisTest, GridTicksAndFrameOnThePage) {
  gain_layout("grid.ps");
  qp_draw_axes("BPM", "gain", "");
  qp_close_page();
  plot_test::ps_pixels px(path("grid.ps"));
  ASSERT_GT(px.width(), 0);
  auto grey = [](const std::array<int, 3>& c) { return c[0] > 150 && c[0] < 235 && c[0] == c[1] && c[1] == c[2]; };
  // A vertical grid line at BPM 60 (x = 400) and a horizontal one at gain 1.0.
  EXPECT_GT(px.count(399, 401, 150, 200, grey), 40);
  EXPECT_GT(px.count(500, 560, 269, 271, grey), 50);
  // No grid line half-way between two major ticks.
  EXPECT_EQ(px.count(460, 462, 150, 200, grey), 0);
  // The frame: dark axis lines along all four edges.
  EXPECT_GT(px.count(300, 500, 509, 511, plot_test::dark), 150);
  EXPECT_GT(px.count(300, 500, 29, 31, plot_test::dark), 150);
  EXPECT_GT(px.count(31, 33, 100, 400, plot_test::dark), 250);
  EXPECT_GT(px.count(767, 769, 100, 400, plot_test::dark), 250);
  // Major ticks point into the graph from the bottom axis (0.1 inch, 7
  // points) at x = 400, minor ticks (0.06 inch) at BPM 65.
  EXPECT_GT(px.count(399, 401, 503, 507, plot_test::dark), 3);
  EXPECT_GT(px.count(429, 432, 506, 507, plot_test::dark), 0);
  // No title: nothing above the graph.
  EXPECT_EQ(px.count(200, 600, 2, 25, plot_test::dark), 0);
}

TEST_F(AxisTest, NumbersOnTheTopAndRightAxesWhenAskedFor) {
  gain_layout("top.ps");
  qp_set_axis("X2", {.draw_numbers = true});
  qp_set_axis("Y2", {.draw_numbers = true});
  qp_draw_axes();
  qp_close_page();
  const auto t = ps_texts(path("top.ps"));
  int n60 = 0;
  for (const auto& x : t)
    if (x.text == "60") {
      ++n60;
      if (x.y < 100) {
        EXPECT_NEAR(x.y, gtop - 3.6, 1.5);  // standing 0.05 inch above the top axis
      }
    }
  EXPECT_EQ(n60, 2);
  int n11 = 0;
  for (const auto& x : t)
    if (x.text == "1.1") {
      ++n11;
      if (x.x0 > 400) {
        EXPECT_NEAR(x.x0, gx2 + 3.6, 1.5);  // starting 0.05 inch right of the right axis
      }
    }
  EXPECT_EQ(n11, 2);
}

TEST_F(AxisTest, NumbersInsideTheGraphWithNumberSidePlusOne) {
  gain_layout("inside.ps");
  qp_com->plot.x.number_side = 1;
  qp_com->plot.y.number_side = 1;
  qp_draw_axes();
  qp_close_page();
  const auto t = ps_texts(path("inside.ps"));
  const auto* n = find_text(t, "60");
  ASSERT_NE(n, nullptr);
  EXPECT_NEAR(n->y, gbottom - 3.6, 1.5);  // "CB": standing above the bottom axis
  const auto* y = find_text(t, "1.0");
  ASSERT_NE(y, nullptr);
  EXPECT_NEAR(y->x0, gx1 + 3.6, 1.5);  // "LC": right of the left axis
}

TEST_F(AxisTest, BadAxisNameIsReportedAndDrawsNothing) {
  gain_layout("bad.ps");
  const int depth = ix_qp_com;
  testing::internal::CaptureStdout();
  qp_draw_x_axis("Y", 0);
  qp_draw_y_axis("X2", 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ix_qp_com, depth);
  EXPECT_NE(out.find("qp_draw_x_axis:\n    BAD AXIS NAME: Y\n"), std::string::npos) << out;
  EXPECT_NE(out.find("qp_draw_y_axis:\n    BAD AXIS NAME: X2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[ERROR | "), std::string::npos);
}

TEST_F(AxisTest, LogAxisWithNonPositiveTicksEndsTheRun) {
  for (const bool x_axis : {true, false}) {
    const auto r = test_support::run_child([&] {
      gain_layout("log.ps");
      qp_axis_struct& a = x_axis ? qp_com->plot.x : qp_com->plot.y;
      a.type = "LOG";
      a.tick_min = 0;
      if (x_axis)
        qp_draw_x_axis("X", 0);
      else
        qp_draw_y_axis("Y", 0);
    });
    EXPECT_EQ(r.exit_code, 1);
    const std::string which = x_axis ? "x" : "y";
    EXPECT_NE(r.out.find("qp_draw_" + which + "_axis:\n    NEGATIVE VALUES ENCOUNTERED WHEN DRAWING LOG " +
                         (x_axis ? "X" : "Y") + "-AXIS!\n"),
              std::string::npos)
        << r.out;
  }
}

TEST_F(AxisTest, LogAxisNumbersAndDecades) {
  gain_layout("logdraw.ps");
  qp_calc_and_set_axis("Y", 0.5, 20, 4, 8, "GENERAL", "LOG");
  qp_draw_axes();
  qp_close_page();
  const auto t = ps_texts(path("logdraw.ps"));
  // Decades 0.1, 1, 10, 100 evenly spaced from the bottom to the top (the
  // x axis has its own "100").
  const char* ys[] = {"0.1", "1", "10", "100"};
  for (int i = 0; i < 4; ++i) {
    const auto* n = find_text(t, ys[i], [](const auto& r) { return r.x1 < gx1; });
    ASSERT_NE(n, nullptr) << ys[i];
    EXPECT_NEAR(n->y, gbottom - i * (gbottom - gtop) / 3 + h_num / 2, 1.5) << ys[i];
  }
}

TEST_F(AxisTest, TitleSwitchAndBlankTitle) {
  gain_layout("notitle.ps");
  qp_com->plot.draw_title = false;
  qp_draw_axes("", "", "Hidden title");
  qp_com->plot.draw_title = true;
  qp_draw_graph_title("   ");
  qp_close_page();
  const auto t = ps_texts(path("notitle.ps"));
  EXPECT_EQ(find_text(t, "Hidden title"), nullptr);
  EXPECT_NE(find_text(t, "60"), nullptr);
}

}  // namespace
