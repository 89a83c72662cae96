// The gain plot: what the picture shows (on PostScript and GIF pages), and
// the copy dialogue with its file names and titles and the window while it
// waits (under an X display).
#include <gd.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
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

// Page points of the gain plot on an 800 x 540 point page: the graph spans
// 32..768 across and 29.7..510.3 down from the top; x 0..120, gain 0.8..1.2.
double px_of_bpm(double b) { return 32 + b / 120 * 736; }
double py_of_gain(double g) { return 510.3 - (g - 0.8) / 0.4 * 480.6; }

// Every mark of an 800 x 540 point PostScript page lies on the page.
void expect_everything_on_the_page(const std::string& ps) {
  const auto b = plot_test::ps_ink_box(ps, 800, 540);
  ASSERT_TRUE(b.found) << ps;
  EXPECT_GE(b.x1, 0) << ps;
  EXPECT_GE(b.y1, 0) << ps;
  EXPECT_LE(b.x2, 800) << ps;
  EXPECT_LE(b.y2, 540) << ps;
}

// The y label "gain" reads upward, centred on the graph's height, with its
// baseline between the page's left edge and the widest gain number.
void expect_y_label_left_of_the_numbers(const std::vector<plot_test::ps_text>& t) {
  const auto* label = find_text(t, "gain");
  ASSERT_NE(label, nullptr);
  EXPECT_NEAR(label->x1, label->x0, 1.0);
  EXPECT_LT(label->y_end, label->y - 15);  // upward, about as long as the word
  EXPECT_NEAR(0.5 * (label->y + label->y_end), 0.5 * (29.7 + 510.3), 2.0);
  double numbers_left = 800;
  for (const auto& r : t)
    if (r.x1 < 32 && r.y_end == r.y && !r.text.empty() && r.text != "0") numbers_left = std::min(numbers_left, r.x0);
  EXPECT_GT(label->x0, 0);
  EXPECT_LT(label->x0, numbers_left);
}

class GainPageTest : public plot_test::plot_page_test {};

TEST_F(GainPageTest, RingOfBpmsOnAPostScriptPage) {
  const auto c = ring();
  open_ps("gains.ps", 800 / 72.0, 540 / 72.0);
  morvelin::draw_gain_page(c->bpm_max, c->bpm_min, c->gain, c->mat, c->j, "Fitted GainsRD-003175.");
  plot::qp_close_page();

  const auto t = ps_texts(path("gains.ps"));
  // BPM numbers under the bottom axis, gains left of the left axis, each
  // standing off its axis (the "0" under the corner and the "0.8" beside it
  // are two texts).
  for (const char* s : {"0", "20", "40", "60", "80", "100", "120"})
    EXPECT_NE(find_text(t, s, [](const auto& r) { return r.y > py_of_gain(0.8) + 8; }), nullptr) << s;
  for (const char* s : {"0.8", "0.9", "1.0", "1.1", "1.2"})
    EXPECT_NE(find_text(t, s, [](const auto& r) { return r.x1 < px_of_bpm(0) - 2; }), nullptr) << s;
  for (const char* s : {"BPM", "Fitted GainsRD-003175."}) EXPECT_NE(find_text(t, s), nullptr) << s;
  EXPECT_EQ(find_text(t, "140"), nullptr);

  ps_pixels px(path("gains.ps"));
  ASSERT_EQ(px.width(), 800);
  ASSERT_EQ(px.height(), 540);
  const int x50 = static_cast<int>(px_of_bpm(50) + 0.5);
  // Red pluses at the highest and lowest gain of BPM 50, a black line
  // between them through the other two.
  EXPECT_GT(px.count(x50 - 4, x50 + 4, static_cast<int>(py_of_gain(1.1)) - 4, static_cast<int>(py_of_gain(1.1)) + 4,
                     plot_test::reddish),
            0);
  EXPECT_GT(px.count(x50 - 4, x50 + 4, static_cast<int>(py_of_gain(0.9)) - 4, static_cast<int>(py_of_gain(0.9)) + 4,
                     plot_test::reddish),
            0);
  EXPECT_GT(px.count(x50 - 1, x50 + 1, static_cast<int>(py_of_gain(1.08)), static_cast<int>(py_of_gain(0.92)),
                     plot_test::dark),
            150);
  // Each plus is about 10 points across, as the 10-point symbol height asks:
  // its arm reaches 4 points either side of the centre, and not 7.
  const int y09 = static_cast<int>(py_of_gain(0.9) + 0.5);
  EXPECT_GT(px.count(x50 - 5, x50 - 4, y09 - 1, y09 + 1, plot_test::reddish), 0);
  EXPECT_GT(px.count(x50 + 4, x50 + 5, y09 - 1, y09 + 1, plot_test::reddish), 0);
  EXPECT_EQ(px.count(x50 - 9, x50 - 7, y09 - 2, y09 + 2, plot_test::reddish), 0);
  EXPECT_EQ(px.count(x50 + 7, x50 + 9, y09 - 2, y09 + 2, plot_test::reddish), 0);
  // Nothing drawn at BPM 50 beyond its gains.
  EXPECT_EQ(px.count(x50 - 1, x50 + 1, static_cast<int>(py_of_gain(1.18)), static_cast<int>(py_of_gain(1.14)),
                     plot_test::dark),
            0);
  // A gain of 1.19 just under the top axis, which stays at 1.2.
  const int x80 = static_cast<int>(px_of_bpm(80) + 0.5);
  EXPECT_GT(px.count(x80 - 4, x80 + 4, static_cast<int>(py_of_gain(1.19)) - 4, static_cast<int>(py_of_gain(1.19)) + 4,
                     plot_test::reddish),
            0);
  // BPMs with all gains 1: a red mark on the 1.0 line.
  const int x30 = static_cast<int>(px_of_bpm(30) + 0.5);
  EXPECT_GT(px.count(x30 - 4, x30 + 4, 266, 274, plot_test::reddish), 0);

  expect_everything_on_the_page(path("gains.ps"));
  expect_y_label_left_of_the_numbers(t);
}

TEST_F(GainPageTest, NoColumnsDrawsAxesAndTitleOnly) {
  columns c;
  c.bpm_max = 113;
  c.bpm_min = 1;
  open_ps("empty.ps", 800 / 72.0, 540 / 72.0);
  morvelin::draw_gain_page(c.bpm_max, c.bpm_min, c.gain, c.mat, 0, "Fitted Gains");
  plot::qp_close_page();
  EXPECT_NE(find_text(ps_texts(path("empty.ps")), "Fitted Gains"), nullptr);
  ps_pixels px(path("empty.ps"));
  EXPECT_EQ(px.count(0, 799, 0, 539, plot_test::reddish), 0);
}

TEST_F(GainPageTest, OneBpmSitsInTheMiddleOfItsOwnAxis) {
  columns c;
  c.add(7, {0.95, 1.05, 1.0, 1.0});
  open_ps("one.ps", 800 / 72.0, 540 / 72.0);
  morvelin::draw_gain_page(c.bpm_max, c.bpm_min, c.gain, c.mat, c.j, "Fitted Gains");
  EXPECT_LT(plot::qp_com->plot.x.min, 7);
  EXPECT_GT(plot::qp_com->plot.x.max, 7);
  plot::qp_close_page();
  ps_pixels px(path("one.ps"));
  EXPECT_GT(px.count(396, 404, static_cast<int>(py_of_gain(1.05)) - 4, static_cast<int>(py_of_gain(1.05)) + 4,
                     plot_test::reddish),
            0);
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

// The gain scale as the page shows it: points per unit of gain between the
// lowest and the highest number left of the axis (0 when there are none).
double page_points_per_gain(const std::vector<plot_test::ps_text>& t) {
  double v_lo = 1e9, v_hi = -1e9, y_lo = 0, y_hi = 0;
  for (const auto& r : t) {
    if (r.x1 >= 32 || r.y_end != r.y || r.text.empty() || r.text.find_first_not_of("0123456789.") != std::string::npos)
      continue;
    const double v = std::stod(r.text);
    if (v < v_lo) v_lo = v, y_lo = r.y;
    if (v > v_hi) v_hi = v, y_hi = r.y;
  }
  return v_lo < v_hi ? (y_lo - y_hi) / (v_hi - v_lo) : 0.0;
}

TEST_F(GainPageTest, GainsFarFromOneAreDrawnInsideTheFrame) {
  const auto c = ring_with_bad_buttons();
  open_ps("bad.ps", 800 / 72.0, 540 / 72.0);
  morvelin::draw_gain_page(c->bpm_max, c->bpm_min, c->gain, c->mat, c->j, "Fitted GainsRD-003175.");
  plot::qp_close_page();
  expect_everything_on_the_page(path("bad.ps"));

  const auto t = ps_texts(path("bad.ps"));
  expect_y_label_left_of_the_numbers(t);
  const double points_per_gain = page_points_per_gain(t);
  ASSERT_GT(points_per_gain, 0);
  // The axis is widened well beyond 0.8..1.2: more than a gain of 1 to the
  // frame's 480.6 points.
  EXPECT_LT(points_per_gain, 480.6 / 1.0);

  ps_pixels px(path("bad.ps"));
  const auto ones = red_marks_at(px, static_cast<int>(px_of_bpm(60) + 0.5));
  ASSERT_EQ(ones.size(), 1u);
  struct mark_case {
    int bpm;
    double gain;
  };
  for (const mark_case m : {mark_case{30, 0.5}, mark_case{90, 1.6}}) {
    const auto marks = red_marks_at(px, static_cast<int>(px_of_bpm(m.bpm) + 0.5));
    ASSERT_EQ(marks.size(), 2u) << m.bpm;
    const double expected = ones[0] - (m.gain - 1.0) * points_per_gain;
    const double found = m.gain < 1 ? marks[1] : marks[0];
    EXPECT_NEAR(found, expected, 1.5) << m.gain;
    EXPECT_GE(found, 29.7 - 1) << m.gain;
    EXPECT_LE(found, 510.3 + 1) << m.gain;
  }
}

// A GIF copy: nothing reaches the page's edges (its outermost rows and
// columns are the page's own white), the empty page is exact white, the
// darkest colour exact black, and red is exact red.
void expect_gif_page_clean(const std::string& file) {
  gif_image g(file);
  ASSERT_NE(g.im, nullptr) << file;
  const std::array<int, 3> white{255, 255, 255}, black{0, 0, 0}, red{255, 0, 0};
  int edge_not_white = 0;
  for (int x = 0; x < g.w(); ++x) edge_not_white += (g.rgb(x, 0) != white) + (g.rgb(x, g.h() - 1) != white);
  for (int y = 0; y < g.h(); ++y) edge_not_white += (g.rgb(0, y) != white) + (g.rgb(g.w() - 1, y) != white);
  EXPECT_EQ(edge_not_white, 0) << file;
  int n_white = 0, n_black = 0, n_red = 0;
  std::array<int, 3> darkest = white;
  for (int x = 0; x < g.w(); ++x)
    for (int y = 0; y < g.h(); ++y) {
      const auto p = g.rgb(x, y);
      n_white += p == white;
      n_black += p == black;
      n_red += p == red;
      if (p[0] + p[1] + p[2] < darkest[0] + darkest[1] + darkest[2]) darkest = p;
    }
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
  // Inside the frame, away from lines and marks: exact white.
  gif_image g(path("bad.gif"));
  ASSERT_NE(g.im, nullptr);
  const double s = g.w() / 800.0;  // pixels per point
  int blank_not_white = 0;
  for (int x = static_cast<int>(s * px_of_bpm(4)); x < static_cast<int>(s * px_of_bpm(16)); ++x)
    for (int y = static_cast<int>(s * 300); y < static_cast<int>(s * 330); ++y)
      blank_not_white += g.rgb(x, y) != std::array<int, 3>{255, 255, 255};
  EXPECT_EQ(blank_not_white, 0);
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
  // input and `in_file` as the current input name.
  test_support::child_result run(const std::string& in_file, const std::string& answers) {
    std::ofstream(dir + "/answers") << answers;
    return test_support::run_child([&] {
      if (chdir(dir.c_str()) != 0 || !std::freopen("answers", "r", stdin)) _exit(97);
      std::cin.clear();
      gain_fit::in_file_0 = in_file;
      gain_fit::in_file_0.resize(100, ' ');
      const auto c = ring();
      morvelin::plot_gains(c->bpm_max, c->bpm_min, c->gain, c->mat, c->j);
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

}  // namespace window_test

TEST_F(GainPlotDialogue, WindowKeepsItsPictureWhileTheCopyQuestionWaits) {
  PLOT_TEST_REQUIRES_DISPLAY();
  using namespace window_test;
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const auto before = top_level_windows(d);

  // The gain plot in a child process whose standard input is a pipe that
  // this test answers only at the end.
  int answer_pipe[2];
  ASSERT_EQ(pipe(answer_pipe), 0);
  const std::string out_file = dir + "/stdout";
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(answer_pipe[0], 0);
    close(answer_pipe[0]);
    close(answer_pipe[1]);
    if (!std::freopen(out_file.c_str(), "w", stdout) || chdir(dir.c_str()) != 0) _exit(97);
    gain_fit::in_file_0 = "RD-003175.dat";
    gain_fit::in_file_0.resize(100, ' ');
    const auto c = ring();
    morvelin::plot_gains(c->bpm_max, c->bpm_min, c->gain, c->mat, c->j);
    std::cout << "<returned>" << std::endl;
    _exit(0);
  }
  close(answer_pipe[0]);
  const auto answer_and_wait = [&](const char* answer) {
    if (answer_pipe[1] >= 0) {
      [[maybe_unused]] const auto n = write(answer_pipe[1], answer, std::strlen(answer));
      close(answer_pipe[1]);
      answer_pipe[1] = -1;
    }
    int status = -1;
    if (!eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    return status;
  };

  // The plot window appears and the question is asked.
  Window plot_window = 0;
  ASSERT_TRUE(eventually([&] {
    for (Window w : top_level_windows(d))
      if (std::find(before.begin(), before.end(), w) == before.end()) plot_window = w;
    return plot_window != 0 && count(plot_test::slurp_file(out_file), prompt) == 1;
  })) << "no plot window or no question";
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(d, plot_window, &a));
  const int w = a.width, h = a.height;
  pixels picture;
  ASSERT_TRUE(eventually([&] {
    const auto p = grab(d, plot_window, w, h);
    const bool settled = !p.empty() && p == picture && count_red(p) > 100;
    picture = p;
    return settled;
  })) << "the window shows no plot";

  // Another window over it, wholly: the plot is gone from the screen.
  XSetWindowAttributes cover_attr;
  cover_attr.override_redirect = True;
  cover_attr.background_pixel = BlackPixel(d, DefaultScreen(d));
  const Window cover = XCreateWindow(d, DefaultRootWindow(d), a.x, a.y, static_cast<unsigned>(w),
                                     static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel, &cover_attr);
  XMapRaised(d, cover);
  XSync(d, False);
  EXPECT_TRUE(eventually([&] { return count_red(grab(d, plot_window, w, h)) == 0; }, 5))
      << "the covering window did not hide the plot";
  // Uncovered: the same picture as before, pixel for pixel.
  XDestroyWindow(d, cover);
  XSync(d, False);
  EXPECT_TRUE(eventually([&] { return grab(d, plot_window, w, h) == picture; }, 10))
      << "the window lost what was covered";

  // The answer is read as before: one question, no copy.
  const int status = answer_and_wait("n\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string out = plot_test::slurp_file(out_file);
  EXPECT_EQ(count(out, prompt), 1) << out;
  EXPECT_NE(out.find(prompt + "<returned>"), std::string::npos) << out;
  EXPECT_FALSE(exists("RD-003175.ps"));
  XCloseDisplay(d);
}

// A simulated run with a weak button (true gain 0.5) at BPM 1 and a strong
// one (1.6) at BPM 2, under an X display (see tests.cmake): its PostScript
// and GIF copies show every gain inside the frame, everything on the page.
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
  expect_everything_on_the_page(ps);
  const auto t = ps_texts(ps);
  expect_y_label_left_of_the_numbers(t);
  EXPECT_NE(find_text(t, "Fitted Gains" + base + "."), nullptr);
  // BPMs 1 and 2 stand at the ends of the BPM axis (32 and 768 points): at
  // each, the odd button and the other three, inside the frame, their
  // heights in the ratio of the true gains.
  const double ppg = page_points_per_gain(t);
  ASSERT_GT(ppg, 0);
  ps_pixels px(ps);
  struct bpm_case {
    int x;
    double ratio;  // odd button's gain over the others'
  };
  for (const bpm_case b : {bpm_case{32, 0.5}, bpm_case{768, 1.6}}) {
    const auto marks = red_marks_at(px, b.x);
    ASSERT_EQ(marks.size(), 2u) << b.x;
    for (double m : marks) {
      EXPECT_GE(m, 29.7 - 1) << b.x;
      EXPECT_LE(m, 510.3 + 1) << b.x;
    }
    // Gains from the page: the lowest number's value at its baseline.
    double v_lo = 1e9, y_lo = 0;
    for (const auto& n : t)
      if (n.x1 < 32 && n.y_end == n.y && !n.text.empty() &&
          n.text.find_first_not_of("0123456789.") == std::string::npos && std::stod(n.text) < v_lo)
        v_lo = std::stod(n.text), y_lo = n.y;
    // A number is centred on its tick: its baseline lies half its 12 point
    // text height under it.
    const double y_tick_lo = y_lo - 6;
    const auto gain_at = [&](double y) { return v_lo + (y_tick_lo - y) / ppg; };
    const double odd = b.ratio < 1 ? gain_at(marks[1]) : gain_at(marks[0]);
    const double rest = b.ratio < 1 ? gain_at(marks[0]) : gain_at(marks[1]);
    EXPECT_NEAR(odd / rest, b.ratio, 0.02) << b.x;
  }

  const auto g = e2e::run(e2e::program(), {}, gif_dir, "F\nexp_50.txt\nexp_51.txt\ng\n");
  ASSERT_EQ(g.status, 0) << g.output;
  ASSERT_TRUE(std::filesystem::exists(gif_dir + "/" + base + ".gif")) << g.output;
  expect_gif_page_clean(gif_dir + "/" + base + ".gif");
}
