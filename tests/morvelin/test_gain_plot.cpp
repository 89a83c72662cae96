// The gain plot: what the picture shows (on a PostScript page), and the copy
// dialogue with its file names and titles (under an X display).
#include <gd.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "gain_fit/gain_fit_mod.hpp"
#include "morvelin/gain_plot.hpp"
#include "plot/quick_plot.hpp"
#include "tests/plot/display_util.hpp"
#include "tests/plot/ps_text_util.hpp"
#include "tests/support/run_child.hpp"

using plot_test::find_text;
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
// BPM 80 with one gain above the axis.
std::unique_ptr<columns> ring() {
  auto c = std::make_unique<columns>();
  for (int b = 1; b <= 113; ++b) {
    if (b == 50)
      c->add(b, {0.9, 1.1, 0.95, 1.05});
    else if (b == 80)
      c->add(b, {1.0, 1.21, 1.0, 1.0});
    else
      c->add(b, {1.0, 1.0, 1.0, 1.0});
  }
  return c;
}

// Page points of the gain plot on an 800 x 540 point page: the graph spans
// 32..768 across and 29.7..510.3 down from the top; x 0..120, gain 0.8..1.2.
double px_of_bpm(double b) { return 32 + b / 120 * 736; }
double py_of_gain(double g) { return 510.3 - (g - 0.8) / 0.4 * 480.6; }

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
  // A gain of 1.21 stands above the top axis, drawn where it falls.
  const int x80 = static_cast<int>(px_of_bpm(80) + 0.5);
  EXPECT_GT(px.count(x80 - 4, x80 + 4, static_cast<int>(py_of_gain(1.21)) - 4, static_cast<int>(py_of_gain(1.21)) + 4,
                     plot_test::reddish),
            0);
  // BPMs with all gains 1: a red mark on the 1.0 line.
  const int x30 = static_cast<int>(px_of_bpm(30) + 0.5);
  EXPECT_GT(px.count(x30 - 4, x30 + 4, 266, 274, plot_test::reddish), 0);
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
      morvelin::reset_gain_plot();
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
  // The copy has the window's size and carries the stem twice in its title.
  const auto t = ps_texts(dir + "/RD-003175.ps");
  EXPECT_NE(find_text(t, "Fitted GainsRD-003175.RD-003175."), nullptr);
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
      std::FILE* f = std::fopen((dir + "/" + c.file).c_str(), "rb");
      ASSERT_NE(f, nullptr);
      gdImagePtr im = gdImageCreateFromGif(f);
      std::fclose(f);
      ASSERT_NE(im, nullptr);
      // The window's shape (the pixel count is the device's resolution).
      EXPECT_NEAR(static_cast<double>(gdImageSX(im)) / gdImageSY(im), 800.0 / 540.0, 0.01);
      int red = 0;
      for (int x = 0; x < gdImageSX(im); ++x)
        for (int y = 0; y < gdImageSY(im); ++y) {
          const int p = gdImageGetPixel(im, x, y);
          red += gdImageRed(im, p) > 180 && gdImageGreen(im, p) < 100 && gdImageBlue(im, p) < 100;
        }
      EXPECT_GT(red, 100);
      gdImageDestroy(im);
    }
  }
}

TEST_F(GainPlotDialogue, AnotherWindowThenACopy) {
  PLOT_TEST_NEEDS_DISPLAY();
  // An answer with none of N, P, G draws the picture again in a second
  // window and asks again; the copy then carries the stem three times.
  const auto r = run("RD-003175.dat", "x\np\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(count(r.out, prompt), 2) << r.out;
  EXPECT_NE(r.out.find("THERE HAVE BEEN MORE CALLS TO QP_SAVE_STATE THAN CALLS TO QP_RESTORE_STATE!"),
            std::string::npos)
      << r.out;
  ASSERT_TRUE(exists("RD-003175.ps"));
  EXPECT_NE(find_text(ps_texts(dir + "/RD-003175.ps"), "Fitted GainsRD-003175.RD-003175.RD-003175."), nullptr);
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
