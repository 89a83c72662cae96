// Page, box, margin and graph layout; layout parameters and the aspect
// correction.
#include <cpgplot.h>
#include <gtest/gtest.h>

#include "tests/plot/page_fixture.hpp"

using namespace plot;
using plot_test::plot_page_test;

namespace {

class LayoutTest : public plot_page_test {
 protected:
  // Compares all four corners of a rectangle against expected values. The default tolerance of
  // 5e-5 allows for expected values given to four decimals, such as 0.2222 for 2/9.
  static void expect_rect(const qp_rect_struct& r, double x1, double x2, double y1, double y2, double tol = 5e-5) {
    EXPECT_NEAR(r.x1, x1, tol);
    EXPECT_NEAR(r.x2, x2, tol);
    EXPECT_NEAR(r.y1, y1, tol);
    EXPECT_NEAR(r.y2, y2, tol);
  }
  // Reads the current PGPLOT world window with cpgqwin, in the order x1, x2, y1, y2.
  static std::array<float, 4> device_window() {
    std::array<float, 4> w{};
    cpgqwin(&w[0], &w[1], &w[2], &w[3]);
    return w;
  }
};

// An 800 by 540 point page is 11.1111 by 7.5 inches. A border of 0.02 of the width is 0.2222 in,
// and 0.04 of the height is 0.3 in, which gives the box. The margins add 0.2222 in across and
// 0.1125 in (0.015 of 7.5) up and down. Passing %PAGE to these calls leaves the default units at
// 1.
TEST_F(LayoutTest, GainPlotLayoutOnAWindowSizedPage) {
  qp_open_page("PS", nullptr, 800, 540, "POINTS", path("g.ps"));
  qp_set_page_border(0.02, 0.02, 0.04, 0.04, "%PAGE");
  qp_set_margin(0.02, 0.02, 0.015, 0.015, "%PAGE");
  qp_set_box(1, 1, 1, 1);
  expect_rect(qp_com->box, 0.2222, 10.8889, 0.3, 7.2);
  expect_rect(qp_com->graph, 0.4444, 10.6667, 0.4125, 7.0875);
  EXPECT_EQ(qp_com->dflt_units, 1);
  // The device viewport is the graph, widened vertically by the slop factor.
  const double h = 7.0875 - 0.4125;
  const auto w = device_window();
  EXPECT_NEAR(w[0], 0.4444, 1e-4);
  EXPECT_NEAR(w[1], 10.6667, 1e-4);
  EXPECT_NEAR(w[2], 0.4125 - 0.002 * h, 1e-4);
  EXPECT_NEAR(w[3], 7.0875 + 0.002 * h, 1e-4);
}

// A border set after the box does not move the current box. It only shapes the next box that is
// computed.
TEST_F(LayoutTest, BorderAfterTheBoxActsFromTheNextBox) {
  open_ps("b.ps", 10, 8);
  expect_rect(qp_com->box, 0, 10, 0, 8);
  qp_set_page_border(1, 1, 1, 1);  // inches by default
  expect_rect(qp_com->border, 1, 1, 1, 1);
  expect_rect(qp_com->box, 0, 10, 0, 8);
  // Inside the one-inch border the usable area is 8 by 6 inches. Split 2 across and 3 down, box
  // (2, 1) runs from x = 5 to 9 and y = 1 to 3. With zero margins, the graph equals the box.
  qp_set_box(2, 1, 2, 3);  // right-hand box of the bottom row
  expect_rect(qp_com->box, 5, 9, 1, 3);
  expect_rect(qp_com->graph, 5, 9, 1, 3);
}

TEST_F(LayoutTest, SlopWidensOnlyVertically) {
  open_ps("s.ps", 10, 8);
  qp_set_margin(1, 1, 1.5, 1.5);  // graph 8 by 5 inches
  const auto w = device_window();
  EXPECT_FLOAT_EQ(w[0], 1.0f);
  EXPECT_FLOAT_EQ(w[1], 9.0f);
  // The graph is 5 inches tall, so 0.002 × 5 = 0.01 is added at each end. The x limits are
  // untouched.
  EXPECT_FLOAT_EQ(w[2], 1.5f - 0.01f);
  EXPECT_FLOAT_EQ(w[3], 6.5f + 0.01f);
  // An empty graph leaves the viewport where it was.
  qp_set_margin(5, 5, 1.5, 1.5);
  EXPECT_EQ(qp_com->graph.x1, qp_com->graph.x2);
  EXPECT_EQ(device_window(), w);
}

TEST_F(LayoutTest, SubGraphsAndPlacement) {
  open_ps("sub.ps", 10, 8);
  qp_set_margin(1, 1, 1, 1);
  // The graph area here is 1..9 by 1..7. With gaps of 1.0 across and 0.5 up, each cell is 3.5 by
  // 2.75. Cell (2, 1) starts at 1 + 3.5 + 1 = 5.5.
  qp_subset_box(2, 1, 2, 2, 1.0, 0.5);  // w = (8 - 1) / 2, h = (6 - 0.5) / 2
  expect_rect(qp_com->graph, 5.5, 9, 1, 3.75);
  EXPECT_TRUE(qp_com->subgraph_on);
  qp_set_margin(2, 2, 2, 2);  // margins change, the sub-graph does not
  expect_rect(qp_com->graph, 5.5, 9, 1, 3.75);
  qp_set_box(1, 1, 1, 1);
  expect_rect(qp_com->graph, 2, 8, 2, 6);
  EXPECT_FALSE(qp_com->subgraph_on);

  // The graph becomes 1..5 across and 0.5..3.5 up. The margins are measured back from the 10 by 8
  // box, giving 10 − 5 = 5 on the right and 8 − 3.5 = 4.5 on top.
  qp_set_graph_placement(1, 4, 0.5, 3);
  expect_rect(qp_com->margin, 1, 5, 0.5, 4.5);
  expect_rect(qp_com->graph, 1, 5, 0.5, 3.5);

  qp_set_page_border_to_box();
  expect_rect(qp_com->border, 0, 0, 0, 0);
}

TEST_F(LayoutTest, ReadingTheLayout) {
  open_ps("r.ps", 10, 8);
  qp_set_margin(1, 2, 0.5, 1);
  double x1, x2, y1, y2;
  // The margins 1, 2, 0.5, 1 on a 10 by 8 page give a graph from 1 to 8 across and 0.5 to 7 up.
  qp_get_layout_attrib("GRAPH", x1, x2, y1, y2);
  EXPECT_EQ((std::array<double, 4>{x1, x2, y1, y2}), (std::array<double, 4>{1, 8, 0.5, 7}));
  qp_get_layout_attrib("MARGIN", x1, x2, y1, y2);
  EXPECT_EQ((std::array<double, 4>{x1, x2, y1, y2}), (std::array<double, 4>{1, 2, 0.5, 1}));
  qp_get_layout_attrib("PAGE", x1, x2, y1, y2, "%PAGE");
  EXPECT_EQ((std::array<double, 4>{x1, x2, y1, y2}), (std::array<double, 4>{0, 1, 0, 1}));
  EXPECT_EQ(qp_com->dflt_units, 1);
  // Runs in a child process because a bad name ends the run. The lowercase "graph" is rejected
  // where "GRAPH" was accepted above.
  const auto r = test_support::run_child([] {
    double a, b, c, d;
    qp_get_layout_attrib("graph", a, b, c, d);
  });
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.out.find("qp_get_layout_attrib:\n    BAD \"WHO\": graph\n"), std::string::npos) << r.out;
}

TEST_F(LayoutTest, LayoutInOneCall) {
  open_ps("l.ps", 10, 8);
  qp_axis_struct ax;
  ax.min = -5;
  // The box is split 2 across and 1 down over the whole page, giving 0..5 by 0..8. The %BOX
  // margins are then 0.1 × 5 = 0.5 and 0.2 × 8 = 1.6. The 36-point border is 0.5 inch.
  qp_set_layout({.x2_axis = ax,
                 .x2_mirrors_x = false,
                 .box = std::array<int, 4>{1, 1, 2, 1},
                 .margin = qp_rect_struct{0.1, 0.1, 0.2, 0.2, "%BOX"},
                 .page_border = qp_rect_struct{36, 36, 36, 36, "POINTS"}});
  EXPECT_EQ(qp_com->plot.x2.min, -5);
  EXPECT_FALSE(qp_com->plot.x2_mirrors_x);
  expect_rect(qp_com->box, 0, 5, 0, 8);  // computed before the border changed
  expect_rect(qp_com->margin, 0.5, 0.5, 1.6, 1.6);
  expect_rect(qp_com->border, 0.5, 0.5, 0.5, 0.5);
}

TEST_F(LayoutTest, PaintingRectangles) {
  open_ps("p.ps", 8, 6);
  qp_com->graph = {0, 8, 0, 6, {}};
  qp_com->plot.x.max = 8;
  qp_com->plot.y.max = 6;
  qp_set_graph_limits();
  qp_paint_rectangle(2, 2, 1, 3);  // no width: nothing painted, nothing changed
  // The colour index is saved before painting so the test can show the painted rectangle changes
  // it.
  int ci = 0;
  cpgqci(&ci);
  const int before = ci;
  qp_com->symbol.color = "blue";
  qp_paint_rectangle(2, 4, 1, 3);  // data units, the symbol colour
  cpgqci(&ci);
  // PGPLOT's default colour index for blue is 4.
  EXPECT_EQ(ci, 4);
  EXPECT_NE(before, 4);
  qp_close_page_basic();
  // The rectangle spans 2..4 by 1..3 in data units, and here one data unit is one inch. That gives
  // 144..288 by 72..216 points.
  const std::string bb = plot_test::shell_output("gs -q -sDEVICE=bbox -o /dev/null " + path("p.ps") + " 2>&1");
  double b[4];
  ASSERT_EQ(std::sscanf(bb.c_str(), "%%%%BoundingBox: %lf %lf %lf %lf", &b[0], &b[1], &b[2], &b[3]), 4) << bb;
  EXPECT_NEAR(b[0], 144, 2);
  EXPECT_NEAR(b[1], 72, 2);
  EXPECT_NEAR(b[2], 288, 2);
  EXPECT_NEAR(b[3], 216, 2);
}

TEST_F(LayoutTest, TextHeightAndParameters) {
  open_ps();
  // The text height in inches is 12 points × 0.68 / 72 = 0.1133.
  EXPECT_NEAR(qp_text_height_to_inches(12), 0.1133, 1e-4);
  qp_com->text_scale = 2;
  // The 0.68 factor is held as a float, so the expected value uses that float's exact double
  // value, times text_scale.
  EXPECT_DOUBLE_EQ(qp_text_height_to_inches(72), 0.6800000071525574 * 72 * 2 / 72);

  std::string draw, set;
  double scale = 0, slop = 0;
  qp_get_parameters(&scale, &draw, &set, &slop);
  EXPECT_EQ(scale, 2);
  // Each unit field is padded to eight characters before the fields are joined with "/".
  EXPECT_EQ(draw, "DATA    /GRAPH   /LB      ");
  EXPECT_EQ(set, "INCH    /PAGE    /LB      ");
  EXPECT_EQ(slop, 0.001);

  // Only the first field of the set units changes; the others and the draw units keep their
  // values.
  qp_set_parameters(std::nullopt, std::nullopt, "MM");
  EXPECT_EQ(qp_com->dflt_set_units[0], "MM");
  EXPECT_EQ(qp_com->dflt_set_units[1], "PAGE");
  EXPECT_EQ(qp_com->dflt_set_units[2], "LB");
  EXPECT_EQ(qp_com->dflt_draw_units[0], "DATA");
  EXPECT_EQ(qp_com->dflt_units, 1);
  qp_set_parameters(1.5, "INCH/BOX", std::nullopt, 0.01);
  EXPECT_EQ(qp_com->text_scale, 1.5);
  EXPECT_EQ(qp_com->dflt_draw_units[1], "BOX");
  EXPECT_EQ(qp_com->dflt_axis_slop_factor, 0.01);
  // Margins now default to millimetres.
  qp_set_margin(25.4, 0, 0, 0);
  EXPECT_NEAR(qp_com->margin.x1, 1, 1e-6);

  qp_set_graph_attrib(false);
  EXPECT_FALSE(qp_com->plot.draw_grid);
  EXPECT_TRUE(qp_com->plot.draw_title);
}

TEST_F(LayoutTest, AspectCorrection) {
  open_ps("a.ps", 10, 6);
  qp_set_margin(1, 1, 1, 1);  // graph 8 by 4
  // The x axis takes the y tick spacing of 2, so ticks 0..10 make 5 divisions. To match the y
  // scale, the graph is narrowed from 8 to 4 inches and centred, which leaves margins of 3 on each
  // side.
  qp_com->plot.y.dtick = 2;
  qp_eliminate_xy_distortion();
  const qp_axis_struct& x = qp_com->plot.x;
  EXPECT_EQ(x.dtick, 2);
  EXPECT_EQ(x.tick_min, 0);
  EXPECT_EQ(x.tick_max, 10);
  EXPECT_EQ(x.major_div, 5);
  expect_rect(qp_com->margin, 3, 3, 1, 1, 1e-12);
  expect_rect(qp_com->graph, 3, 7, 1, 5, 1e-12);
}

// Each case holds the x range, the y tick spacing, the expected x ticks and divisions, and the
// resulting x range.
struct retick_case {
  double min, max, d;
  double tick_min, tick_max;
  int major_div;
  double new_min, new_max;
};

TEST_F(LayoutTest, RetickingOnTheOtherAxis) {
  const retick_case cases[] = {
      {0, 4.2, 1, 0, 4, 4, 0, 4.2},
      {0, 4.4, 1, 0, 5, 5, 0, 5},
      {0.2, 0.4, 1, 0, 1, 1, 0, 1},
      {3, 3.5, 0.5, 3, 3.5, 1, 3, 3.5},
      {2, 2, 1, 1, 3, 2, 1, 3},  // equal ticks are spread one spacing apart
  };
  open_ps("t.ps", 10, 6);
  qp_set_margin(1, 1, 1, 1);
  for (const auto& c : cases) {
    // Each case saves the state first and restores it at the end, so the cases do not build on one
    // another. A range of 4.2 keeps its ends, while 4.4 is widened to the tick at 5.
    qp_save_state(false);
    qp_com->plot.x.min = c.min;
    qp_com->plot.x.max = c.max;
    qp_com->plot.y.dtick = c.d;
    qp_com->plot.y.places = 3;
    qp_eliminate_xy_distortion("X");
    const qp_axis_struct& x = qp_com->plot.x;
    EXPECT_DOUBLE_EQ(x.tick_min, c.tick_min) << c.min << ".." << c.max;
    EXPECT_DOUBLE_EQ(x.tick_max, c.tick_max) << c.min << ".." << c.max;
    EXPECT_EQ(x.major_div, c.major_div) << c.min << ".." << c.max;
    EXPECT_DOUBLE_EQ(x.min, c.new_min) << c.min << ".." << c.max;
    EXPECT_DOUBLE_EQ(x.max, c.new_max) << c.min << ".." << c.max;
    EXPECT_EQ(x.places, 3);
    qp_restore_state();
  }
}

}  // namespace
