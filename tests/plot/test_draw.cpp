// Drawing primitives: curves with thinned points, symbols, lines,
// rectangles, ellipses and arcs, seen on a PostScript page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "plot/quick_plot.hpp"
#include "tests/plot/ps_text_util.hpp"

using namespace plot;
using plot_test::dark;
using plot_test::ps_pixels;
using plot_test::reddish;

namespace {

// Extent of everything drawn, in points from the lower-left corner.
struct extent {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
extent drawn_extent(const std::string& ps) {
  const std::string out =
      plot_test::shell_output("gs -q -dNOPAUSE -dBATCH -sDEVICE=bbox '" + ps + "' 2>&1 | grep HiResBoundingBox");
  extent e;
  std::sscanf(out.c_str(), "%%%%HiResBoundingBox: %lf %lf %lf %lf", &e.x1, &e.y1, &e.x2, &e.y2);
  return e;
}

class DrawTest : public plot_test::plot_page_test {
 protected:
  // An 8 x 6 inch page whose graph is the page less one inch all round,
  // with data 0..10 on both axes: one data unit is 0.6 inch across and 0.4
  // inch up; data (x, y) is at page points (72 + 43.2 x, 360 - 28.8 y) from
  // the top left.
  void data_page(const std::string& name) {
    open_ps(name);
    qp_set_margin(1, 1, 1, 1);
    qp_set_axis("X", {.a_min = 0, .a_max = 10});
    qp_set_axis("Y", {.a_min = 0, .a_max = 10});
  }
  static int px(double x) { return static_cast<int>(std::lround(72 + 43.2 * x)); }
  static int py(double y) { return static_cast<int>(std::lround(360 - 28.8 * y)); }
};

TEST_F(DrawTest, DataCurveThinnedBySymbolEvery) {
  data_page("thin.ps");
  // A zigzag: points 1, 4, 7, 10 lie at y = 0, 9, 0, 9.
  std::vector<double> x, y;
  for (int i = 0; i < 10; ++i) {
    x.push_back(i);
    y.push_back(i % 3 == 0 ? 9.0 * ((i / 3) % 2) : 5.0);
  }
  qp_set_symbol_attrib("plus", 10.0, "red");
  const int depth = ix_qp_com;
  qp_draw_data(x, y, true, 3);
  EXPECT_EQ(ix_qp_com, depth);
  qp_close_page();
  ps_pixels p(path("thin.ps"));
  for (int i = 0; i < 10; ++i) {
    const int n = p.count(px(x[i]) - 3, px(x[i]) + 3, py(y[i]) - 3, py(y[i]) + 3, reddish);
    if (i % 3 == 0)
      EXPECT_GT(n, 0) << "point " << i + 1;
    else
      EXPECT_EQ(n, 0) << "point " << i + 1;
  }
  // The line joins point 1 (0, 0) and point 4 (3, 9) directly: its middle
  // (1.5, 4.5) is dark, while point 2 (1, 5) is not on it.
  EXPECT_GT(p.count(px(1.5) - 2, px(1.5) + 2, py(4.5) - 2, py(4.5) + 2, dark), 0);
  EXPECT_EQ(p.count(px(1) - 1, px(1) + 1, py(5) - 1, py(5) + 1, dark), 0);
}

TEST_F(DrawTest, DataCurveWithoutSymbolsOrWithoutLine) {
  const std::vector<double> x{1, 5, 9}, y{1, 9, 1};
  for (const int every : {0, -2}) {
    data_page("nosym.ps");
    qp_set_symbol_attrib("plus", 10.0, "red");
    qp_draw_data(x, y, true, every);
    qp_close_page();
    ps_pixels p(path("nosym.ps"));
    EXPECT_EQ(p.count(0, p.width() - 1, 0, p.height() - 1, reddish), 0) << every;
    // The line still passes through every point: (3, 5) is on it.
    EXPECT_GT(p.count(px(3) - 2, px(3) + 2, py(5) - 2, py(5) + 2, dark), 0) << every;
  }
  data_page("noline.ps");
  qp_set_symbol_attrib("plus", 10.0, "red");
  qp_draw_data(x, y, false);
  qp_close_page();
  ps_pixels p(path("noline.ps"));
  EXPECT_EQ(p.count(px(3) - 2, px(3) + 2, py(5) - 2, py(5) + 2, dark), 0);
  EXPECT_GT(p.count(px(5) - 3, px(5) + 3, py(9) - 3, py(9) + 3, reddish), 0);
}

TEST_F(DrawTest, SymbolAttributesLastOneCall) {
  data_page("sym.ps");
  qp_draw_symbol(5, 5, {.type = "square_filled", .height = 20.0, .color = "red"});
  EXPECT_EQ(qp_com->symbol.color, "black");
  EXPECT_EQ(qp_com->symbol.type, "circle_dot");
  qp_close_page();
  ps_pixels p(path("sym.ps"));
  EXPECT_GT(p.count(px(5) - 3, px(5) + 3, py(5) - 3, py(5) + 3, reddish), 20);
}

// A symbol of h points is drawn about h points tall, as PGPLOT draws it
// (giza's own markers are about a third of that), times the page scale.
TEST_F(DrawTest, SymbolHeightInPoints) {
  struct size_case {
    const char* type;
    double height, page_scale, tall;  // tall: expected extent in points
  };
  for (const size_case c : {size_case{"plus", 10, 1, 10}, size_case{"plus", 30, 1, 30},
                            size_case{"plus", 10, 2, 20}}) {
    const std::string name = "plus" + std::to_string(int(c.height)) + "_" + std::to_string(int(c.page_scale)) + ".ps";
    qp_open_page("PS", nullptr, 8, 6, "INCH", path(name), c.page_scale);
    qp_draw_symbol(4, 3, {.units = "INCH/PAGE/LB", .type = c.type, .height = c.height});
    qp_close_page();
    const extent e = drawn_extent(path(name));
    EXPECT_NEAR(e.y2 - e.y1, c.tall, 0.12 * c.tall) << c.type << " " << c.height << " scale " << c.page_scale;
    EXPECT_NEAR(e.x2 - e.x1, c.tall, 0.12 * c.tall) << c.type << " " << c.height << " scale " << c.page_scale;
  }
}

TEST_F(DrawTest, LineRectangleAndTheirArguments) {
  open_ps("lines.ps");
  const int depth = ix_qp_com;
  qp_draw_line(2, 2, 3, 3, {.units = "INCH/PAGE/LB"});  // a point: nothing
  EXPECT_EQ(ix_qp_com, depth);
  qp_close_page();
  EXPECT_EQ(drawn_extent(path("lines.ps")).x2, 0);

  open_ps("rect.ps");
  qp_draw_rectangle(1, 3, 2, 5, {.units = "INCH/PAGE/LB", .color = "red"});
  EXPECT_EQ(qp_com->std_line.color, "black");
  qp_close_page();
  const extent e = drawn_extent(path("rect.ps"));
  EXPECT_NEAR(e.x1, 72, 2);
  EXPECT_NEAR(e.x2, 216, 2);
  EXPECT_NEAR(e.y1, 144, 2);
  EXPECT_NEAR(e.y2, 360, 2);
  ps_pixels p(path("rect.ps"));
  // Outline only, closed on all four sides, red.
  EXPECT_GT(p.count(72, 72 + 1, 100, 200, reddish), 50);   // left edge (x = 1 in)
  EXPECT_GT(p.count(215, 216, 100, 200, reddish), 50);     // right edge
  EXPECT_GT(p.count(100, 200, 72, 73, reddish), 50);       // top (y = 5 in)
  EXPECT_GT(p.count(100, 200, 287, 288, reddish), 50);     // bottom (y = 2 in)
  EXPECT_EQ(p.count(100, 200, 100, 250, reddish), 0);      // inside
}

TEST_F(DrawTest, EllipseAndArcExtents) {
  struct arc_case {
    double rx, ry, theta, angle0, del;
    double x1, x2, y1, y2;  // expected extent, inches from the page's corner
  };
  const double pi = 3.141592653589793;
  const arc_case cases[] = {
      {1, 1, 0, 0, 2 * pi, 3, 5, 2, 4},              // full circle of radius 1 round (4, 3)
      {2, 1, pi / 2, 0, 2 * pi, 3, 5, 1, 5},         // turned a quarter: 2 wide, 4 tall
      {1, 1, 0, 0, -pi / 2, 4, 5, 2, 3},             // clockwise quarter from angle 0
      {1, 1, 0, pi / 2, pi, 3, 4, 2, 4},             // left half
  };
  for (const auto& c : cases) {
    open_ps("ellipse.ps");
    qp_draw_ellipse(4, 3, c.rx, c.ry, c.theta, c.angle0, c.del, {.units = "INCH/PAGE/LB", .width = 1});
    qp_close_page();
    const extent e = drawn_extent(path("ellipse.ps"));
    EXPECT_NEAR(e.x1, 72 * c.x1, 1.5) << c.rx << " " << c.theta << " " << c.del;
    EXPECT_NEAR(e.x2, 72 * c.x2, 1.5) << c.rx << " " << c.theta << " " << c.del;
    EXPECT_NEAR(e.y1, 72 * c.y1, 1.5) << c.rx << " " << c.theta << " " << c.del;
    EXPECT_NEAR(e.y2, 72 * c.y2, 1.5) << c.rx << " " << c.theta << " " << c.del;
  }
  // A circle through qp_draw_circle; a sweep of 0 is one point, not drawn.
  open_ps("circle.ps");
  qp_draw_circle(4, 3, 0.5, std::nullopt, std::nullopt, {.units = "INCH/PAGE/LB", .width = 1});
  qp_draw_circle(1, 1, 0.5, 0.0, 0.0, {.units = "INCH/PAGE/LB", .width = 1});
  qp_close_page();
  const extent e = drawn_extent(path("circle.ps"));
  EXPECT_NEAR(e.x1, 72 * 3.5, 1.5);
  EXPECT_NEAR(e.y1, 72 * 2.5, 1.5);
}

TEST_F(DrawTest, UnequalSymbolArraysEndTheRun) {
  const auto r = test_support::run_child([&] {
    data_page("bad.ps");
    const std::vector<double> x{1, 2, 3}, y{1, 2};
    qp_draw_symbols(x, y);
  });
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("qp_draw_symbols:\n    X, Y COORD VECTORS HAVE UNEQUAL LENGTH!\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[FATAL | "), std::string::npos);
}

}  // namespace
