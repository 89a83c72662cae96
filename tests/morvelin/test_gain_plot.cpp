// The gain plot: what the picture shows (on PostScript and GIF pages), and
// the copy dialogue with its file names and titles and the window while it
// waits (under an X display).
#include <gd.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cmath>
#include <cstring>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gain_fit/gain_fit_mod.hpp"
#include "morvelin/gain_plot.hpp"
#include "plot/quick_plot.hpp"
#include "tests/morvelin/e2e_util.hpp"
#include "tests/plot/display_util.hpp"
#include "tests/plot/ps_text_util.hpp"
#include "tests/support/run_child.hpp"

// Last: Xlib's macros (None, Bool, True, ...) clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using plot_test::find_text;
using plot_test::gif_image;
using plot_test::ps_pixels;
using plot_test::ps_texts;

namespace {

// Plot columns as the per-BPM loop leaves them.
struct columns {
  morvelin::gain_plot_columns gain{}, mat{};
  int j = 0;
  double bpm_max = 0.0, bpm_min = 100.0;
  void add(int bpm, std::array<double, 4> g) {
    ++j;
    bpm_max = std::max(static_cast<double>(bpm), bpm_max);
    bpm_min = std::min(static_cast<double>(bpm), bpm_min);
    for (int k = 1; k <= 4; ++k) {
      gain(j)(k) = g[static_cast<std::size_t>(k - 1)];
      mat(j)(k) = bpm;
    }
  }
};

// BPMs 1 to 113 with gains 1, except BPM 50 spread over 0.9 to 1.1 and
// BPM 80 with one gain just under the top of the axis.
std::unique_ptr<columns> ring() {
  auto c = std::make_unique<columns>();
  for (int b = 1; b <= 113; ++b) {
    if (b == 50)
      c->add(b, {0.9, 1.1, 0.95, 1.05});
    else if (b == 80)
      c->add(b, {1.0, 1.19, 1.0, 1.0});
    else
      c->add(b, {1.0, 1.0, 1.0, 1.0});
  }
  return c;
}

// BPMs 1 to 113 with gains 1, except a weak button (0.5) at BPM 30 and a
// strong one (1.6) at BPM 90: what a calibration run exists to find.
std::unique_ptr<columns> ring_with_bad_buttons() {
  auto c = std::make_unique<columns>();
  for (int b = 1; b <= 113; ++b) {
    if (b == 30)
      c->add(b, {1.0, 0.5, 1.0, 1.0});
    else if (b == 90)
      c->add(b, {1.0, 1.0, 1.6, 1.0});
    else
      c->add(b, {1.0, 1.0, 1.0, 1.0});
  }
  return c;
}

// ---- what the page shows

bool is_number(const plot_test::ps_text& r) {
  return r.y_end == r.y && !r.text.empty() && r.text.find_first_not_of("0123456789.-") == std::string::npos;
}

// The frame as the page shows it, in pixels from the left and from the
// top: the axis lines are the longest dark lines down and across the page
// (the grid is grey; a BPM's line runs between its gains only). Each edge
// is the line's inner side, the last of its pixels toward the graph. Any
// picture with width(), height() and rgb(x, y) is read: a rendered
// PostScript page, a GIF, a window.
struct frame_lines {
  double left = 0, right = 0, top = 0, bottom = 0;
};
template <class picture>
frame_lines frame_of(const picture& px) {
  std::vector<int> cols(static_cast<std::size_t>(px.width())), rows(static_cast<std::size_t>(px.height()));
  for (int x = 0; x < px.width(); ++x)
    for (int y = 0; y < px.height(); ++y)
      if (plot_test::dark(px.rgb(x, y))) ++cols[static_cast<std::size_t>(x)], ++rows[static_cast<std::size_t>(y)];
  const auto inner_sides = [](const std::vector<int>& v, double& lo, double& hi) {
    const int longest = *std::max_element(v.begin(), v.end());
    const auto line = [&](std::size_t i) { return v[i] >= longest * 9 / 10; };
    std::size_t a = 0, b = v.size() - 1;
    while (a < b && !line(a)) ++a;
    while (a + 1 < b && line(a + 1)) ++a;
    while (b > a && !line(b)) --b;
    while (b > a + 1 && line(b - 1)) --b;
    lo = static_cast<double>(a), hi = static_cast<double>(b);
  };
  frame_lines f;
  inner_sides(cols, f.left, f.right);
  inner_sides(rows, f.top, f.bottom);
  return f;
}

// The axes as the page numbers them. The BPM numbers are the numbers of the
// lowest line, each centred under its tick; the gain numbers are the
// others, each centred on its tick (its baseline half the 0.68 x 12 point
// height of a digit below it). The outermost numbers give the scale.
struct page_axes {
  double b_lo = 1e9, b_hi = -1e9, x_lo = 0, x_hi = 0;  // BPMs, points from the left
  double g_lo = 1e9, g_hi = -1e9, y_lo = 0, y_hi = 0;  // gains, points from the top
  std::vector<double> gains;                           // every gain number, ascending
  double x_of(double b) const { return x_lo + (b - b_lo) / (b_hi - b_lo) * (x_hi - x_lo); }
  double y_of(double g) const { return y_lo + (g - g_lo) / (g_hi - g_lo) * (y_hi - y_lo); }
};
page_axes axes_of(const std::vector<plot_test::ps_text>& t) {
  page_axes a;
  double lowest_line = 0;
  for (const auto& r : t)
    if (is_number(r)) lowest_line = std::max(lowest_line, r.y);
  for (const auto& r : t) {
    if (!is_number(r)) continue;
    const double v = std::stod(r.text);
    if (r.y > lowest_line - 0.5) {
      if (v < a.b_lo) a.b_lo = v, a.x_lo = r.xc();
      if (v > a.b_hi) a.b_hi = v, a.x_hi = r.xc();
    } else {
      a.gains.push_back(v);
      const double tick = r.y - 0.5 * 0.68 * 12;
      if (v < a.g_lo) a.g_lo = v, a.y_lo = tick;
      if (v > a.g_hi) a.g_hi = v, a.y_hi = tick;
    }
  }
  std::sort(a.gains.begin(), a.gains.end());
  return a;
}

// The page's text extraction may cut a long text into runs side by side:
// the texts with such runs joined again.
std::vector<plot_test::ps_text> joined_runs(const std::vector<plot_test::ps_text>& t) {
  std::vector<plot_test::ps_text> joined;
  for (const auto& r : t)
    if (!joined.empty() && r.y == joined.back().y && r.y_end == r.y && r.size == joined.back().size &&
        std::abs(r.x0 - joined.back().x1) < 1.0) {
      joined.back().text += r.text;
      joined.back().x1 = r.x1;
    } else {
      joined.push_back(r);
    }
  return joined;
}

// Every mark of an 800 x 540 point PostScript page lies at least 1/8 inch
// (9 points) inside each page edge, where a printer's margin does not cut
// it, and the four margins are alike (within 3 points of each other).
void expect_page_margins(const std::string& ps) {
  const auto b = plot_test::ps_ink_box(ps, 800, 540);
  ASSERT_TRUE(b.found) << ps;
  const double m[4] = {b.x1, b.y1, 800 - b.x2, 540 - b.y2};
  const std::string margins = ps + " left, bottom, right, top: " + std::to_string(m[0]) + " " + std::to_string(m[1]) +
                              " " + std::to_string(m[2]) + " " + std::to_string(m[3]);
  for (double v : m) EXPECT_GE(v, 9) << margins;
  EXPECT_LE(*std::max_element(m, m + 4) - *std::min_element(m, m + 4), 3) << margins;
}

// Every red pixel (the pluses) lies inside the frame, clear of its lines:
// on the page rendered at 4 pixels to the point, no red pixel on or beyond
// a frame line's pixels.
constexpr int fine_dpi = 288;
// Red pixels of a picture on or beyond the frame's lines; the red pixels in all.
template <class picture>
std::array<int, 2> red_outside_the_frame(const picture& px) {
  const auto f = frame_of(px);
  int outside = 0, red = 0;
  for (int x = 0; x < px.width(); ++x)
    for (int y = 0; y < px.height(); ++y)
      if (plot_test::reddish(px.rgb(x, y))) {
        ++red;
        if (!(x > f.left && x < f.right && y > f.top && y < f.bottom)) ++outside;
      }
  return {outside, red};
}
void expect_pluses_inside_the_frame(const ps_pixels& fine) {
  ASSERT_EQ(fine.width(), 3200);
  EXPECT_EQ(red_outside_the_frame(fine)[0], 0);
}
void expect_pluses_inside_the_frame(const std::string& ps) { expect_pluses_inside_the_frame(ps_pixels(ps, fine_dpi)); }

// No two texts come within a point of each other (the glyph boxes; the
// page's text positions are whole points), and no plus reaches into a text.
void expect_texts_apart(const std::vector<plot_test::ps_text>& t, const ps_pixels& px) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    const auto bi = plot_test::glyph_box(t[i]);
    for (std::size_t k = i + 1; k < t.size(); ++k)
      EXPECT_FALSE(bi.near(plot_test::glyph_box(t[k]), 1.0)) << "'" << t[i].text << "' and '" << t[k].text << "'";
    EXPECT_EQ(px.count(int(bi.x1), int(bi.x2), int(bi.y1), int(bi.y2), plot_test::reddish), 0) << t[i].text;
  }
}

// The y label "gain" reads upward, centred on the frame's height, left of
// the gain numbers.
void expect_y_label_left_of_the_numbers(const std::vector<plot_test::ps_text>& t, const frame_lines& f) {
  const auto* label = find_text(t, "gain");
  ASSERT_NE(label, nullptr);
  EXPECT_NEAR(label->x1, label->x0, 1.0);
  EXPECT_LT(label->y_end, label->y - 15);  // upward, about as long as the word
  EXPECT_NEAR(0.5 * (label->y + label->y_end), 0.5 * (f.top + f.bottom), 2.0);
  double numbers_left = 800;
  for (const auto& r : t)
    if (is_number(r) && r.x1 < f.left) numbers_left = std::min(numbers_left, r.x0);
  EXPECT_LT(label->x0, numbers_left);
}

// A whole gain page: margins on the paper, the y label left of its numbers,
// no text on text, and every plus whole inside the frame.
void expect_page_laid_out_clear(const std::string& ps, const std::vector<plot_test::ps_text>& t,
                                const ps_pixels& px, const frame_lines& f) {
  expect_page_margins(ps);
  expect_y_label_left_of_the_numbers(t, f);
  expect_texts_apart(t, px);
  expect_pluses_inside_the_frame(ps);
}

class GainPageTest : public plot_test::plot_page_test {
 protected:
  // Draws the columns on an 800 x 540 point PostScript page.
  std::string draw(const columns& c, const std::string& name,
                   const std::string& title = "Fitted GainsRD-003175.") {
    open_ps(name, 800 / 72.0, 540 / 72.0);
    morvelin::draw_gain_page(c.bpm_max, c.bpm_min, c.gain, c.mat, c.j, title);
    plot::qp_close_page();
    return path(name);
  }
};

TEST_F(GainPageTest, RingOfBpmsOnAPostScriptPage) {
  const std::string ps = draw(*ring(), "gains.ps");
  const auto t = ps_texts(ps);
  ps_pixels px(ps);
  ASSERT_EQ(px.width(), 800);
  ASSERT_EQ(px.height(), 540);
  const auto f = frame_of(px);
  const auto a = axes_of(t);
  // BPM numbers 0 to 120 under the bottom frame, gains 0.8 to 1.2 (the
  // usual axis: every gain lies within it) left of the left frame; the
  // outermost ticks are the frame's ends.
  for (const char* s : {"0", "20", "40", "60", "80", "100", "120"})
    EXPECT_NE(find_text(t, s, [&](const auto& r) { return r.y > f.bottom + 8; }), nullptr) << s;
  for (const char* s : {"0.8", "0.9", "1.0", "1.1", "1.2"})
    EXPECT_NE(find_text(t, s, [&](const auto& r) { return r.x1 < f.left - 2; }), nullptr) << s;
  for (const char* s : {"BPM", "Fitted GainsRD-003175."}) EXPECT_NE(find_text(t, s), nullptr) << s;
  EXPECT_EQ(find_text(t, "140"), nullptr);
  EXPECT_EQ(a.b_lo, 0);
  EXPECT_EQ(a.b_hi, 120);
  EXPECT_EQ(a.g_lo, 0.8);
  EXPECT_EQ(a.g_hi, 1.2);
  EXPECT_NEAR(a.x_lo, f.left, 1.5);
  EXPECT_NEAR(a.x_hi, f.right, 1.5);
  EXPECT_NEAR(a.y_lo, f.bottom, 1.5);
  EXPECT_NEAR(a.y_hi, f.top, 1.5);

  const int x50 = static_cast<int>(a.x_of(50) + 0.5);
  const auto y_at = [&](double g) { return static_cast<int>(a.y_of(g) + 0.5); };
  // Red pluses at the highest and lowest gain of BPM 50, a black line
  // between them through the other two.
  EXPECT_GT(px.count(x50 - 4, x50 + 4, y_at(1.1) - 4, y_at(1.1) + 4, plot_test::reddish), 0);
  EXPECT_GT(px.count(x50 - 4, x50 + 4, y_at(0.9) - 4, y_at(0.9) + 4, plot_test::reddish), 0);
  EXPECT_GT(px.count(x50 - 1, x50 + 1, y_at(1.08), y_at(0.92), plot_test::dark), 150);
  // Each plus is about 10 points across, as the 10-point symbol height asks:
  // its arm reaches 4 points either side of the centre, and not 7.
  const int y09 = y_at(0.9);
  EXPECT_GT(px.count(x50 - 5, x50 - 4, y09 - 1, y09 + 1, plot_test::reddish), 0);
  EXPECT_GT(px.count(x50 + 4, x50 + 5, y09 - 1, y09 + 1, plot_test::reddish), 0);
  EXPECT_EQ(px.count(x50 - 9, x50 - 7, y09 - 2, y09 + 2, plot_test::reddish), 0);
  EXPECT_EQ(px.count(x50 + 7, x50 + 9, y09 - 2, y09 + 2, plot_test::reddish), 0);
  // Nothing drawn at BPM 50 beyond its gains.
  EXPECT_EQ(px.count(x50 - 1, x50 + 1, y_at(1.18), y_at(1.14), plot_test::dark), 0);
  // A gain of 1.19 just under the top frame, which stays at 1.2.
  const int x80 = static_cast<int>(a.x_of(80) + 0.5);
  EXPECT_GT(px.count(x80 - 4, x80 + 4, y_at(1.19) - 4, y_at(1.19) + 4, plot_test::reddish), 0);
  // BPMs with all gains 1: a red mark on the 1.0 line.
  const int x30 = static_cast<int>(a.x_of(30) + 0.5);
  EXPECT_GT(px.count(x30 - 4, x30 + 4, y_at(1.0) - 4, y_at(1.0) + 4, plot_test::reddish), 0);

  expect_page_margins(ps);
  expect_pluses_inside_the_frame(ps);
  expect_texts_apart(t, px);
  expect_y_label_left_of_the_numbers(t, f);
}

TEST_F(GainPageTest, NoColumnsDrawsAxesAndTitleOnly) {
  columns c;
  c.bpm_max = 113;
  c.bpm_min = 1;
  const std::string ps = draw(c, "empty.ps", "Fitted Gains");
  EXPECT_NE(find_text(ps_texts(ps), "Fitted Gains"), nullptr);
  ps_pixels px(ps);
  EXPECT_EQ(px.count(0, 799, 0, 539, plot_test::reddish), 0);
}

// The BPM numbers of a page, left to right: the texts of the lowest line of
// numbers.
std::vector<std::string> bpm_numbers(const std::vector<plot_test::ps_text>& t) {
  double lowest_line = 0;
  for (const auto& r : t)
    if (is_number(r)) lowest_line = std::max(lowest_line, r.y);
  std::vector<const plot_test::ps_text*> line;
  for (const auto& r : t)
    if (is_number(r) && r.y > lowest_line - 0.5) line.push_back(&r);
  std::sort(line.begin(), line.end(), [](const auto* p, const auto* q) { return p->x0 < q->x0; });
  std::vector<std::string> out;
  for (const auto* r : line) out.push_back(r->text);
  return out;
}

// A few BPMs, or one alone, are numbered in whole BPMs, a tick at every BPM
// from one below the first to one above the last, none below 0; a lone BPM
// stands in the middle of its axis (but BPM 0, which has no BPM left of
// it). Every BPM's pluses are drawn, whole inside the frame.
TEST_F(GainPageTest, BpmAxisNumberedInWholeBpms) {
  struct bpm_case {
    std::vector<int> bpms;
    std::vector<std::string> numbers;  // the BPM axis, left to right
  };
  const bpm_case cases[] = {
      {{34}, {"33", "34", "35"}},
      {{1}, {"0", "1", "2"}},
      {{1, 2, 3}, {"0", "1", "2", "3", "4"}},
      {{0}, {"0", "1"}},
      {{0, 1}, {"0", "1", "2"}},
      {{33, 34}, {"32", "33", "34", "35"}},
  };
  for (const auto& bc : cases) {
    const std::string what = "BPMs " + std::to_string(bc.bpms.front()) + " to " + std::to_string(bc.bpms.back());
    columns c;
    for (int b : bc.bpms) c.add(b, {0.9, 1.1, 1.0, 1.0});
    const std::string ps = draw(c, "whole.ps");
    const auto t = ps_texts(ps);
    EXPECT_EQ(bpm_numbers(t), bc.numbers) << what;
    ps_pixels px(ps), fine(ps, fine_dpi);
    const auto f = frame_of(fine);
    const auto a = axes_of(t);
    for (int b : bc.bpms) {
      const int x = static_cast<int>(4 * a.x_of(b) + 0.5), y = static_cast<int>(4 * a.y_of(1.1) + 0.5);
      EXPECT_GT(fine.count(x - 16, x + 16, y - 16, y + 16, plot_test::reddish), 0) << what << ", BPM " << b;
    }
    if (bc.bpms.size() == 1 && bc.bpms[0] > 0) {
      EXPECT_NEAR(a.x_of(bc.bpms[0]), (f.left + f.right) / 8, 1.5) << what;
    }
    if (bc.bpms.front() == 0) {
      // The frame starts left of the number 0 (room for BPM 0's pluses),
      // by less than one BPM: no tick stands there.
      EXPECT_GT(a.x_lo - f.left / 4, 3.0) << what;
      EXPECT_LT(a.x_lo - f.left / 4, a.x_of(1) - a.x_of(0)) << what;
    } else {
      EXPECT_NEAR(a.x_lo, f.left / 4, 1.5) << what;
    }
    EXPECT_NEAR(a.x_hi, f.right / 4, 1.5) << what;
    expect_pluses_inside_the_frame(fine);
    expect_texts_apart(t, px);
  }
}

TEST(GainAxisRange, WidenedOnlyForAGainOutsideTheUsualAxis) {
  struct range_case {
    const char* what;
    std::array<double, 4> gains;
    double low, high;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const range_case cases[] = {
      {"inside", {0.85, 1.15, 1.0, 0.95}, 0.8, 1.2},
      {"on the ends", {0.8, 1.2, 1.0, 1.0}, 0.8, 1.2},
      {"one high", {1.0, 1.6, 1.0, 1.0}, 0.8, 1.6},
      {"one low", {0.5, 1.0, 1.0, 1.0}, 0.5, 1.2},
      {"just below", {0.79, 1.0, 1.0, 1.0}, 0.79, 1.2},
      {"not finite", {nan, inf, -inf, 1.1}, 0.8, 1.2},
  };
  for (const auto& c : cases) {
    columns col;
    col.add(5, {1.0, 1.0, 1.0, 1.0});
    col.add(6, c.gains);
    col.gain(3)(1) = 7.0;  // beyond column j: not drawn, not counted
    double low = 0, high = 0;
    morvelin::gain_axis_range(col.gain, col.j, low, high);
    EXPECT_EQ(low, c.low) << c.what;
    EXPECT_EQ(high, c.high) << c.what;
  }
  columns none;
  double low = 0, high = 0;
  morvelin::gain_axis_range(none.gain, 0, low, high);
  EXPECT_EQ(low, 0.8);
  EXPECT_EQ(high, 1.2);
}

// Half a 10 point plus and a point: the room a plus needs between its
// centre and the frame to lie whole inside it.
constexpr double plus_room = 6;

// The gain axis as the page numbers it: 0.8 to 1.2 while every gain lies
// the room of a plus inside it, else widened to end at numbered ticks,
// each the first tick (at the axis's own step) that lies beyond the
// extreme gain by the room of a plus: 0.7 for 0.79 and for 0.802, 1.4 for
// 1.32. No number below 0 unless a gain lies below 0: a gain of 0 then
// stands the room of a plus above the frame, below the number 0.
TEST_F(GainPageTest, GainAxisEndsOnTheFirstTickBeyondTheExtremeGains) {
  struct end_case {
    const char* what;
    std::array<double, 4> gains;
    double low, high;  // the ends the page numbers; 0 where the rule is checked only
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const end_case cases[] = {
      {"inside", {0.83, 1.17, 1.0, 1.0}, 0.8, 1.2},
      {"near the ends", {0.802, 1.198, 1.0, 1.0}, 0.7, 1.3},
      {"on the ends", {0.8, 1.2, 1.0, 1.0}, 0.7, 1.3},
      {"not finite", {nan, inf, -inf, 1.1}, 0.8, 1.2},
      {"just below", {0.79, 1.0, 1.0, 1.0}, 0.7, 1.2},
      {"high", {1.0, 1.32, 1.0, 1.0}, 0.8, 1.4},
      {"weak and strong", {1.0, 0.5, 1.6, 1.0}, 0, 0},
      {"far", {1.0, 0.3, 4.2, 1.0}, 0, 0},
      {"a gain of 0 and one of 25", {1.0, 0.0, 25.0, 1.0}, 0, 28},
      {"a gain of 0", {1.0, 0.0, 1.0, 1.0}, 0, 0},
      {"a gain below 0", {1.0, -0.3, 1.0, 1.0}, 0, 0},
  };
  for (const auto& c : cases) {
    columns col;
    col.add(5, {1.0, 1.0, 1.0, 1.0});
    col.add(6, c.gains);
    col.gain(3)(1) = 7.0;  // beyond column j: not drawn, not counted
    const std::string ps = draw(col, "ends.ps");
    const auto a = axes_of(ps_texts(ps));
    ASSERT_GE(a.gains.size(), 3u) << c.what;
    if (c.high != 0) {
      EXPECT_NEAR(a.g_lo, c.low, 1e-9) << c.what;
      EXPECT_NEAR(a.g_hi, c.high, 1e-9) << c.what;
    }
    double g_min = 1.0, g_max = 1.0;
    for (double g : c.gains)
      if (std::isfinite(g)) g_min = std::min(g_min, g), g_max = std::max(g_max, g);
    // Every end lies beyond the extreme gain by the room of a plus; a
    // widened end is the first tick that does. The usual ends stay where
    // they have that room.
    const double step = a.gains[1] - a.gains[0];
    const ps_pixels px(ps);
    const auto f = frame_of(px);
    if (g_min >= 0 && g_min < 0.1) {
      EXPECT_EQ(a.g_lo, 0) << c.what;
      EXPECT_GE(f.bottom - a.y_of(g_min), plus_room - 1.5) << c.what;
      EXPECT_LT(f.bottom - a.y_of(g_min), a.y_of(0) - a.y_of(step)) << c.what;
    } else {
      EXPECT_GE(a.y_lo - a.y_of(g_min), plus_room - 0.5) << c.what;
      EXPECT_NEAR(a.y_lo, f.bottom, 1.5) << c.what;
      if (a.g_lo < 0.8 - 1e-9) {
        EXPECT_LT(a.y_of(a.g_lo + step) - a.y_of(g_min), plus_room + 0.5) << c.what;
      }
    }
    EXPECT_GE(a.y_of(g_max) - a.y_hi, plus_room - 0.5) << c.what;
    EXPECT_NEAR(a.y_hi, f.top, 1.5) << c.what;
    if (a.g_hi > 1.2 + 1e-9) {
      EXPECT_LT(a.y_of(g_max) - a.y_of(a.g_hi - step), plus_room + 0.5) << c.what;
    }
    EXPECT_LE(a.g_lo, 0.8 + 1e-9) << c.what;
    EXPECT_GE(a.g_hi, 1.2 - 1e-9) << c.what;
    // A number below 0 only for a gain below 0.
    if (g_min >= 0) {
      EXPECT_GE(a.g_lo, 0.0) << c.what;
    }
    expect_pluses_inside_the_frame(ps);
  }
}

// A BPM on the frame's end would have half its pluses outside: the BPM
// axis then ends on the next tick at its step. BPMs 1 to 120 are scaled to
// ticks 0 to 120 by 20: BPM 120 lies on the last tick, so the axis ends at
// 140; on the frame of less than 800 points BPM 1 then lies less than 800 /
// 140 = 5.7 points from 0, short of the room of a plus (6 points), so it
// begins at -20. BPMs 1 to 10 (ticks 0 to 10 by 2) end at 12. BPMs 1 to 113
// keep 0 to 120 (BPM 1 more than 6 points in).
TEST_F(GainPageTest, FirstAndLastBpmInsideTheFrame) {
  struct bpm_case {
    int first, last;
    double b_lo, b_hi;  // the BPM axis's numbered ends
    bool low_on_frame;  // the lowest number stands at the left frame
  };
  // BPM 1 lies too near a BPM axis starting at 0 on a 0 to 140 axis; no
  // number below 0 is added, the axis starts a little below 0 instead.
  for (const bpm_case b : {bpm_case{1, 120, 0, 140, false}, bpm_case{1, 10, 0, 12, true},
                           bpm_case{1, 113, 0, 120, true}}) {
    columns c;
    for (int bpm = b.first; bpm <= b.last; ++bpm) c.add(bpm, {0.9, 1.1, 0.95, 1.05});
    const std::string ps = draw(c, "bpms.ps");
    const auto a = axes_of(ps_texts(ps));
    EXPECT_EQ(a.b_lo, b.b_lo) << b.last;
    EXPECT_EQ(a.b_hi, b.b_hi) << b.last;
    ps_pixels fine(ps, fine_dpi);
    const auto f = frame_of(fine);
    if (b.low_on_frame) {
      EXPECT_NEAR(a.x_lo, f.left / 4, 1.5) << b.last;
    } else {
      // The frame starts at or left of the number 0, by less than one BPM.
      EXPECT_GE(a.x_lo - f.left / 4, 0.0) << b.last;
      EXPECT_LT(a.x_lo - f.left / 4, a.x_of(1) - a.x_of(0)) << b.last;
    }
    EXPECT_NEAR(a.x_hi, f.right / 4, 1.5) << b.last;
    // The first and last BPM's pluses are drawn, whole, inside the frame.
    for (const int bpm : {b.first, b.last}) {
      const int x = static_cast<int>(4 * a.x_of(bpm) + 0.5), y = static_cast<int>(4 * a.y_of(0.9) + 0.5);
      EXPECT_GT(fine.count(x - 16, x + 16, y - 16, y + 16, plot_test::reddish), 0) << bpm;
    }
    expect_pluses_inside_the_frame(fine);
  }
}

// The texts around the frame keep apart: on a widened axis with a gain
// number level with the label "gain" (ticks symmetric about 1.0), and on the
// usual axis with a gain of 1.2 under a title with descenders, whose plus
// reaches above the top frame.
TEST_F(GainPageTest, NoTextTouchesTextAPlusOrTheFrame) {
  struct page_case {
    const char* what;
    std::array<double, 4> at_30, at_60, at_90;
  };
  const page_case cases[] = {
      {"widened", {1.0, 0.62, 1.0, 1.0}, {1.0, 1.0, 1.0, 1.0}, {1.0, 1.0, 1.38, 1.0}},
      {"plus on the top frame", {1.0, 0.9, 1.0, 1.0}, {1.0, 1.2, 1.0, 1.0}, {1.0, 1.0, 1.1, 1.0}},
  };
  for (const auto& pc : cases) {
    columns c;
    for (int b = 1; b <= 113; ++b)
      c.add(b, b == 30 ? pc.at_30 : b == 60 ? pc.at_60 : b == 90 ? pc.at_90 : std::array<double, 4>{1, 1, 1, 1});
    const std::string ps = draw(c, "apart.ps", "Fitted Gainsinputs_1000random_xy_and_timing_offset.");
    const auto t = ps_texts(ps);
    ps_pixels px(ps);
    const auto f = frame_of(px);
    const auto* label = find_text(t, "gain");
    ASSERT_NE(label, nullptr) << pc.what;
    if (std::string(pc.what) == "widened") {
      // A gain number stands level with the label.
      const auto lb = plot_test::glyph_box(*label);
      bool level = false;
      for (const auto& r : t)
        if (is_number(r) && r.x1 < f.left) {
          const auto nb = plot_test::glyph_box(r);
          level = level || (nb.y1 < lb.y2 && lb.y1 < nb.y2);
        }
      EXPECT_TRUE(level) << pc.what;
    }
    expect_texts_apart(t, px);
    // The title stands clear of the frame and of the plus at 1.2.
    const auto* title = find_text(t, "Fitted Gainsinputs_1000random_xy_and_timing_offset.");
    ASSERT_NE(title, nullptr);
    const auto tb = plot_test::glyph_box(*title);
    EXPECT_LT(tb.y2, f.top - 1) << pc.what;
    int red_top = 540;
    for (int y = 0; y < px.height() && red_top == 540; ++y)
      if (px.count(0, 799, y, y, plot_test::reddish) > 0) red_top = y;
    EXPECT_LT(tb.y2, red_top - 1) << pc.what;
    expect_page_margins(ps);
  }
}

// Middles (points from the top) of the runs of rows that hold red near x.
std::vector<double> red_marks_at(const ps_pixels& px, int x) {
  std::vector<double> mid;
  int start = -1;
  for (int y = 0; y <= px.height(); ++y) {
    const bool red = y < px.height() && px.count(x - 5, x + 5, y, y, plot_test::reddish) > 0;
    if (red && start < 0) start = y;
    if (!red && start >= 0) {
      mid.push_back(0.5 * (start + y - 1));
      start = -1;
    }
  }
  return mid;
}

TEST_F(GainPageTest, GainsFarFromOneAreDrawnInsideTheFrame) {
  const std::string ps = draw(*ring_with_bad_buttons(), "bad.ps");
  const auto t = ps_texts(ps);
  ps_pixels px(ps);
  const auto f = frame_of(px);
  expect_page_laid_out_clear(ps, t, px, f);
  // Numbered gain ticks beyond the lowest and the highest gain, at the
  // frame's ends.
  const auto a = axes_of(t);
  EXPECT_LT(a.g_lo, 0.5);
  EXPECT_GT(a.g_hi, 1.6);
  EXPECT_NEAR(a.y_lo, f.bottom, 1.5);
  EXPECT_NEAR(a.y_hi, f.top, 1.5);

  const auto ones = red_marks_at(px, static_cast<int>(a.x_of(60) + 0.5));
  ASSERT_EQ(ones.size(), 1u);
  EXPECT_NEAR(ones[0], a.y_of(1.0), 1.5);
  struct mark_case {
    int bpm;
    double gain;
  };
  for (const mark_case m : {mark_case{30, 0.5}, mark_case{90, 1.6}}) {
    const auto marks = red_marks_at(px, static_cast<int>(a.x_of(m.bpm) + 0.5));
    ASSERT_EQ(marks.size(), 2u) << m.bpm;
    const double found = m.gain < 1 ? marks[1] : marks[0];
    EXPECT_NEAR(found, a.y_of(m.gain), 1.5) << m.gain;
  }
}

// A GIF copy: nothing reaches the page's edges (every mark stands the share
// of 1/8 inch, 9 of the 800 x 540 points, inside each edge, the margins
// alike), the empty page is exact white, the darkest colour exact black,
// and red is exact red.
void expect_gif_page_clean(const std::string& file) {
  gif_image g(file);
  ASSERT_NE(g.im, nullptr) << file;
  const std::array<int, 3> white{255, 255, 255}, black{0, 0, 0}, red{255, 0, 0};
  int x1 = g.w(), x2 = -1, y1 = g.h(), y2 = -1;
  int n_white = 0, n_black = 0, n_red = 0;
  std::array<int, 3> darkest = white;
  for (int x = 0; x < g.w(); ++x)
    for (int y = 0; y < g.h(); ++y) {
      const auto p = g.rgb(x, y);
      n_white += p == white;
      n_black += p == black;
      n_red += p == red;
      if (p[0] + p[1] + p[2] < darkest[0] + darkest[1] + darkest[2]) darkest = p;
      if (p != white) x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
    }
  // Margins in points of the 800 x 540 point page.
  const double sx = 800.0 / g.w(), sy = 540.0 / g.h();
  const double m[4] = {x1 * sx, (g.h() - 1 - y2) * sy, (g.w() - 1 - x2) * sx, y1 * sy};
  const std::string margins = file + " left, bottom, right, top: " + std::to_string(m[0]) + " " +
                              std::to_string(m[1]) + " " + std::to_string(m[2]) + " " + std::to_string(m[3]);
  for (double v : m) EXPECT_GE(v, 9) << margins;
  EXPECT_LE(*std::max_element(m, m + 4) - *std::min_element(m, m + 4), 3.5) << margins;
  EXPECT_GT(n_white, g.w() * g.h() * 8 / 10) << file;  // the page, most of the picture
  EXPECT_EQ(darkest, black) << file;
  EXPECT_GT(n_black, 500) << file;
  EXPECT_GT(n_red, 0) << file;
}

TEST_F(GainPageTest, GifPageHasExactColoursAndEverythingOnIt) {
  const auto c = ring_with_bad_buttons();
  plot::qp_open_page("GIF-L", nullptr, 800, 540, "POINTS", path("bad.gif"));
  morvelin::draw_gain_page(c->bpm_max, c->bpm_min, c->gain, c->mat, c->j, "Fitted GainsRD-003175.");
  plot::qp_close_page();
  expect_gif_page_clean(path("bad.gif"));
  // Inside the frame, away from lines and marks: exact white. The frame's
  // place is read from the same picture on a PostScript page.
  const std::string ps = draw(*c, "bad.ps");
  const auto a = axes_of(ps_texts(ps));
  gif_image g(path("bad.gif"));
  ASSERT_NE(g.im, nullptr);
  const double s = g.w() / 800.0;  // pixels per point
  int blank_not_white = 0;
  for (int x = static_cast<int>(s * a.x_of(4)); x < static_cast<int>(s * a.x_of(16)); ++x)
    for (int y = static_cast<int>(s * a.y_of(0.75)); y < static_cast<int>(s * a.y_of(0.68)); ++y)
      blank_not_white += g.rgb(x, y) != std::array<int, 3>{255, 255, 255};
  EXPECT_EQ(blank_not_white, 0);
}

// Gains of 0.802 and 1.198, within half a plus of the usual axis's ends.
std::unique_ptr<columns> near_the_ends() {
  auto c = std::make_unique<columns>();
  for (int b = 1; b <= 10; ++b) c->add(b, b == 4 ? std::array<double, 4>{1.0, 0.802, 1.198, 1.0}
                                                 : std::array<double, 4>{1.0, 1.0, 1.0, 1.0});
  return c;
}

// The same picture on a GIF page as on the PostScript page: the frame's top
// and bottom at the same place (so its ends carry the gain numbers the
// PostScript page shows: 0.7 and 1.3; the sides follow the widths of the
// numbers as each device measures them), every red pixel inside it.
TEST_F(GainPageTest, GainsNearTheEndsInsideTheFrameOnAGifPage) {
  const auto c = near_the_ends();
  const std::string ps = draw(*c, "near.ps");
  const auto a = axes_of(ps_texts(ps));
  EXPECT_NEAR(a.g_lo, 0.7, 1e-9);
  EXPECT_NEAR(a.g_hi, 1.3, 1e-9);
  expect_pluses_inside_the_frame(ps);
  const auto pf = frame_of(ps_pixels(ps));

  plot::qp_open_page("GIF-L", nullptr, 800, 540, "POINTS", path("near.gif"));
  morvelin::draw_gain_page(c->bpm_max, c->bpm_min, c->gain, c->mat, c->j, "Fitted GainsRD-003175.");
  plot::qp_close_page();
  const gif_image g(path("near.gif"));
  ASSERT_NE(g.im, nullptr);
  const double s = g.w() / 800.0;  // pixels per point
  const auto gf = frame_of(g);
  EXPECT_NEAR(gf.top / s, pf.top, 1.5);
  EXPECT_NEAR(gf.bottom / s, pf.bottom, 1.5);
  const auto red = red_outside_the_frame(g);
  EXPECT_EQ(red[0], 0);
  EXPECT_GT(red[1], 100);
  expect_gif_page_clean(path("near.gif"));
}

// The title of an input with a long name, wider than the page at its usual
// height, is drawn whole and smaller, its top where a full-size title's is,
// within the page's margins, on the PostScript and the GIF page alike; a
// short one keeps its height.
TEST_F(GainPageTest, LongTitleStaysWithinThePageMargins) {
  const std::string long_title =
      "Fitted Gainssorvik_full_ring_gain_calibration_after_december_shutdown_with_all_correctors_nominal.";
  const auto c = ring();
  const std::string ps = draw(*c, "long.ps", long_title);
  const auto t = ps_texts(ps);
  const auto joined = joined_runs(t);
  const auto* title = find_text(joined, long_title);
  ASSERT_NE(title, nullptr);
  const std::string short_ps = draw(*c, "short.ps");
  const auto short_t = ps_texts(short_ps);
  const auto* short_title = find_text(short_t, "Fitted GainsRD-003175.");
  ASSERT_NE(short_title, nullptr);
  EXPECT_LT(title->size, short_title->size);
  EXPECT_GT(title->size, 0.5 * short_title->size);
  // Centred on the frame, as the short title.
  EXPECT_NEAR(title->xc(), short_title->xc(), 1.0);
  // Its top stays where a full-size title's is: the ink of either page (the
  // title its highest mark, "d" its tallest glyph) ends at the same height.
  const auto long_ink = plot_test::ps_ink_box(ps, 800, 540), short_ink = plot_test::ps_ink_box(short_ps, 800, 540);
  EXPECT_NEAR(long_ink.y2, short_ink.y2, 0.5);
  expect_page_margins(ps);
  ps_pixels px(ps);
  expect_texts_apart(joined, px);

  plot::qp_open_page("GIF-L", nullptr, 800, 540, "POINTS", path("long.gif"));
  morvelin::draw_gain_page(c->bpm_max, c->bpm_min, c->gain, c->mat, c->j, long_title);
  plot::qp_close_page();
  expect_gif_page_clean(path("long.gif"));
}

// ---------------------------------------------------------------------------
// The whole call, with its window page and copy prompt.

class GainPlotDialogue : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::string(MORVELIN_BINARY_DIR) + "/tmp/gain_plot_" + info->test_suite_name() + "_" + info->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  // Runs plot_gains in a child process in `dir` with `answers` on standard
  // input and `in_file` as the current input name, on the columns `c`
  // (default: the ring).
  test_support::child_result run(const std::string& in_file, const std::string& answers,
                                 const columns* c = nullptr) {
    std::ofstream(dir + "/answers") << answers;
    return test_support::run_child([&] {
      if (chdir(dir.c_str()) != 0 || !std::freopen("answers", "r", stdin)) _exit(97);
      std::cin.clear();
      gain_fit::in_file_0 = in_file;
      gain_fit::in_file_0.resize(100, ' ');
      const auto r = ring();
      const columns& p = c ? *c : *r;
      morvelin::plot_gains(p.bpm_max, p.bpm_min, p.gain, p.mat, p.j);
      std::cout << "<returned>" << std::endl;
    });
  }
  bool exists(const std::string& f) const { return std::filesystem::exists(dir + "/" + f); }
  static int count(const std::string& s, const std::string& what) {
    int n = 0;
    for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
  }
};

const std::string prompt = " Postscript (p) or Gif (g) Postscript (p) or Gif (g) ? ";

TEST_F(GainPlotDialogue, PostScriptCopyNamedAfterTheInputFile) {
  PLOT_TEST_NEEDS_DISPLAY();
  const auto r = run("RD-003175.dat", "p\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(count(r.out, prompt), 1) << r.out;
  EXPECT_NE(r.out.find("qp_close_page:\n    Written: RD-003175.ps\n<returned>"), std::string::npos) << r.out;
  ASSERT_TRUE(exists("RD-003175.ps"));
  // The copy has the window's size and the window's title, the stem once.
  const auto t = ps_texts(dir + "/RD-003175.ps");
  EXPECT_NE(find_text(t, "Fitted GainsRD-003175."), nullptr);
  EXPECT_EQ(find_text(t, "Fitted GainsRD-003175.RD-003175."), nullptr);
  ps_pixels px(dir + "/RD-003175.ps");
  EXPECT_EQ(px.width(), 800);
  EXPECT_EQ(px.height(), 540);
  EXPECT_GT(px.count(0, 799, 0, 539, plot_test::reddish), 100);
}

TEST_F(GainPlotDialogue, AnswersChooseTheCopy) {
  PLOT_TEST_NEEDS_DISPLAY();
  struct answer_case {
    std::string answer;
    std::string file;  // empty: no copy
  };
  const answer_case cases[] = {
      {"g", "RD-003175.gif"}, {"G", "RD-003175.gif"}, {"pg", "RD-003175.gif"}, {"  p", "RD-003175.ps"},
      {"   p", ""},           {"", ""},               {"png", ""},             {"no", ""},
      {"Pxx", "RD-003175.ps"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir + "/RD-003175.ps");
    std::filesystem::remove(dir + "/RD-003175.gif");
    const auto r = run("RD-003175.dat", c.answer + "\n");
    EXPECT_EQ(r.exit_code, 0) << "'" << c.answer << "' " << r.out << r.err;
    EXPECT_EQ(count(r.out, prompt), 1) << "'" << c.answer << "' " << r.out;
    EXPECT_NE(r.out.find("<returned>"), std::string::npos) << r.out;
    EXPECT_EQ(exists("RD-003175.ps"), c.file == "RD-003175.ps") << "'" << c.answer << "'";
    EXPECT_EQ(exists("RD-003175.gif"), c.file == "RD-003175.gif") << "'" << c.answer << "'";
    if (c.file == "RD-003175.gif") {
      const std::string gif = plot_test::slurp_file(dir + "/" + c.file);
      EXPECT_EQ(gif.substr(0, 4), "GIF8");
      const gif_image g(dir + "/" + c.file);
      ASSERT_NE(g.im, nullptr);
      // The window's shape (the pixel count is the device's resolution).
      EXPECT_NEAR(static_cast<double>(g.w()) / g.h(), 800.0 / 540.0, 0.01);
      int red = 0;
      for (int x = 0; x < g.w(); ++x)
        for (int y = 0; y < g.h(); ++y) {
          const auto p = g.rgb(x, y);
          red += p[0] > 180 && p[1] < 100 && p[2] < 100;
        }
      EXPECT_GT(red, 100);
    }
  }
}

TEST_F(GainPlotDialogue, AnotherWindowThenACopy) {
  PLOT_TEST_NEEDS_DISPLAY();
  // An answer with none of N, P, G draws the picture again in a second
  // window and asks again; the copy still carries the stem once.
  const auto r = run("RD-003175.dat", "x\np\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(count(r.out, prompt), 2) << r.out;
  EXPECT_NE(r.out.find("THERE HAVE BEEN MORE CALLS TO QP_SAVE_STATE THAN CALLS TO QP_RESTORE_STATE!"),
            std::string::npos)
      << r.out;
  ASSERT_TRUE(exists("RD-003175.ps"));
  EXPECT_NE(find_text(ps_texts(dir + "/RD-003175.ps"), "Fitted GainsRD-003175."), nullptr);
}

TEST_F(GainPlotDialogue, InputNameWithoutADot) {
  PLOT_TEST_NEEDS_DISPLAY();
  const auto r = run("simulated", "p\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  ASSERT_TRUE(exists("ps"));
  EXPECT_NE(find_text(ps_texts(dir + "/ps"), "Fitted Gains"), nullptr);
  // The copy is named after the file part only: a dot in a directory part
  // does not cut the name, and the copy lands in the working directory.
  const auto r2 = run("run.d/RD-000001.dat", "g\n");
  EXPECT_EQ(r2.exit_code, 0) << r2.out << r2.err;
  EXPECT_TRUE(exists("RD-000001.gif"));
  EXPECT_FALSE(exists("run.gif"));
}

// A stored-orbit command file with a long name: the copy is named after
// it, carries its stem in the title once, and every mark of the page,
// title included, stays 1/8 inch inside each page edge.
TEST_F(GainPlotDialogue, LongInputNameKeepsThePageMargins) {
  PLOT_TEST_NEEDS_DISPLAY();
  const std::string stem = "sorvik_full_ring_gain_calibration_after_december_shutdown_with_all_correctors_nominal.";
  const auto r = run(stem + "input", "p\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  ASSERT_TRUE(exists(stem + "ps")) << r.out;
  EXPECT_NE(find_text(joined_runs(ps_texts(dir + "/" + stem + "ps")), "Fitted Gains" + stem), nullptr);
  expect_page_margins(dir + "/" + stem + "ps");
}

// A copy that cannot be written completely (here a name leading to a full
// device) ends the run with one line naming the file and the reason.
TEST_F(GainPlotDialogue, CopyOnAFullDeviceEndsTheRun) {
  PLOT_TEST_NEEDS_DISPLAY();
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const std::string file : {"RD-003175.ps", "RD-003175.gif"}) {
    std::filesystem::create_symlink("/dev/full", dir + "/" + file);
    const auto r = run("RD-003175.dat", file.ends_with("ps") ? "p\n" : "g\n");
    EXPECT_EQ(r.exit_code, 1) << file << r.out << r.err;
    EXPECT_TRUE(r.out.ends_with(" ERROR: cannot write file " + file + ": No space left on device\n")) << r.out;
    EXPECT_EQ(r.out.find("Written:"), std::string::npos) << r.out;
    std::filesystem::remove(dir + "/" + file);
  }
}

TEST_F(GainPlotDialogue, EndOfInputAtThePromptEndsTheRun) {
  PLOT_TEST_NEEDS_DISPLAY();
  const auto r = run("RD-003175.dat", "");
  EXPECT_NE(r.exit_code, 0);
  EXPECT_EQ(r.out.find("<returned>"), std::string::npos);
  EXPECT_FALSE(exists("RD-003175.ps"));
  EXPECT_FALSE(exists("RD-003175.gif"));
}

}  // namespace

// ---------------------------------------------------------------------------
// The window while the copy question waits: covered by another window and
// uncovered, it shows its picture again. Runs under a virtual X server
// without a compositing manager, where a window keeps nothing of what was
// covered.

namespace window_test {

using pixels = std::vector<unsigned long>;

std::vector<Window> top_level_windows(Display* d) {
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  std::vector<Window> out;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) {
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable) out.push_back(kids[i]);
    }
    if (kids) XFree(kids);
  }
  return out;
}

pixels grab(Display* d, Window w, int width, int height) {
  pixels p;
  XImage* im = XGetImage(d, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!im) return p;
  p.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.push_back(XGetPixel(im, x, y) & 0xffffff);
  XDestroyImage(im);
  return p;
}

int count_red(const pixels& p) {
  return static_cast<int>(std::count_if(p.begin(), p.end(), [](unsigned long c) {
    return ((c >> 16) & 0xff) > 180 && ((c >> 8) & 0xff) < 100 && (c & 0xff) < 100;
  }));
}

// Repeats `step` every 20 ms until it returns true; gives up after `seconds`
// (the other process is waited for, not timed).
template <class F>
bool eventually(F step, double seconds = 30) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (step()) return true;
    usleep(20000);
  }
  return step();
}

int count_of(const std::string& s, const std::string& what) {
  int n = 0;
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// A window's picture read as a page: width(), height() and rgb(x, y).
struct window_image {
  const pixels& p;
  int w, h;
  int width() const { return w; }
  int height() const { return h; }
  std::array<int, 3> rgb(int x, int y) const {
    const unsigned long c = p[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
    return {static_cast<int>((c >> 16) & 0xff), static_cast<int>((c >> 8) & 0xff), static_cast<int>(c & 0xff)};
  }
};

// plot_gains of `c` in a child process (in `dir`, input name RD-003175.dat)
// whose standard input is a pipe that answer() writes to only at the end:
// the window it opens, once the copy question is asked, and its picture
// once it no longer changes.
struct waiting_plot {
  pid_t pid = -1;
  int answer_fd = -1;
  std::string out_file;
  Window window = 0;
  XWindowAttributes attr{};
  int w = 0, h = 0;
  pixels picture;

  // False, with the reason in `why`, when no window or no picture appears.
  bool start(Display* d, const std::string& dir, const columns& c, std::string& why) {
    const auto before = top_level_windows(d);
    int answer_pipe[2];
    if (pipe(answer_pipe) != 0) return why = "no pipe", false;
    out_file = dir + "/stdout";
    std::cout.flush();
    std::fflush(nullptr);
    pid = fork();
    if (pid == 0) {
      dup2(answer_pipe[0], 0);
      close(answer_pipe[0]);
      close(answer_pipe[1]);
      if (!std::freopen(out_file.c_str(), "w", stdout) || chdir(dir.c_str()) != 0) _exit(97);
      gain_fit::in_file_0 = "RD-003175.dat";
      gain_fit::in_file_0.resize(100, ' ');
      morvelin::plot_gains(c.bpm_max, c.bpm_min, c.gain, c.mat, c.j);
      std::cout << "<returned>" << std::endl;
      _exit(0);
    }
    close(answer_pipe[0]);
    answer_fd = answer_pipe[1];
    if (!eventually([&] {
          for (Window win : top_level_windows(d))
            if (std::find(before.begin(), before.end(), win) == before.end()) window = win;
          return window != 0 && count_of(plot_test::slurp_file(out_file), prompt) == 1;
        }))
      return why = "no plot window or no question", false;
    if (!XGetWindowAttributes(d, window, &attr)) return why = "no window attributes", false;
    w = attr.width;
    h = attr.height;
    if (!eventually([&] {
          const auto p = grab(d, window, w, h);
          const bool settled = !p.empty() && p == picture && count_red(p) > 100;
          picture = p;
          return settled;
        }))
      return why = "the window shows no plot", false;
    return true;
  }

  // Answers the question and waits for the child's end; its wait status.
  int answer(const char* text) {
    if (answer_fd >= 0) {
      [[maybe_unused]] const auto n = write(answer_fd, text, std::strlen(text));
      close(answer_fd);
      answer_fd = -1;
    }
    int status = -1;
    if (pid > 0 && !eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    pid = -1;
    return status;
  }
  ~waiting_plot() { answer(""); }
};

}  // namespace window_test

TEST_F(GainPlotDialogue, WindowKeepsItsPictureWhileTheCopyQuestionWaits) {
  PLOT_TEST_REQUIRES_DISPLAY();
  using namespace window_test;
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  waiting_plot wp;
  std::string why;
  ASSERT_TRUE(wp.start(d, dir, *ring(), why)) << why;
  const int w = wp.w, h = wp.h;
  const pixels& picture = wp.picture;
  // The window has the copies' layout: its marks keep the share of 1/8
  // inch of the 800 x 540 point page from every edge (the corner pixel is
  // the window's background).
  {
    const unsigned long background = picture[0];
    int x1 = w, x2 = -1, y1 = h, y2 = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (picture[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] !=
            background)
          x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
    const double sx = 800.0 / w, sy = 540.0 / h;
    EXPECT_GE(x1 * sx, 9);
    EXPECT_GE((w - 1 - x2) * sx, 9);
    EXPECT_GE(y1 * sy, 9);
    EXPECT_GE((h - 1 - y2) * sy, 9);
  }

  // Another window over it, wholly: the plot is gone from the screen.
  XSetWindowAttributes cover_attr;
  cover_attr.override_redirect = True;
  cover_attr.background_pixel = BlackPixel(d, DefaultScreen(d));
  const Window cover = XCreateWindow(d, DefaultRootWindow(d), wp.attr.x, wp.attr.y, static_cast<unsigned>(w),
                                     static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel, &cover_attr);
  XMapRaised(d, cover);
  XSync(d, False);
  EXPECT_TRUE(eventually([&] { return count_red(grab(d, wp.window, w, h)) == 0; }, 5))
      << "the covering window did not hide the plot";
  // Uncovered: the same picture as before, pixel for pixel.
  XDestroyWindow(d, cover);
  XSync(d, False);
  EXPECT_TRUE(eventually([&] { return grab(d, wp.window, w, h) == picture; }, 10))
      << "the window lost what was covered";

  // The answer is read as before: one question, no copy.
  const int status = wp.answer("n\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string out = plot_test::slurp_file(wp.out_file);
  EXPECT_EQ(count(out, prompt), 1) << out;
  EXPECT_NE(out.find(prompt + "<returned>"), std::string::npos) << out;
  EXPECT_FALSE(exists("RD-003175.ps"));
  XCloseDisplay(d);
}

// Gains of 0.802 and 1.198 in the window: every red pixel inside the frame,
// and the frame's top and bottom are ticks one step beyond the outermost
// grid lines, next to which the outermost pluses stand (the PostScript copy
// of the same run numbers those ticks 0.7 and 1.3, the grid lines 0.8 to 1.2).
TEST_F(GainPlotDialogue, WindowShowsGainsNearTheEndsInsideTheFrame) {
  PLOT_TEST_REQUIRES_DISPLAY();
  using namespace window_test;
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const auto c = near_the_ends();
  {
    waiting_plot wp;
    std::string why;
    ASSERT_TRUE(wp.start(d, dir, *c, why)) << why;
    const window_image win{wp.picture, wp.w, wp.h};
    const auto red = red_outside_the_frame(win);
    EXPECT_EQ(red[0], 0);
    EXPECT_GT(red[1], 100);

    // The grid lines across the frame: rows mostly light grey between the
    // frame's sides (the middle of each run of such rows), leaving out
    // those under the frame's own lines.
    const auto f = frame_of(win);
    const auto grey = [](const std::array<int, 3>& p) {
      return p[0] == p[1] && p[1] == p[2] && p[0] > 150 && p[0] < 240;
    };
    std::vector<double> grid;
    int start = -1;
    for (int y = static_cast<int>(f.top) + 3; y <= static_cast<int>(f.bottom) - 2; ++y) {
      int n = 0;
      for (int x = static_cast<int>(f.left) + 1; x < static_cast<int>(f.right); ++x) n += grey(win.rgb(x, y));
      const bool line = y < f.bottom - 2 && n > (f.right - f.left) / 2;
      if (line && start < 0) start = y;
      if (!line && start >= 0) grid.push_back(0.5 * (start + y - 1)), start = -1;
    }
    ASSERT_EQ(grid.size(), 5u) << testing::PrintToString(grid);
    const double step = (grid[4] - grid[0]) / 4;
    EXPECT_NEAR(grid[0] - f.top, step, 2.5);
    EXPECT_NEAR(f.bottom - grid[4], step, 2.5);
    // The arms of the highest and the lowest plus: the reddest rows among
    // the first and the last red rows.
    std::vector<int> red_in_row(static_cast<std::size_t>(wp.h));
    for (int y = 0; y < wp.h; ++y)
      for (int x = 0; x < wp.w; ++x) red_in_row[static_cast<std::size_t>(y)] += plot_test::reddish(win.rgb(x, y));
    int top_red = 0, bottom_red = wp.h - 1;
    while (top_red < wp.h && red_in_row[static_cast<std::size_t>(top_red)] == 0) ++top_red;
    while (bottom_red > 0 && red_in_row[static_cast<std::size_t>(bottom_red)] == 0) --bottom_red;
    const int plus = static_cast<int>(10 * wp.h / 540.0);  // a plus's height, pixels
    const auto reddest = [&](int y1, int y2) {
      int best = y1;
      for (int y = y1; y <= y2; ++y)
        if (red_in_row[static_cast<std::size_t>(y)] > red_in_row[static_cast<std::size_t>(best)]) best = y;
      return static_cast<double>(best);
    };
    EXPECT_NEAR(reddest(top_red, top_red + plus), grid[0], 0.1 * step);
    EXPECT_NEAR(reddest(bottom_red - plus, bottom_red), grid[4], 0.1 * step);

    const int status = wp.answer("p\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(exists("RD-003175.ps"));
    const std::string ps = dir + "/RD-003175.ps";
    const auto a = axes_of(ps_texts(ps));
    EXPECT_EQ(a.gains, (std::vector<double>{0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.3}));
    expect_pluses_inside_the_frame(ps);
  }
  XCloseDisplay(d);
}

// A simulated run with a weak button (true gain 0.5) at BPM 1 and a strong
// one (1.6) at BPM 2, under an X display (see tests.cmake): its PostScript
// and GIF copies number gain ticks beyond the lowest and highest gain, show
// every plus whole inside the frame and keep a clear margin on the page.
TEST(DISABLED_EndToEndFarGains, CopiesShowEveryGainOnThePage) {
  PLOT_TEST_REQUIRES_DISPLAY();
  const std::string base = "inputs_1000random_xy_and_timing_offset";
  const std::string ps_dir = e2e::fresh_dir() + "/ps", gif_dir = e2e::fresh_dir() + "/gif";
  std::filesystem::create_directories(ps_dir);
  std::filesystem::create_directories(gif_dir);
  const auto r = e2e::run(e2e::program(), {}, ps_dir, "F\nexp_50.txt\nexp_51.txt\np\n");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string ps = ps_dir + "/" + base + ".ps";
  ASSERT_TRUE(std::filesystem::exists(ps)) << r.output;
  const auto t = ps_texts(ps);
  ps_pixels px(ps);
  const auto f = frame_of(px);
  expect_page_laid_out_clear(ps, t, px, f);
  EXPECT_NE(find_text(t, "Fitted Gains" + base + "."), nullptr);
  // At BPMs 1 and 2, the odd button and the other three, their heights in
  // the ratio of the true gains; the numbered ends lie beyond the lowest
  // and the highest gain.
  const auto a = axes_of(t);
  ASSERT_LT(a.g_lo, a.g_hi);
  const auto gain_at = [&](double y) { return a.g_lo + (y - a.y_lo) / (a.y_hi - a.y_lo) * (a.g_hi - a.g_lo); };
  double lowest = 1e9, highest = -1e9;
  struct bpm_case {
    int bpm;
    double ratio;  // odd button's gain over the others'
  };
  for (const bpm_case b : {bpm_case{1, 0.5}, bpm_case{2, 1.6}}) {
    const auto marks = red_marks_at(px, static_cast<int>(a.x_of(b.bpm) + 0.5));
    ASSERT_EQ(marks.size(), 2u) << b.bpm;
    for (double m : marks) lowest = std::min(lowest, gain_at(m)), highest = std::max(highest, gain_at(m));
    const double odd = b.ratio < 1 ? gain_at(marks[1]) : gain_at(marks[0]);
    const double rest = b.ratio < 1 ? gain_at(marks[0]) : gain_at(marks[1]);
    EXPECT_NEAR(odd / rest, b.ratio, 0.02) << b.bpm;
  }
  EXPECT_LT(a.g_lo, lowest);
  EXPECT_GT(a.g_hi, highest);

  const auto g = e2e::run(e2e::program(), {}, gif_dir, "F\nexp_50.txt\nexp_51.txt\ng\n");
  ASSERT_EQ(g.status, 0) << g.output;
  ASSERT_TRUE(std::filesystem::exists(gif_dir + "/" + base + ".gif")) << g.output;
  expect_gif_page_clean(gif_dir + "/" + base + ".gif");
}
