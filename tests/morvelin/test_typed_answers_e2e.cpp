// Whole runs with answers as terminals and files deliver them: CR LF line
// ends run exactly like LF (table for table) on the turn-by-turn and the
// simulated-data paths, and an answer ends at a NUL byte, so the tables
// named after a typed name stay apart.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "e2e_util.hpp"
#include "tools/fixture_gen/sim_files.hpp"

namespace fs = std::filesystem;
using e2e::slurp;

namespace {

std::string with_crlf(const std::string& lf) {
  std::string s;
  for (char c : lf) s += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return s;
}

// Every table of the run's output directory, by name.
std::map<std::string, std::string> tables(const std::string& workdir) {
  std::map<std::string, std::string> t;
  for (const auto& e : fs::directory_iterator(e2e::output_dir(workdir))) t[e.path().filename().string()] = slurp(e.path());
  return t;
}

// The same answers with LF and with CR LF line ends, each run in its own
// working directory under `dir`: both succeed and write the same tables.
void expect_crlf_runs_as_lf(const std::string& dir, const std::string& answers, const std::string& online) {
  std::map<std::string, std::string> got[2];
  for (int k = 0; k < 2; ++k) {
    const std::string wd = dir + (k == 0 ? "/lf" : "/crlf");
    fs::create_directories(wd);
    const auto r = e2e::run(e2e::program(), {}, wd, k == 0 ? answers : with_crlf(answers), online);
    ASSERT_EQ(r.status, 0) << r.output;
    got[k] = tables(wd);
  }
  EXPECT_FALSE(got[0].empty());
  EXPECT_EQ(got[1], got[0]);
}

}  // namespace

// Turn-by-turn path on the shipped sample raw files: file 3175, correction
// 3, bunch 1, every turn, BPM 1.
TEST(EndToEndTypedAnswers, CrLfAnswersOnTheTurnByTurnPath) {
  const std::string dir = e2e::fresh_dir();
  expect_crlf_runs_as_lf(dir, "T\n0\n3175\n3\n1\n0\n\nn\n1\n", std::string(MORVELIN_SOURCE_DIR) + "/sample-data/online");
}

// Simulated data (the fixture simulation tree of the build): files 20 to 22
// with either line end, no more.
TEST(DISABLED_EndToEndFake, CrLfAnswersOnTheSimulatedDataPath) {
  const std::string sim = std::string(MORVELIN_FIXTURE_DIR) + "/sim/" + fixture_gen::sim_subdir + "/exp_24.txt";
  if (!fs::exists(sim)) GTEST_SKIP() << "simulation fixture tree missing: " << sim;
  const std::string dir = e2e::fresh_dir();
  expect_crlf_runs_as_lf(dir, "F\nexp_20.txt\nexp_22.txt\n", "");
  // Three simulated BPMs: the error table's three header lines and one row each.
  const auto err = e2e::lines_of(slurp(e2e::output_dir(dir + "/crlf") / "inputs_1000random_xy_and_timing_offset.dat_err"));
  EXPECT_EQ(err.size(), 3u + 3u);
}

// Stored orbits: a command file name typed with a NUL byte and more text
// behind it is the name before the NUL, for the program as for the file
// system: the summary tables "_out" and "_err" named after it stay two.
TEST(DISABLED_EndToEndStoredOrbit, NulByteEndsTheTypedCommandFileName) {
  const std::string wd = e2e::fresh_dir();
  const std::string name = std::string(MORVELIN_FIXTURE_DIR) + "/orbits/sorvik_1.input";
  // Index 1 of the parameter block; -1 answers a BPM question, if one is asked.
  const auto r = e2e::run(e2e::program(), {}, wd, "O\n" + name + std::string("\0_err\n", 6) + "1\n-1\n");
  ASSERT_EQ(r.status, 0) << r.output;
  std::set<std::string> files;
  for (const auto& e : fs::directory_iterator(e2e::output_dir(wd))) files.insert(e.path().filename().string());
  EXPECT_EQ(files.count("sorvik_1.input_out"), 1u) << r.output;
  EXPECT_EQ(files.count("sorvik_1.input_err"), 1u);
  EXPECT_EQ(files.count("sorvik_1.input"), 0u);
  const fs::path out = e2e::output_dir(wd);
  EXPECT_NE(slurp(out / "sorvik_1.input_out"), slurp(out / "sorvik_1.input_err"));
}
