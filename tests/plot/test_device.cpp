// Device layer: what reaches giza (read back through PGPLOT's query
// routines), the files it writes and its fatal reports.
#include <cpgplot.h>
#include <gd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/plot/display_util.hpp"
#include "tests/plot/page_fixture.hpp"
#include "tests/plot/ps_text_util.hpp"

using namespace plot;
using plot_test::plot_page_test;

namespace {

class DeviceTest : public plot_page_test {};

TEST_F(DeviceTest, GraphPositionGuardsForEmptyGraphs) {
  open_ps();
  float x1, x2, y1, y2;
  qp_set_graph_position_basic(3, 3, 1, 5);
  cpgqwin(&x1, &x2, &y1, &y2);
  EXPECT_FLOAT_EQ(x1, 3.0f);
  EXPECT_FLOAT_EQ(x2, 4.0f);  // 3 + 1.0000001 rounds to 4 in single precision
  qp_set_graph_position_basic(1, 5, 2, 2);
  cpgqwin(&x1, &x2, &y1, &y2);
  EXPECT_EQ(y1, 2.0f);
  EXPECT_EQ(static_cast<double>(y2), 2.000000238418579);
  // Zero height at y = 0 stays empty: the previous viewport stays in force.
  qp_set_graph_position_basic(1, 5, 0, 0);
  cpgqwin(&x1, &x2, &y1, &y2);
  EXPECT_EQ(y1, 2.0f);
  EXPECT_EQ(static_cast<double>(y2), 2.000000238418579);
}

TEST_F(DeviceTest, ColourCodesToColourIndexes) {
  open_ps();
  const std::pair<int, int> cases[] = {{17, 5}, {2147483647, 12}, {15, 15}, {0, 0}, {2, 2}};
  for (const auto& [code, index] : cases) {
    qp_set_color_basic(code);
    int ci = -9;
    cpgqci(&ci);
    EXPECT_EQ(ci, index) << code;
  }
  // r = 0.5 gives floor(6) = 6: entry 6 of the ramp, Magenta (6).
  qp_set_color_basic(qp_continuous_color(0.5));
  int ci = -9;
  cpgqci(&ci);
  EXPECT_EQ(ci, 6);
  // Transparent as a drawing colour keeps the current colour.
  qp_set_color_basic(3);
  qp_set_color_basic(16);
  cpgqci(&ci);
  EXPECT_EQ(ci, 3);
}

TEST_F(DeviceTest, NegativeColourIsFatal) {
  open_ps();
  const auto r = test_support::run_child([] { qp_set_color_basic(-1); });
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.out.find(" ERROR IN QP_SET_PGPLOT: IX_COLOR ARGUMENT OUT OF RANGE:          -1\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("ERR_EXIT: WILL BOMB PROGRAM TO GIVE TRACEBACK..."), std::string::npos);
}

TEST_F(DeviceTest, PolylineLengths) {
  open_ps();
  const std::vector<double> one{1}, three{1, 2, 3}, four{1, 2, 3, 4};
  qp_draw_polyline_basic(one, one);  // nothing drawn, nothing said
  const auto r = test_support::run_child([&] { qp_draw_polyline_basic(three, four); });
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.out.find(" ERROR IN QP_DRAW_POLYLINE_BASIC: X, Y COORD VECTORS HAVE\n"
                       "       UNEQUAL LENGTH!           3           4\n"),
            std::string::npos)
      << r.out;
}

TEST_F(DeviceTest, PaintingTransparentOrUnfilledChangesNothing) {
  open_ps();
  qp_set_color_basic(4);
  cpgsfs(3);
  qp_paint_rectangle_basic(1, 2, 1, 2, 16, 1);
  qp_paint_rectangle_basic(1, 2, 1, 2, 2, 2);
  int ci, fs;
  cpgqci(&ci);
  cpgqfs(&fs);
  EXPECT_EQ(ci, 4);
  EXPECT_EQ(fs, 3);
  // A real fill sets colour and style and keeps the viewport.
  float v1[4], v2[4];
  cpgqvp(0, &v1[0], &v1[1], &v1[2], &v1[3]);
  qp_paint_rectangle_basic(1, 2, 1, 2, 2, 1);
  cpgqvp(0, &v2[0], &v2[1], &v2[2], &v2[3]);
  cpgqci(&ci);
  cpgqfs(&fs);
  EXPECT_EQ(ci, 2);
  EXPECT_EQ(fs, 1);
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(v1[k], v2[k]);
}

TEST_F(DeviceTest, SymbolSizesEvenedOut) {
  // PostScript page: dot doubled, triangle_filled x 1.03, circle plain.
  open_ps();
  const float factor = pg_com->qp_to_pg_text_height_factor;
  auto size_of = [](int code, bool uniform) {
    qp_set_symbol_size_basic(10, code, uniform);
    float ch = 0;
    cpgqch(&ch);
    return ch;
  };
  EXPECT_FLOAT_EQ(size_of(1, true), 10 * factor * 2.0f);
  EXPECT_FLOAT_EQ(size_of(13, true), 10 * factor * 1.03f);
  EXPECT_FLOAT_EQ(size_of(4, true), 10 * factor);
  EXPECT_FLOAT_EQ(size_of(17, true), 10 * factor * 1.6f);
  EXPECT_FLOAT_EQ(size_of(1, false), 10 * factor);
  EXPECT_FLOAT_EQ(size_of(13, false), 10 * factor);
  qp_close_page();
  // GIF page: dot at the plain size.
  qp_open_page("GIF", nullptr, 4, 3, "INCH", path("s.gif"));
  const float gif_factor = pg_com->qp_to_pg_text_height_factor;
  EXPECT_FLOAT_EQ(size_of(1, true), 10 * gif_factor);
}

TEST_F(DeviceTest, TextHeightFactorMakesPointsIntoInches) {
  open_ps();
  // A 72-point text is set at 0.7 inch of giza's character height: its
  // capitals come out 0.68 inch tall, as PGPLOT's do.
  qp_set_char_size_basic(72);
  float hx = 0, hy = 0;
  cpgqcs(4, &hx, &hy);
  EXPECT_NEAR(hx, 0.7, 1e-4);
}

// Capitals and digits are about 0.68 of the text height, as the layout
// assumes (a round "0" overshoots by a few per cent): what is drawn (ghostscript's bounding box of the page) and what
// is measured (pgqtxt) agree, on a page at scale 1 and at scale 0.5.
TEST_F(DeviceTest, GlyphsAsTallAsThePgplotText) {
  struct glyph_case {
    const char* text;
    double page_scale;
  };
  for (const auto& [text, scale] : {glyph_case{"H", 1}, glyph_case{"0", 1}, glyph_case{"E", 0.5}}) {
    const std::string ps = path(std::string("glyph_") + text + ".ps");
    qp_open_page("PS", nullptr, 8, 6, "INCH", ps, scale);
    qp_set_char_size_basic(72);
    qp_draw_text_basic(text, 1, 2 / scale, 2 / scale, 0, 0);
    float xb[4], yb[4];
    cpgqtxt(0, 0, 0, 0, text, xb, yb);
    const double measured = (*std::max_element(yb, yb + 4) - *std::min_element(yb, yb + 4)) * 72.0;
    qp_close_page();
    const double want = 0.68 * 72 * scale;  // points on the device
    EXPECT_NEAR(measured, want, 0.05 * want) << text;
    const std::string bbox =
        plot_test::shell_output("gs -q -dNOPAUSE -dBATCH -sDEVICE=bbox '" + ps + "' 2>&1 >/dev/null");
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const auto at = bbox.find("%%HiResBoundingBox:");
    ASSERT_NE(at, std::string::npos) << bbox;
    ASSERT_EQ(std::sscanf(bbox.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &x1, &y1, &x2, &y2), 4) << bbox;
    EXPECT_NEAR(y2 - y1, want, 0.05 * want) << text;
    EXPECT_NEAR(y2 - y1, measured, 0.03 * want) << text;
  }
}

TEST_F(DeviceTest, TextLengthInPageInches) {
  qp_open_page("PS", nullptr, 8, 6, "INCH", path("a.ps"));
  qp_set_char_size_basic(20);
  const double w1 = qp_text_len_basic("Hello world   ");
  EXPECT_GT(w1, 0.5);
  EXPECT_LT(w1, 2.5);
  EXPECT_DOUBLE_EQ(qp_text_len_basic("Hello world"), w1);  // trailing blanks cut
  qp_close_page();
  // At page scale 0.5 the device text is half as large, the page-inch
  // width the same: a width measured on the device is doubled back.
  qp_open_page("PS", nullptr, 8, 6, "INCH", path("b.ps"), 0.5);
  qp_set_char_size_basic(20);
  EXPECT_NEAR(qp_text_len_basic("Hello world"), w1, 1e-3 * w1);
}

TEST_F(DeviceTest, TextMarkupCharactersAreDrawnAsThemselves) {
  open_ps("t.ps");
  qp_set_char_size_basic(20);
  qp_draw_text_basic("exp_data x^2 {a}   ", 16, 1, 3, 0, 0);
  qp_close_page_basic();
  const std::string txt = plot_test::shell_output("gs -q -sDEVICE=txtwrite -o - " + path("t.ps"));
  std::string no_blanks;
  for (char c : txt)
    if (c != ' ' && c != '\n') no_blanks += c;
  EXPECT_NE(no_blanks.find("exp_datax^2{a}"), std::string::npos) << txt;
}

TEST_F(DeviceTest, NonFinitePointsAreSkipped) {
  open_ps("n.ps");
  const double nan = std::nan("");
  const std::vector<double> x{1, 2, nan, 6, 7}, y{1, 1, 1, 5, 5};
  qp_draw_polyline_basic(x, y);
  qp_draw_symbol_basic(nan, 3, 2);
  qp_close_page_basic();
  // Everything drawn lies within x 1..7, y 1..5 inches (72 points each).
  const std::string bb = plot_test::shell_output("gs -q -sDEVICE=bbox -o /dev/null " + path("n.ps") + " 2>&1");
  double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
  ASSERT_EQ(std::sscanf(bb.c_str(), "%%%%BoundingBox: %lf %lf %lf %lf", &bx1, &by1, &bx2, &by2), 4) << bb;
  EXPECT_GE(bx1, 72 * 1 - 4);
  EXPECT_LE(bx2, 72 * 7 + 4);
  EXPECT_GE(by1, 72 * 1 - 4);
  EXPECT_LE(by2, 72 * 5 + 4);
}

TEST_F(DeviceTest, GifFileWrittenThroughPng) {
  qp_open_page("GIF-L", nullptr, 4, 3, "INCH", path("g.gif"));
  qp_set_color_basic(2);
  qp_paint_rectangle_basic(1, 3, 1, 2, 2, 1);
  qp_close_page();
  const std::string bytes = plot_test::slurp_file(path("g.gif"));
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_TRUE(bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a") << bytes.substr(0, 6);
  // Only the GIF is left behind.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) ++files, (void)e;
  EXPECT_EQ(files, 1);

  const plot_test::gif_image g(path("g.gif"));
  ASSERT_NE(g.im, nullptr);
  const int w = g.w(), h = g.h();
  EXPECT_NEAR(static_cast<double>(w) / h, 4.0 / 3.0, 0.02);
  auto rgb = [&](double xin, double yin) {  // page inches from the lower-left corner
    return g.rgb(static_cast<int>(xin / 4 * w), static_cast<int>((1 - yin / 3) * h));
  };
  EXPECT_EQ(rgb(0.5, 2.5), (std::array<int, 3>{255, 255, 255}));  // white page
  const auto red = rgb(2, 1.5);
  EXPECT_GT(red[0], 200);
  EXPECT_LT(red[1], 60);
  EXPECT_LT(red[2], 60);
}

// PGPLOT's line width counts in 0.005 inch (0.36 points): a horizontal line
// of width w is 0.36 w points thick on a PostScript page.
TEST_F(DeviceTest, LineWidthInPgplotUnits) {
  for (const int w : {1, 3, 10}) {
    open_ps("lw.ps");
    qp_set_line_width_basic(w);
    const std::vector<double> x{1, 7}, y{3, 3};
    qp_draw_polyline_basic(x, y);
    qp_close_page();
    const auto b = plot_test::ps_ink_box(path("lw.ps"), 8 * 72, 6 * 72);
    ASSERT_TRUE(b.found) << w;
    EXPECT_NEAR(b.y2 - b.y1, 0.36 * w, 0.03) << w;
    EXPECT_NEAR(0.5 * (b.y1 + b.y2), 216, 0.03) << w;
  }
}

// A rotated text whose baseline the layout puts near the page's edge is
// moved just far enough for all of its glyphs to be on the page; a rotated
// text with room, and upright text, stay where they are put.
TEST_F(DeviceTest, RotatedTextKeptOnThePage) {
  struct rot_case {
    double x_pt, angle;  // baseline position (points from the left) and angle
    bool moved;
  };
  const rot_case cases[] = {
      {3, 90, true}, {8 * 72 - 3, -90, true}, {100, 90, false}, {8 * 72 - 100, -90, false}, {1, 0, false},
  };
  for (const auto& c : cases) {
    open_ps("rot.ps");
    qp_set_char_size_basic(15);
    qp_draw_text_basic("gain", 4, c.x_pt / 72, 3, c.angle, c.angle == 0 ? 0 : 0.5);
    qp_close_page();
    const auto b = plot_test::ps_ink_box(path("rot.ps"), 8 * 72, 6 * 72);
    ASSERT_TRUE(b.found) << c.x_pt;
    const auto texts = plot_test::ps_texts(path("rot.ps"));
    const auto* t = plot_test::find_text(texts, "gain");
    ASSERT_NE(t, nullptr) << c.x_pt;
    if (c.angle == 0) {
      EXPECT_NEAR(t->x0, c.x_pt, 1) << "upright text is not moved";
      continue;
    }
    EXPECT_GE(b.x1, 0) << c.x_pt;
    EXPECT_LE(b.x2, 8 * 72) << c.x_pt;
    EXPECT_EQ(c.angle > 0, t->y_end < t->y) << c.x_pt;  // reads upward at +90
    EXPECT_NEAR(0.5 * (t->y + t->y_end), 216, 1) << c.x_pt;  // along the edge: not moved
    if (c.moved) {
      // Just clear of the edge, by less than a point.
      EXPECT_LT(std::min(b.x1, 8 * 72 - b.x2), 1) << c.x_pt;
      EXPECT_GT(std::abs(t->x0 - c.x_pt), 2) << c.x_pt;
    } else {
      EXPECT_NEAR(t->x0, c.x_pt, 1) << c.x_pt;
    }
  }
}

TEST_F(DeviceTest, PostScriptFileWithoutPsExtension) {
  qp_open_page("PS", nullptr, 4, 3, "INCH", path("plainname"));
  qp_close_page();
  const std::string bytes = plot_test::slurp_file(path("plainname"));
  EXPECT_EQ(bytes.substr(0, 4), "%!PS");
  EXPECT_FALSE(std::filesystem::exists(path("plainname.ps")));
}

TEST_F(DeviceTest, PostScriptPageHasTheSizeAsked) {
  qp_open_page("PS", nullptr, 800, 540, "POINTS", path("size.ps"));
  qp_close_page();
  const std::string bytes = plot_test::slurp_file(path("size.ps"));
  // Media of 800 by 540 points, whichever way round the file states it.
  const bool found = bytes.find("800 540") != std::string::npos || bytes.find("540 800") != std::string::npos;
  EXPECT_TRUE(found) << bytes.substr(0, 600);
}

TEST_F(DeviceTest, UnknownPageTypeIsFatal) {
  const auto r = test_support::run_child([] {
    double xp, yp;
    qp_open_page_basic("PDF", 4, 3, "x.pdf", xp, yp);
  });
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.out.find("[ABORT | "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("qp_open_page_bas:\n    ERROR: UNKNOWN PAGE_TYPE: PDF"), std::string::npos) << r.out;
}

TEST_F(DeviceTest, UnwritableFileStopsWithMessage) {
  const std::string bad = path("no/such/dir/x.ps");
  const auto r = test_support::run_child([&] { qp_open_page("PS", nullptr, 4, 3, "INCH", bad); });
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, " ERROR IN QP_OPEN_PAGE: CANNONT OPEN OUTPUT DEVICE!\n");
}

TEST_F(DeviceTest, NestedPagesSelectTheOuterDeviceAgain) {
  int outer = 0, inner = 0;
  qp_open_page("PS", &outer, 4, 3, "INCH", path("outer.ps"));
  qp_open_page("GIF", &inner, std::nullopt, std::nullopt, std::nullopt, path("inner.gif"));
  EXPECT_GT(outer, 0);
  EXPECT_GT(inner, 0);
  EXPECT_NE(inner, outer);
  int id = 0;
  cpgqid(&id);
  EXPECT_EQ(id, inner);
  qp_close_page();
  cpgqid(&id);
  EXPECT_EQ(id, outer);
  EXPECT_EQ(i_save, 1);
  qp_close_page();
  EXPECT_EQ(i_save, 0);
  EXPECT_TRUE(std::filesystem::exists(path("outer.ps")));
  EXPECT_TRUE(std::filesystem::exists(path("inner.gif")));
}

TEST_F(DeviceTest, BatchesNestOnTheDevice) {
  // giza's own pgbbuf/pgebuf do not nest: the first end would release the
  // batch. The layer counts the nesting itself.
  open_ps();
  qp_save_state_basic();
  qp_save_state_basic();
  qp_restore_state_basic();
  qp_restore_state_basic();
  qp_restore_state_basic();  // one end too many does no harm
  qp_wait_to_flush_basic(true);
  EXPECT_FALSE(pg_allow_flush);
  qp_save_state_basic();  // no per-operation batches while waiting
  qp_wait_to_flush_basic(false);
  EXPECT_TRUE(pg_allow_flush);
}

TEST_F(DeviceTest, ArrowHeadsAndRestoredAttributes) {
  open_ps();
  qp_set_color_basic(3);
  qp_set_char_size_basic(12);
  float ch0 = 0;
  cpgqch(&ch0);
  const std::pair<std::string, int> heads[] = {{"filled_arrow_hea", 1}, {"filled", 1}, {"OUTLINE", 2}};
  for (const auto& [head, fill] : heads) {
    qp_arrow_struct a;
    a.head_type = head;
    a.head_angle = 40;
    a.color = "red";
    qp_draw_arrow_basic({1, 1}, {3, 2}, a);
    int fs = 0;
    float angle = 0, barb = 0;
    cpgqah(&fs, &angle, &barb);
    EXPECT_EQ(fs, fill) << head;
    EXPECT_FLOAT_EQ(angle, 40) << head;
    EXPECT_FLOAT_EQ(barb, 0.4f) << head;
    int ci = 0;
    float ch = 0;
    cpgqci(&ci);
    cpgqch(&ch);
    EXPECT_EQ(ci, 3);
    EXPECT_FLOAT_EQ(ch, ch0);
  }
}

TEST_F(DeviceTest, SelectPageIsNotImplemented) {
  const auto r = test_support::run_child([] { qp_select_page(1); });
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.out.find("qp_select_page_basic:\n    NOT YET IMPLEMENTED!"), std::string::npos) << r.out;
}

// The X11 window: without a display the test runs itself under a virtual X server.
TEST_F(DeviceTest, X11WindowPage) {
  PLOT_TEST_REQUIRES_DISPLAY();
  int id = 0;
  qp_open_page("X", &id, 800, 540, "POINTS");
  EXPECT_GT(id, 0);
  EXPECT_EQ(pg_com->page_type, "X");
  // Background white, foreground black.
  float r, g, b;
  cpgqcr(0, &r, &g, &b);
  EXPECT_EQ((std::array<float, 3>{r, g, b}), (std::array<float, 3>{1, 1, 1}));
  cpgqcr(1, &r, &g, &b);
  EXPECT_EQ((std::array<float, 3>{r, g, b}), (std::array<float, 3>{0, 0, 0}));
  // Symbol sizes of an X page.
  const float factor = pg_com->qp_to_pg_text_height_factor;
  qp_set_symbol_size_basic(10, 13, true);
  float ch = 0;
  cpgqch(&ch);
  EXPECT_FLOAT_EQ(ch, 10 * factor * 1.22f);
  qp_set_symbol_size_basic(10, 9, true);
  cpgqch(&ch);
  EXPECT_FLOAT_EQ(ch, 10 * factor * 0.59f);
  // A file page inside the window, then the window again.
  qp_open_page("PS-L", nullptr, std::nullopt, std::nullopt, std::nullopt, path("copy.ps"));
  qp_close_page();
  int cur = 0;
  cpgqid(&cur);
  EXPECT_EQ(cur, id);
  qp_close_page();
}

TEST(DeviceNoDisplay, X11WindowThatCannotOpenStopsTheRun) {
  plot_test::reset_plot_layer();
  const auto r = test_support::run_child([] {
    unsetenv("DISPLAY");
    qp_open_page("X", nullptr, 800, 540, "POINTS");
    std::cout << "not reached\n";
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.find("not reached"), std::string::npos);
}

}  // namespace
