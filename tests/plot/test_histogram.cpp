// Histogram: bar edges, the selected points, fill and outline, clipping and
// the refusals, seen on a PostScript page.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plot/quick_plot.hpp"
#include "tests/plot/ps_text_util.hpp"

using namespace plot;
using plot_test::dark;
using plot_test::ps_pixels;
using plot_test::reddish;

namespace {

class HistogramTest : public plot_test::plot_page_test {
 protected:
  double x_min = 0, x_max = 10, y_min = 0, y_max = 10;
  // An 8 x 6 inch page; the graph is the page less one inch all round.
  void data_page(const std::string& name, double x1, double x2, double y1 = 0, double y2 = 10) {
    x_min = x1, x_max = x2, y_min = y1, y_max = y2;
    open_ps(name);
    qp_set_margin(1, 1, 1, 1);
    qp_set_axis("X", {.a_min = x1, .a_max = x2});
    qp_set_axis("Y", {.a_min = y1, .a_max = y2});
  }
  int px(double x) const { return static_cast<int>(std::lround(72 + 432 * (x - x_min) / (x_max - x_min))); }
  int py(double y) const { return static_cast<int>(std::lround(360 - 288 * (y - y_min) / (y_max - y_min))); }
  bool red_at(const ps_pixels& p, double x, double y) const { return p.count(px(x), px(x), py(y), py(y), reddish) > 0; }
  bool dark_near(const ps_pixels& p, double x, double y) const {
    return p.count(px(x) - 1, px(x) + 1, py(y) - 1, py(y) + 1, dark) > 0;
  }
};

TEST_F(HistogramTest, BarsHalfWayBetweenPoints) {
  data_page("bars.ps", 0, 10);
  const std::vector<double> x{1, 2, 4}, y{5, 3, 1};
  const int depth = ix_qp_com;
  qp_draw_histogram(x, y, "red");
  EXPECT_EQ(ix_qp_com, depth);
  qp_close_page();
  ps_pixels p(path("bars.ps"));
  // Bars [0.5, 1.5] up to 5, [1.5, 3] up to 3, [3, 5] up to 1.
  EXPECT_TRUE(red_at(p, 0.6, 4.8));
  EXPECT_TRUE(red_at(p, 1.4, 0.2));
  EXPECT_TRUE(red_at(p, 2.9, 2.8));
  EXPECT_TRUE(red_at(p, 4.9, 0.8));
  // The outline: the tops and the steps between bars, not the baseline.
  EXPECT_TRUE(dark_near(p, 1.0, 5));
  EXPECT_TRUE(dark_near(p, 1.5, 4));
  EXPECT_TRUE(dark_near(p, 0.5, 2.5));
  EXPECT_TRUE(dark_near(p, 5.0, 0.5));
}

// Each bar's fill stays within its own edges and height, with the clipping
// the histogram leaves off (giza confines a fill to the viewport only while
// clipping is on).
TEST_F(HistogramTest, FillStaysWithinTheBars) {
  data_page("fill.ps", 0, 10);
  const std::vector<double> x{1, 2, 4}, y{5, 3, 1};
  qp_draw_histogram(x, y, "red");
  qp_close_page();
  ps_pixels p(path("fill.ps"));
  EXPECT_FALSE(red_at(p, 0.4, 0.5));
  EXPECT_FALSE(red_at(p, 5.1, 0.5));
  EXPECT_FALSE(red_at(p, 2.0, 3.3));
  EXPECT_FALSE(red_at(p, 4.0, 1.3));
  EXPECT_FALSE(dark_near(p, 2.0, 0));  // no baseline
  data_page("select.ps", 0.5, 2.5);
  const std::vector<double> x4{0, 1, 2, 3}, y4{9, 4, 6, 9};
  qp_draw_histogram(x4, y4, "red");
  qp_close_page();
  ps_pixels q(path("select.ps"));
  EXPECT_FALSE(red_at(q, 1.0, 4.2));  // the point at 0 (height 9) takes no part
  EXPECT_FALSE(red_at(q, 2.0, 6.2));
}

TEST_F(HistogramTest, EdgesHeldInsideTheAxisAndPointsOutsideLeftOut) {
  data_page("narrow.ps", 0.8, 4.5);
  const std::vector<double> x{1, 2, 4}, y{5, 3, 1};
  qp_draw_histogram(x, y, "red");
  qp_close_page();
  ps_pixels p(path("narrow.ps"));
  EXPECT_TRUE(red_at(p, 0.85, 4.8));  // e0 = 0.8, not 0.5
  EXPECT_TRUE(red_at(p, 4.45, 0.5));  // e3 = 4.5, not 5
  EXPECT_EQ(p.count(0, px(0.8) - 2, 0, 431, reddish), 0);
  EXPECT_EQ(p.count(px(4.5) + 2, 575, 0, 431, reddish), 0);

  data_page("select.ps", 0.5, 2.5);
  const std::vector<double> x4{0, 1, 2, 3}, y4{9, 4, 6, 9};
  qp_draw_histogram(x4, y4, "red");
  qp_close_page();
  ps_pixels q(path("select.ps"));
  EXPECT_TRUE(red_at(q, 1.0, 3.8));  // [0.5, 1.5] up to 4
  EXPECT_TRUE(red_at(q, 2.0, 5.8));  // [1.5, 2.5] up to 6
  // The outline: tops at 4 and 6, nothing at 9 (the points at 0 and 3 take no part).
  EXPECT_TRUE(dark_near(q, 1.0, 4));
  EXPECT_TRUE(dark_near(q, 2.0, 6));
  EXPECT_FALSE(dark_near(q, 1.0, 9));
}

TEST_F(HistogramTest, NothingDrawnForOnePointOrDisorder) {
  struct case_t {
    std::vector<double> x;
    bool message;
  };
  const case_t cases[] = {{{1, 20, 30}, false}, {{1, 3, 2}, true}, {{1, 2, 30, 25}, true}};
  for (const auto& c : cases) {
    data_page("none.ps", 0, 10);
    const std::vector<double> y(c.x.size(), 5.0);
    testing::internal::CaptureStdout();
    qp_draw_histogram(c.x, y, "red");
    const std::string out = testing::internal::GetCapturedStdout();
    qp_close_page();
    ps_pixels p(path("none.ps"));
    EXPECT_EQ(p.count(0, 575, 0, 431, reddish), 0);
    EXPECT_EQ(p.count(0, 575, 0, 431, dark), 0);
    EXPECT_EQ(out.find("qp_draw_histogram:\n    X_DAT POINTS NOT ORDERED IN INCREASING VALUE.\n") != std::string::npos,
              c.message)
        << out;
  }
}

TEST_F(HistogramTest, TransparentFillDrawsTheOutlineOnly) {
  data_page("outline.ps", 0, 10);
  const std::vector<double> x{1, 2, 4}, y{5, 3, 1};
  qp_draw_histogram(x, y, "transparent", std::nullopt, "red");
  qp_close_page();
  ps_pixels p(path("outline.ps"));
  EXPECT_FALSE(red_at(p, 1.0, 2.5));
  EXPECT_GT(p.count(px(1) - 1, px(1) + 1, py(5) - 2, py(5) + 2, reddish), 0);
}

TEST_F(HistogramTest, ClipHoldsBarsInsideTheYAxis) {
  const std::vector<double> x{1, 2, 4}, y{9, 3, 5};
  for (const bool clip : {false, true}) {
    data_page("clip.ps", 0, 10, 2, 8);
    qp_draw_histogram(x, y, "red", std::nullopt, std::nullopt, clip);
    EXPECT_FALSE(qp_com->clip);
    qp_close_page();
    ps_pixels p(path("clip.ps"));
    // Below the graph (y < 2) and above it (y > 8) only without clipping.
    EXPECT_EQ(p.count(px(1) - 2, px(1) + 2, py(2) + 3, py(0.5), reddish) > 0, !clip) << clip;
    EXPECT_EQ(p.count(px(1) - 2, px(1) + 2, py(8.8), py(8) - 3, reddish) > 0, !clip) << clip;
    EXPECT_TRUE(red_at(p, 1.0, 7.5));
  }
}

TEST_F(HistogramTest, EmptyAxisRangesEndTheRun) {
  for (const char* which : {"X", "Y"}) {
    const auto r = test_support::run_child([&] {
      data_page("empty.ps", 0, 10);
      qp_set_axis(which, {.a_min = 3, .a_max = 3});
      const std::vector<double> x{1, 2}, y{1, 2};
      qp_draw_histogram(x, y);
    });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("qp_draw_histogram:\n    " + std::string(which) + "_MAX = " + which + "_MIN\n"),
              std::string::npos)
        << r.out;
  }
}

}  // namespace
