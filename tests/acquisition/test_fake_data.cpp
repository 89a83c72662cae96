// Simulated data input on the fixed simulated-data tree (fixture "sim_tree"):
// the two name prompts, the series of files, what reaches the orbit store
// and the ends of a series.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "acquisition/fake_data.hpp"
#include "gain_fit/gain_fit_mod.hpp"
#include "tests/acquisition/child_capture.hpp"
#include "support/fixed_text.hpp"
#include "tools/fixture_gen/sim_files.hpp"

namespace fs = std::filesystem;
namespace gf = gain_fit;
using namespace acquisition;

namespace {

using acquisition_test::child_result;
using acquisition_test::run_child;

const fs::path sim_files = fs::path(MORVELIN_FIXTURE_DIR) / "sim/inputs_1000random_xy_and_timing_offset";

std::vector<std::string> lines_of(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> v;
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// The values of one data line of a simulated file.
struct sim_values {
  double x, y, b[4], g[4];
};
sim_values parse(const std::string& line) {
  sim_values v{};
  EXPECT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &v.x, &v.y, &v.b[0], &v.b[1],
                        &v.b[2], &v.b[3], &v.g[0], &v.g[1], &v.g[2], &v.g[3]),
            10)
      << line;
  return v;
}

// Every test runs in its own directory, where "fort.67" is written.
class FakeData_SimTree : public ::testing::Test {
 protected:
  fs::path dir;
  std::istringstream input;
  std::streambuf* saved_cin = nullptr;
  void SetUp() override {
    ASSERT_TRUE(fs::is_regular_file(sim_files / "exp_0.txt")) << "the simulated-data fixture tree is missing";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::path(MORVELIN_BINARY_DIR) / "tmp" / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    gf::reset_gain_fit_mod();
    saved_cin = std::cin.rdbuf();
  }
  void TearDown() override { std::cin.rdbuf(saved_cin); }
  // Runs get_fake_data with `answers` on standard input; returns its output.
  std::string run(const std::string& answers) {
    input.str(answers);
    input.clear();
    std::cin.rdbuf(input.rdbuf());
    testing::internal::CaptureStdout();
    get_fake_data();
    return testing::internal::GetCapturedStdout();
  }
  static const gf::bpm_struct& at(int orbit, int b) {
    const gf::orbit_store& s = gf::orbit_data;
    return s(orbit).detector(b);
  }
};

TEST_F(FakeData_SimTree, SeriesOfThreeFiles) {
  const std::string out = run("exp_0.txt\nexp_2.txt\n");
  EXPECT_EQ(out.find(" First fake file name (e.g. exp_0.txt) "), 0u) << out;
  EXPECT_NE(out.find(" Last fake file name (e.g.  exp_120.txt) "), std::string::npos) << out;

  EXPECT_EQ(gf::bpm, 3);
  EXPECT_EQ(gf::norbits, 7);  // the longest file's line count (exp_1.txt)
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(gf::dets(k), k);
    EXPECT_EQ(gf::bpm_names(k), support::ftext("EXP_" + std::to_string(k - 1), 16));
  }
  EXPECT_EQ(gf::dets(4), 0);
  EXPECT_EQ(support::trim_right(gf::in_file_0), "inputs_1000random_xy_and_timing_offset.dat");

  // Orbit 7 of BPM 2 is the last data line of exp_1.txt.
  const auto f1 = lines_of(sim_files / "exp_1.txt");
  const sim_values v = parse(f1.back());
  const auto& d = at(7, 2);
  EXPECT_EQ(d.x, v.x);
  EXPECT_EQ(d.y, v.y);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(d.button(k), v.b[k - 1]);
    EXPECT_EQ(d.true_gain(k), v.g[k - 1]);
  }
  EXPECT_EQ(at(8, 2).button(1), 0.0);
  EXPECT_EQ(at(6, 3).button(1), parse(lines_of(sim_files / "exp_2.txt").back()).b[0]);
  const gf::orbit_store& s = gf::orbit_data;
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(s(i).current, 1.0);
  EXPECT_EQ(s(8).current, 0.0);
  // gain: the true gains of the last line read.
  const sim_values last = parse(lines_of(sim_files / "exp_2.txt").back());
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(gf::gain(k), last.g[k - 1]);

  // Every stored line, and no line holding "x", in the diagnostic file.
  const auto diag = lines_of(dir / "fort.67");
  ASSERT_EQ(diag.size(), 5u + 7u + 6u);
  for (const auto& l : diag) {
    EXPECT_EQ(l.size(), 300u);
    EXPECT_EQ(l.find('x'), std::string::npos);
  }
  EXPECT_EQ(support::trim_right(diag[11]), f1.back());
}

TEST_F(FakeData_SimTree, ShortSeries) {
  // An empty last answer keeps the first name: one file.
  run("exp_0.txt\n\n");
  EXPECT_EQ(gf::bpm, 1);
  EXPECT_EQ(gf::norbits, 5);
  EXPECT_EQ(gf::bpm_names(1), support::ftext("EXP_0", 16));
  EXPECT_EQ(gf::dets(2), 0);

  // "fake.dat" as the last name reads nothing.
  gf::reset_gain_fit_mod();
  run("exp_0.txt\nfake.dat\n");
  EXPECT_EQ(gf::bpm, 0);
  EXPECT_EQ(gf::norbits, 0);
  EXPECT_EQ(gf::dets(1), 0);
  EXPECT_EQ(support::trim_right(gf::in_file_0), "inputs_1000random_xy_and_timing_offset.dat");
  EXPECT_EQ(lines_of(dir / "fort.67").size(), 5u);  // the lines of the first call only
}

TEST_F(FakeData_SimTree, SeriesEndsAtTheFirstMissingFile) {
  // exp_3.txt does not exist; "exp_02.txt" is a name the series never forms.
  for (const char* last : {"exp_5.txt", "exp_02.txt"}) {
    gf::reset_gain_fit_mod();
    const std::string out = run(std::string("exp_0.txt\n") + last + "\n");
    EXPECT_NE(out.find(" No simulated file exp_3.txt in "), std::string::npos) << out;
    EXPECT_NE(out.find(std::string(" The series ends before the last file ") + last), std::string::npos) << out;
    EXPECT_EQ(gf::bpm, 3) << last;
    EXPECT_EQ(gf::norbits, 7) << last;
  }
  // A series that starts at a missing file reads nothing.
  gf::reset_gain_fit_mod();
  const std::string out = run("exp_3.txt\nexp_4.txt\n");
  EXPECT_NE(out.find(" No simulated file exp_3.txt in "), std::string::npos) << out;
  EXPECT_EQ(gf::bpm, 0);
}

TEST_F(FakeData_SimTree, FileDataEndAndLongFiles) {
  // An empty line ends the data of a file: 3 of 5 lines.
  run("exp_4.txt\n\n");
  EXPECT_EQ(gf::norbits, 3);
  EXPECT_NE(at(3, 1).button(1), 0.0);
  EXPECT_EQ(at(4, 1).button(1), 0.0);

  // 1200 lines: all stored, the fit takes 1000.
  gf::reset_gain_fit_mod();
  run("exp_30.txt\n\n");
  EXPECT_EQ(gf::norbits, 1000);
  EXPECT_EQ(at(1200, 1).button(4), parse(lines_of(sim_files / "exp_30.txt").back()).b[3]);

  // 3003 lines: the store's 3000 orbits, and a message.
  gf::reset_gain_fit_mod();
  const std::string out = run("exp_40.txt\n\n");
  EXPECT_NE(out.find(" exp_40.txt: more than 3000 data lines; the lines after line 3000 are not read"),
            std::string::npos)
      << out;
  EXPECT_EQ(gf::norbits, 1000);
  EXPECT_EQ(at(3000, 1).button(2), parse(lines_of(sim_files / "exp_40.txt")[3000]).b[1]);
}

// Files of 1000, 300, 50, 1000 and 7 lines: every BPM keeps all of its
// lines, and the orbit count handed on is the longest file's.
TEST_F(FakeData_SimTree, FilesOfDifferentLengths) {
  run("exp_60.txt\nexp_64.txt\n");
  EXPECT_EQ(gf::bpm, 5);
  EXPECT_EQ(gf::norbits, 1000);
  const int lengths[] = {1000, 300, 50, 1000, 7};
  for (int k = 1; k <= 5; ++k) {
    const int n = lengths[k - 1];
    const auto lines = lines_of(sim_files / ("exp_" + std::to_string(59 + k) + ".txt"));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(n) + 1) << k;  // header and data lines
    const sim_values v = parse(lines.back());
    for (int b = 1; b <= 4; ++b) EXPECT_EQ(at(n, k).button(b), v.b[b - 1]) << k;
    if (n < 1000) {
      EXPECT_EQ(at(n + 1, k).button(1), 0.0) << k;
    }
  }
}

TEST_F(FakeData_SimTree, BadAnswersAndLinesAreFatal) {
  const std::pair<const char*, const char*> cases[] = {
      // a word where b2 stands, on line 4 (behind the header and two data lines)
      {"exp_5.txt\n\n", "line 4: bad value in simulated data line (x, y, four integer button signals, four true "
                        "gains): \"  1.0  2.0  1000  abc  1000  1000  1.0  1.0  1.0  1.0\", file "},
      {"exp.txt\n\n", "Bad first fake file name"},  // no number before the "."
      {"exp_a.txt\n\n", "Bad first fake file name"},
      {"exp_0\n\n", "Bad first fake file name"},  // no "."
      {"", "Bad first fake file name \"EXIT\""},  // end of input
  };
  for (const auto& [answers, message] : cases) {
    input.str(answers);
    input.clear();
    std::cin.rdbuf(input.rdbuf());
    const auto r = run_child([] { get_fake_data(); }, dir / "out");
    EXPECT_FALSE(r.exited_ok()) << answers;
    EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
  }
}

// A last line without line end that the file's end cut inside its last
// number (the true gain g4 "1.062400" read as "1.") is not read, with a
// warning naming the file and the line: the file reads as without that
// line, and the true gains are those of the line before it. The same line
// whole, or a narrower last value with text behind it, is read.
TEST_F(FakeData_SimTree, LastLineWithoutLineEnd) {
  const auto lines = fixture_gen::model_sim_lines(3, {0.8731, 1.0085, 0.8998, 1.0624}, 170);
  std::string head = "         x          y       b1       b2       b3       b4        g1        g2        g3        g4\n";
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) head += fixture_gen::format_sim_line(lines[k]) + "\n";
  const std::string whole = fixture_gen::format_sim_line(lines.back());
  ASSERT_EQ(whole.substr(whole.size() - 9), " 1.062400");
  const struct {
    std::string last;
    bool read;
    double g4;  // gain(4) after the read
  } cases[] = {
      {whole.substr(0, whole.size() - 6), false, 1.0624},
      {whole, true, 1.0624},
      {whole.substr(0, whole.size() - 4) + " comment", true, 1.06},
  };
  int n = 70;
  for (const auto& c : cases) {
    gf::reset_gain_fit_mod();
    const std::string name = "exp_" + std::to_string(n++) + ".txt";
    std::ofstream(sim_files / name, std::ios::trunc) << head << c.last;
    const std::string out = run(name + "\n\n");
    const std::string warning = "Warning: simulated file " + (sim_files / name).string() +
                                ", line 4: file ends inside this data line, which is not read: \"" + c.last + "\"\n";
    EXPECT_EQ(out.find(warning) != std::string::npos, !c.read) << out;
    EXPECT_EQ(gf::norbits, c.read ? 3 : 2) << c.last;
    EXPECT_EQ(at(3, 1).button(1), c.read ? static_cast<double>(lines.back().button[0]) : 0.0) << c.last;
    EXPECT_DOUBLE_EQ(gf::gain(1), 0.8731) << c.last;
    EXPECT_DOUBLE_EQ(gf::gain(4), c.g4) << c.last;
  }
}

// A value that is no measurement ends the read with its line named: a
// position or true gain that is not finite or beyond 1e14 in magnitude, a
// button that is not an integer. The file is read as the last of a series.
TEST_F(FakeData_SimTree, ValuesThatAreNoMeasurementAreFatal) {
  const std::string good = "   0.5   -0.25   1000   1100   1200   1300   1.0   0.9   1.1   1.05";
  const struct {
    std::string line;  // the third data line of the file, its line 4
    const char* message;
  } cases[] = {
      {"   NaN   -0.25   1000   1100   1200   1300   1.0   0.9   1.1   1.05", "a position is not a finite number"},
      {"   0.5   -inf   1000   1100   1200   1300   1.0   0.9   1.1   1.05", "a position is not a finite number"},
      {"   0.5   -0.25   1000   1100   1200   1300   1.0   0.9   nan   1.05", "a true gain is not a finite number"},
      {"   0.5   -0.25   1000   1100   1200   1300   1.0   0.9   1.1   NaN", "a true gain is not a finite number"},
      {"   0.5   -0.25   1000   1100   1200   1300   1.2e14   0.9   1.1   1.05",
       "a true gain is larger than 1e14 in magnitude"},
      {"   0.5   -1.5e14   1000   1100   1200   1300   1.0   0.9   1.1   1.05",
       "a position is larger than 1e14 in magnitude"},
      {"   0.5   -0.25   1000   NaN   1200   1300   1.0   0.9   1.1   1.05", "bad value in simulated data line"},
      {"   0.5   -0.25   1000   1100   1e308   1300   1.0   0.9   1.1   1.05", "bad value in simulated data line"},
  };
  int n = 80;
  for (const auto& c : cases) {
    const std::string name = "exp_" + std::to_string(n++) + ".txt";
    std::ofstream(sim_files / name) << "  x  y  b1  b2  b3  b4  g1  g2  g3  g4\n" << good << "\n" << good << "\n"
                                    << c.line << "\n" << good << "\n";
    input.str(name + "\n\n");
    input.clear();
    std::cin.rdbuf(input.rdbuf());
    const auto r = run_child([] { get_fake_data(); }, dir / "out");
    EXPECT_FALSE(r.exited_ok()) << c.line;
    EXPECT_NE(r.out.find("line 4: " + std::string(c.message)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(": \"" + c.line + "\", file " + (sim_files / name).string() + "\n"), std::string::npos)
        << r.out;
  }
}

}  // namespace
