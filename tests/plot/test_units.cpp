// Units strings and conversions between units and page inches.
#include <gtest/gtest.h>

#include "tests/plot/page_fixture.hpp"

using namespace plot;
using plot_test::plot_page_test;

namespace {

class UnitsTest : public plot_page_test {
 protected:
  // An 11 by 8.5 inch page whose graph is 1..5 across and 2..4 up.
  void SetUp() override {
    plot_page_test::SetUp();
    open_ps("u.ps", 11, 8.5);
    qp_com->graph = {1, 5, 2, 4, {}};
    qp_com->box = {0.5, 10.5, 1, 8, {}};
  }
  std::array<std::string, 3> split(std::optional<std::string_view> u) {
    fixed_str<8> t, r, c;
    qp_split_units_string(t, r, c, u);
    return {std::string(t.view()), std::string(r.view()), std::string(c.view())};
  }
};

TEST_F(UnitsTest, SplittingFillsDefaults) {
  using W = std::array<std::string, 3>;
  const W draw{"DATA    ", "GRAPH   ", "LB      "};
  const std::pair<std::optional<std::string>, W> cases[] = {
      {std::nullopt, draw},
      {"", draw},
      {"    ", draw},
      {"%PAGE", {"%       ", "PAGE    ", "LB      "}},
      {"%BOX/RT", {"%       ", "BOX     ", "RT      "}},
      {"INCH PAGE LB", {"INCH    ", "PAGE    ", "LB      "}},
      {"INCH/PAGE/LB", {"INCH    ", "PAGE    ", "LB      "}},
      {"\tMM\tBOX", {"MM      ", "BOX     ", "LB      "}},
      {"POINTS", {"POINTS  ", "GRAPH   ", "LB      "}},
      // Only 20 characters are read: the corner is cut off here.
      {"INCH                RT", {"INCH    ", "GRAPH   ", "LB      "}},
  };
  for (const auto& [u, w] : cases) {
    EXPECT_EQ(split(u ? std::optional<std::string_view>(*u) : std::nullopt), w) << (u ? *u : "(absent)");
  }
  qp_com->dflt_units = 2;
  EXPECT_EQ(split(std::nullopt), (W{"INCH    ", "PAGE    ", "LB      "}));
  EXPECT_EQ(split("%"), (W{"%       ", "PAGE    ", "LB      "}));
}

TEST_F(UnitsTest, BadWordsAreFatal) {
  const std::pair<std::string, std::string> cases[] = {
      {"/PAGE", "BAD UNITS TYPE: \"/PAGE\""},
      {"inch", "BAD UNITS TYPE: \"inch\""},
      {"INCH/page", "BAD REGION: \"INCH/page\""},
      {"INCH/PAGE/LB/", "BAD CORNER: \"INCH/PAGE/LB/\""},
      {"INCH/PAGE/LB X   ", "EXTRA CHARACTERS IN UNITS: \"INCH/PAGE/LB X\""},
  };
  for (const auto& [u, msg] : cases) {
    const auto r = test_support::run_child([&] {
      double x, y;
      qp_to_inch_rel(1, 1, x, y, u);
    });
    EXPECT_NE(r.exit_code, 0) << u;
    EXPECT_NE(r.out.find("[FATAL | "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("qp_split_units_string:\n    " + msg + "\n"), std::string::npos) << r.out;
  }
}

struct rel_case {
  std::string units;
  double x, y, xi, yi;
};

TEST_F(UnitsTest, RelativeConversions) {
  // x axis 0..10 over the 4-inch graph, y axis -1..1 over 2 inches.
  qp_com->plot.x.min = 0;
  qp_com->plot.x.max = 10;
  qp_com->plot.y.min = -1;
  qp_com->plot.y.max = 1;
  const rel_case cases[] = {
      {"INCH", 1.5, 2, 1.5, 2},
      {"POINTS", 36, 72, 0.5, 1},
      {"POINTS/GRAPH", 36, 72, 0.5, 1},
      {"MM", 25.4, 50.8, 25.4 / 25.399999618530273, 50.8 / 25.399999618530273},
      {"%PAGE", 0.02, 0.5, 0.22, 4.25},
      {"%BOX", 0.1, 0.5, 1, 3.5},
      {"%GRAPH", 0.5, 0.5, 2, 1},
      {"", 5, 0.5, 2, 0.5},  // draw defaults: data
      {"DATA/PAGE/RT", 5, 0.5, 2, 0.5},
  };
  for (const auto& c : cases) {
    double xi = -99, yi = -99;
    qp_to_inch_rel(c.x, c.y, xi, yi, c.units);
    EXPECT_NEAR(xi, c.xi, 1e-12) << c.units;
    EXPECT_NEAR(yi, c.yi, 1e-12) << c.units;
    // And back.
    double x = -99, y = -99;
    qp_from_inch_rel(xi, yi, x, y, c.units);
    EXPECT_NEAR(x, c.x, 1e-12) << c.units;
    EXPECT_NEAR(y, c.y, 1e-12) << c.units;
  }
}

TEST_F(UnitsTest, AbsoluteConversions) {
  qp_com->plot.x.min = 0;
  qp_com->plot.x.max = 10;
  qp_com->plot.y.min = -1;
  qp_com->plot.y.max = 1;
  const rel_case cases[] = {
      {"INCH/PAGE/LB", 1, 2, 1, 2},
      {"%PAGE/RT", 0.5, -0.5, 16.5, 4.25},  // right of the right edge, below the top
      {"%BOX/RT", -0.1, 0, 9.5, 8},
      {"INCH/GRAPH/LT", 0.5, -0.5, 1.5, 3.5},
      {"DATA", 0, -1, 1, 2},  // the axis minimum at the graph's lower-left corner
      {"DATA/PAGE/RT", 10, 1, 5, 4},
      {"DATA", 2.5, 0, 2, 3},
  };
  for (const auto& c : cases) {
    double xi = -99, yi = -99;
    qp_to_inch_abs(c.x, c.y, xi, yi, c.units);
    EXPECT_NEAR(xi, c.xi, 1e-12) << c.units;
    EXPECT_NEAR(yi, c.yi, 1e-12) << c.units;
    double x = -99, y = -99;
    qp_from_inch_abs(xi, yi, x, y, c.units);
    EXPECT_NEAR(x, c.x, 1e-12) << c.units;
    EXPECT_NEAR(y, c.y, 1e-12) << c.units;
  }
  // Arrays convert element by element.
  const std::vector<double> xs{0, 5, 10}, ys{-1, 0, 1};
  std::vector<double> xo(3), yo(3);
  qp_to_inches_abs(xs, ys, xo, yo);
  EXPECT_EQ(xo, (std::vector<double>{1, 3, 5}));
  EXPECT_EQ(yo, (std::vector<double>{2, 3, 4}));
}

TEST_F(UnitsTest, DataGuards) {
  // Log x axis 1..100 over a 4-inch graph.
  qp_com->plot.x.type = "LOG";
  qp_com->plot.x.min = 1;
  qp_com->plot.x.max = 100;
  double xi, yi;
  qp_to_inch_rel(10, 0, xi, yi);
  EXPECT_NEAR(xi, 2, 1e-12);
  qp_to_inch_abs(10, 0, xi, yi);
  EXPECT_NEAR(xi, 3, 1e-12);
  for (double bad : {0.0, -5.0}) {
    qp_to_inch_abs(bad, 0, xi, yi);
    EXPECT_NEAR(xi, 2, 1e-12) << bad;  // 1 inch right of the graph's left edge
  }
  double x, y;
  qp_from_inch_abs(3, 2, x, y);
  EXPECT_NEAR(x, 10, 1e-12);
  // Log axis with min 0: relative value 0 for positions, factor 1 back.
  qp_com->plot.x.min = 0;
  qp_to_inch_abs(10, 0, xi, yi);
  EXPECT_NEAR(xi, 2, 1e-12);  // 0 is not positive: 1 inch
  qp_from_inch_rel(1, 0, x, y);
  EXPECT_EQ(x, 1);
  // Linear axis with min = max: every length 0, every position the left edge.
  qp_com->plot.x.type = "LINEAR";
  qp_com->plot.x.min = 3;
  qp_com->plot.x.max = 3;
  qp_to_inch_rel(7, 0, xi, yi);
  EXPECT_EQ(xi, 0);
  qp_to_inch_abs(7, 0, xi, yi);
  EXPECT_EQ(xi, 1);
}

TEST_F(UnitsTest, ActiveAxesGiveTheScale) {
  qp_com->plot.x2.min = 0;
  qp_com->plot.x2.max = 4;
  qp_use_axis("X2");
  double xi, yi;
  qp_to_inch_rel(1, 0, xi, yi);
  EXPECT_DOUBLE_EQ(xi, 1);  // 4 inches for 4 units of x2
  qp_use_axis("X");
  qp_to_inch_rel(1, 0, xi, yi);
  EXPECT_DOUBLE_EQ(xi, 0.4);  // default x axis 0..10
}

TEST_F(UnitsTest, JoiningAndPointAndRectangleConversion) {
  std::string u;
  qp_join_units_string(qp_com->dflt_draw_units[0].view(), qp_com->dflt_draw_units[1].view(),
                       qp_com->dflt_draw_units[2].view(), u);
  EXPECT_EQ(u, "DATA    /GRAPH   /LB      ");
  EXPECT_EQ(split(u), (std::array<std::string, 3>{"DATA    ", "GRAPH   ", "LB      "}));
  std::string short_out(10, '*');
  qp_join_units_string("INCH", "PAGE", "LB", short_out);
  EXPECT_EQ(short_out, "INCH/PAGE/");

  double xo, yo;
  qp_convert_point_rel(72, 36, "POINTS", xo, yo, "MM");
  EXPECT_NEAR(xo, 25.399999618530273, 1e-12);
  qp_convert_point_abs(0.5, 0.5, "%PAGE", xo, yo, "INCH/PAGE/RT");
  EXPECT_NEAR(xo, -5.5, 1e-12);
  EXPECT_NEAR(yo, -4.25, 1e-12);

  qp_rect_struct in{72, 144, 36, 18, "POINTS"};
  qp_rect_struct out{0, 0, 0, 0, "INCH"};
  qp_convert_rectangle_rel(in, out);
  EXPECT_EQ(out.x1, 1);
  EXPECT_EQ(out.x2, 2);
  EXPECT_EQ(out.y1, 0.5);
  EXPECT_EQ(out.y2, 0.25);
  EXPECT_EQ(out.units, "INCH");
}

}  // namespace
