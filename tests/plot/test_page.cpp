// Pages: sizes, file names, nesting and what closing reports.
#include <cpgplot.h>
#include <gd.h>
#include <gtest/gtest.h>

#include "tests/plot/page_fixture.hpp"
#include "tests/plot/ps_text_util.hpp"

using namespace plot;
using plot_test::plot_page_test;

namespace {

class PageTest : public plot_page_test {};

TEST_F(PageTest, DefaultSizeAndFile) {
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  qp_open_page("PS-L");
  EXPECT_EQ(qp_com->page.x2, 7.800000190734863);
  EXPECT_EQ(qp_com->page.y2, 10.5);
  EXPECT_EQ(qp_com->plot_file, "quick_plot.ps");
  EXPECT_EQ(qp_com->page_type, "PS-L");
  qp_open_page("GIF-L", nullptr, std::nullopt, std::nullopt, std::nullopt, "   ");
  EXPECT_EQ(qp_com->plot_file, "quick_plot.gif");
  qp_close_page();
  qp_close_page();
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(std::filesystem::exists(path("quick_plot.ps")));
  EXPECT_TRUE(std::filesystem::exists(path("quick_plot.gif")));
}

TEST_F(PageTest, WindowSizeInPointsInheritedByAnInnerPage) {
  qp_open_page("PS", nullptr, 800, 540, "POINTS", path("outer.ps"));
  EXPECT_NEAR(qp_com->page.x2, 11.1111, 1e-4);
  EXPECT_DOUBLE_EQ(qp_com->page.y2, 7.5);
  EXPECT_EQ(qp_com->dflt_units, 1);
  qp_set_page_border(0.1, 0.1, 0.2, 0.2, "INCH");
  qp_open_page("PS-L", nullptr, std::nullopt, std::nullopt, std::nullopt, "  " + path("inner.ps"));
  EXPECT_EQ(qp_com->plot_file, path("inner.ps"));  // leading blanks removed
  EXPECT_NEAR(qp_com->page.x2, 11.1111, 1e-4);
  EXPECT_DOUBLE_EQ(qp_com->page.y2, 7.5);
  // One box filling the bordered page, with the enclosing page's border.
  EXPECT_DOUBLE_EQ(qp_com->box.x1, 0.1);
  EXPECT_DOUBLE_EQ(qp_com->box.y2, 7.3);
  qp_com->margin.x1 = 3;
  qp_close_page();
  EXPECT_EQ(ix_qp_com, 1);
  EXPECT_EQ(qp_com->margin.x1, 0);
  EXPECT_EQ(qp_com->plot_file, path("outer.ps"));
  qp_close_page();
}

TEST_F(PageTest, ClosingReportsFilePages) {
  const std::string file = path("r.ps");
  const auto r = test_support::run_child([&] {
    qp_open_page("PS", nullptr, 4, 3, "INCH", file);
    qp_close_page();
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "[INFO] qp_close_page:\n    Written: " + file + "\n");
}

TEST_F(PageTest, UnbalancedPushesAreReportedAndCleared) {
  const std::string outer = path("o.ps"), inner = path("i.ps");
  const auto r = test_support::run_child([&] {
    qp_open_page("PS", nullptr, 4, 3, "INCH", outer);
    qp_open_page("PS", nullptr, 4, 3, "INCH", inner);
    qp_save_state(true);  // a drawing that never popped
    qp_close_page();
    std::cout << "depth " << ix_qp_com << " pages " << i_save << "\n";
    qp_open_page("PS", nullptr, 4, 3, "INCH", inner);
    qp_close_page();  // one enclosing page: nothing to report
    qp_close_page_basic();
  });
  EXPECT_EQ(r.exit_code, 0);
  // The error, the stack emptied, then the inner file reported; the outer
  // page's device stays open. A page inside one other page closes quietly.
  const std::string err =
      "] qp_close_page:\n    THERE HAVE BEEN MORE CALLS TO QP_SAVE_STATE THAN CALLS TO QP_RESTORE_STATE!\n";
  const std::string written = "[INFO] qp_close_page:\n    Written: " + inner + "\n";
  ASSERT_EQ(r.out.substr(0, 9), "[ERROR | ") << r.out;
  const auto p = r.out.find(err);
  ASSERT_NE(p, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(p + err.size()), written + "depth 0 pages 1\n" + written);
}

TEST_F(PageTest, ScaleMakesTheDevicePageSmaller) {
  qp_open_page("PS", nullptr, 8, 6, "INCH", path("half.ps"), 0.5);
  float x1, x2, y1, y2;
  cpgqvsz(1, &x1, &x2, &y1, &y2);
  EXPECT_NEAR(x2, 4, 0.01);
  EXPECT_NEAR(y2, 3, 0.01);
  // The page stays 8 by 6 page inches.
  EXPECT_EQ(qp_com->page.x2, 8);
  // The graph (whole page) maps to the device's half-size viewport.
  cpgqwin(&x1, &x2, &y1, &y2);
  EXPECT_FLOAT_EQ(x2, 4.0f);
}

TEST_F(PageTest, GifPageStartsWhite) {
  qp_open_page("GIF", nullptr, 2, 2, "INCH", path("w.gif"));
  qp_close_page();
  const plot_test::gif_image g(path("w.gif"));
  ASSERT_NE(g.im, nullptr);
  for (const auto& [px, py] : {std::pair{0, 0}, std::pair{g.w() / 2, g.h() / 2}}) {
    const auto c = g.rgb(px, py);
    EXPECT_EQ(c[0] + c[1] + c[2], 3 * 255);
  }
}

}  // namespace
