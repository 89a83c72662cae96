// Whole runs where an input file is a FIFO (whose open would wait for a
// writer) or leads to /dev/zero (bytes without end): the run names the file
// and ends, with no hang and no crash. And whole runs on shipped text files
// that the file's end has cut inside their last number.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e_util.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path sample_online = fs::path(MORVELIN_SOURCE_DIR) / "sample-data" / "online";

enum class kind { fifo, zero };

// Puts a FIFO or a link to /dev/zero at `p`.
void make_non_regular(const fs::path& p, kind k) {
  fs::remove(p);
  if (k == kind::fifo)
    ASSERT_EQ(mkfifo(p.c_str(), 0600), 0) << p;
  else
    fs::create_symlink("/dev/zero", p);
}

// A copy of the shipped online tree (links to its files) under `root`.
void link_online_tree(const fs::path& root) {
  for (const auto& e : fs::recursive_directory_iterator(sample_online)) {
    const fs::path to = root / fs::relative(e.path(), sample_online);
    if (e.is_directory())
      fs::create_directories(to);
    else
      fs::create_symlink(e.path(), to);
  }
}

// The program under a hang guard: `timeout` ends a run that waits or reads
// for ever (status 124, or 137 when it must kill), which no test accepts.
e2e::result guarded_run(const std::string& wd, const std::string& answers, const std::string& online = "") {
  return e2e::run("/usr/bin/timeout", {"-k", "5", "60", e2e::program()}, wd, answers, online);
}

}  // namespace

// Turn-by-turn runs (positions of the first turn by the nonlinear
// reconstruction, so that its tables and calibration files are read too) on
// the shipped files, one input at a time replaced by a FIFO and by a link to
// /dev/zero.
struct turn_by_turn_input {
  const char* name;
  std::string relative;  // in the online tree
  std::string answers;
  const char* reason = "";  // the system's reason, where the reader gives it
};

void PrintTo(const turn_by_turn_input& c, std::ostream* os) { *os << c.name; }

class NonRegularTurnByTurnInput : public testing::TestWithParam<turn_by_turn_input> {};

TEST_P(NonRegularTurnByTurnInput, IsNamedAndTheRunEnds) {
  const turn_by_turn_input& c = GetParam();
  const std::string dir = e2e::fresh_dir();
  for (const kind k : {kind::fifo, kind::zero}) {
    const std::string what = std::string(c.name) + (k == kind::fifo ? " as a FIFO" : " on /dev/zero");
    const fs::path case_dir = fs::path(dir) / (k == kind::fifo ? "fifo" : "zero");
    const fs::path online = case_dir / "online";
    link_online_tree(online);
    make_non_regular(online / c.relative, k);
    fs::create_directories(case_dir / "run");
    const auto r = guarded_run((case_dir / "run").string(), c.answers, online.string());
    // 1: the fatal exit or the failed raw read; 2: a fatal input error.
    EXPECT_TRUE(r.status == 1 || r.status == 2) << what << ": status " << r.status << "\n" << r.output;
    EXPECT_NE(r.output.find((online / c.relative).string()), std::string::npos)
        << what << ": the file is not named\n" << r.output;
    EXPECT_NE(r.output.find(c.reason), std::string::npos) << what << ": no reason given\n" << r.output;
    EXPECT_EQ(r.output.find("AddressSanitizer"), std::string::npos) << what << "\n" << r.output;
  }
}

// Positions of the first turn, correction 3, bunch 1, no pedestal bunch,
// every turn, no further file, BPM 1; file 3175, or 0 (the latest, from the
// number file).
const std::string with_positions = "T\n1\n3175\n3\n1\n0\n\nn\n1\n";
INSTANTIATE_TEST_SUITE_P(
    Inputs, NonRegularTurnByTurnInput,
    testing::Values(
        turn_by_turn_input{"raw_file", "instr/data/tbpmII/raw/03/RD-003175.dat", with_positions},
        turn_by_turn_input{"number_file", "instr/data/tbpmII/raw/file.idx", "T\n1\n0\n3\n1\n0\n\nn\n1\n",
                           "      Not a regular file\n"},
        turn_by_turn_input{"button_coefficients", "machine_data/meas/orbit/nonlin_bpm/button_coefficients.dat",
                           with_positions},
        turn_by_turn_input{"lookup_table", "machine_data/meas/orbit/nonlin_bpm/bpm_arc_xyp.txt", with_positions},
        turn_by_turn_input{"offsets", "machine_data/meas/orbit/offset.bpm", with_positions},
        turn_by_turn_input{"bad_buttons", "machine_data/meas/orbit/bad_bpm_buttons.dat", with_positions}),
    [](const testing::TestParamInfo<turn_by_turn_input>& i) { return std::string(i.param.name); });

// A command file typed at the stored-orbit prompt is refused and asked for
// again, as a missing one is; the end of the answers then ends the run.
TEST(NonRegularInputs, CommandFile) {
  const std::string dir = e2e::fresh_dir();
  const fs::path fifo = fs::path(dir) / "cmd.fifo";
  make_non_regular(fifo, kind::fifo);
  const fs::path link = fs::path(dir) / "cmd.zero";
  make_non_regular(link, kind::zero);
  int n = 0;
  for (const fs::path& name : {fifo, fs::path("/dev/zero"), link}) {
    const fs::path wd = fs::path(dir) / ("run" + std::to_string(++n));  // each run makes its own output directory
    fs::create_directories(wd);
    const auto r = guarded_run(wd.string(), "O\n" + name.string() + "\n");
    EXPECT_EQ(r.status, 2) << name << "\n" << r.output;
    EXPECT_NE(r.output.find(" ERROR: CANNOT OPEN FILE: \n\n" + name.string() + "\n"), std::string::npos)
        << name << "\n" << r.output;
    EXPECT_NE(r.output.find("Fatal input error: "), std::string::npos) << name << "\n" << r.output;
  }
}

// Files the file's end has cut inside their last number: the cut line is
// not read, with a warning naming the file and the line.

namespace {

std::string slurp_text(const fs::path& p) { return e2e::slurp(p); }

// A whole run under the hang guard without an X display: it ends after its
// tables, and no window opens.
e2e::result run_without_window(const std::string& wd, const std::string& answers, const std::string& online = "") {
  return e2e::run("/usr/bin/env", {"-u", "DISPLAY", "/usr/bin/timeout", "-k", "5", "120", e2e::program()}, wd,
                  answers, online);
}

// The row of BPM `bpm` in an error table.
std::string err_row(const fs::path& table, int bpm) {
  char head[16];
  std::snprintf(head, sizeof head, "%7d ", bpm);
  for (const auto& l : e2e::lines_of(e2e::slurp(table)))
    if (l.rfind(head, 0) == 0) return l;
  return "";
}

}  // namespace

// The shipped first-generation file cut 6 bytes short (its last b4 "2.0960"
// read as "2"): BPM 7 is fitted as from the file without its last line.
TEST(CutLastLine, FirstGenerationFile) {
  const fs::path shipped = fs::path(MORVELIN_SOURCE_DIR) / "sample-data/archive/tbpm/05/tbpm_05_001.dat";
  const fs::path archive = fs::path(MORVELIN_FIXTURE_DIR) / "archive/tbpm/09";
  fs::create_directories(archive);
  const std::string text = slurp_text(shipped);
  ASSERT_EQ(text.substr(text.size() - 7), "2.0960\n");
  const std::string cut = text.substr(0, text.size() - 6);
  const std::string without_last = text.substr(0, text.rfind('\n', text.size() - 2) + 1);
  std::ofstream(archive / "tbpm_09_001.dat", std::ios::trunc) << cut;
  std::ofstream(archive / "tbpm_09_002.dat", std::ios::trunc) << without_last;
  const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));

  const std::string dir = e2e::fresh_dir();
  std::string rows[2];
  for (int k = 0; k < 2; ++k) {
    const std::string name = k == 0 ? "tbpm_09_001.dat" : "tbpm_09_002.dat";
    const fs::path wd = fs::path(dir) / name;
    fs::create_directories(wd);
    const auto r = run_without_window(wd.string(), "T\n0\n" + name + "\nn\n7\n", sample_online.string());
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string warning = "Warning: turn-by-turn file " + (archive / name).string() + ", line " +
                                std::to_string(lines) + ": file ends inside this data line, which is not read: \"" +
                                cut.substr(cut.rfind('\n') + 1) + "\"\n";
    EXPECT_EQ(r.output.find(warning) != std::string::npos, k == 0) << r.output;
    rows[k] = err_row(e2e::output_dir(wd.string()) / (name + "_err"), 7);
  }
  ASSERT_FALSE(rows[1].empty());
  EXPECT_EQ(rows[0], rows[1]);
}

// The shipped simulated file exp_9.txt cut 7 bytes short (its last true
// gain "1.062400" read as "1."): the truth printed is the clean file's,
// g_k / g_1 of its lines, and the file gives 999 orbits.
TEST(DISABLED_EndToEndFake, CutLastLine) {
  const fs::path shipped =
      fs::path(MORVELIN_SOURCE_DIR) / "sample-data/sim/inputs_1000random_xy_and_timing_offset/exp_9.txt";
  const fs::path sim = fs::path(MORVELIN_FIXTURE_DIR) / "sim/inputs_1000random_xy_and_timing_offset";
  const std::string text = slurp_text(shipped);
  std::ofstream(sim / "exp_75.txt", std::ios::trunc) << text.substr(0, text.size() - 7);
  const auto lines = e2e::lines_of(text);
  ASSERT_EQ(lines.size(), 1001u);
  double g[4];
  const std::string& before = lines[999];  // the clean file's line before the cut one
  ASSERT_EQ(std::sscanf(before.c_str(), "%*f %*f %*f %*f %*f %*f %lf %lf %lf %lf", &g[0], &g[1], &g[2], &g[3]), 4);
  std::string truth = " truth = ";
  for (int k = 0; k < 4; ++k) {
    char v[16];
    std::snprintf(v, sizeof v, "%12.4E", g[k] / g[0]);
    truth += v;
  }
  ASSERT_EQ(truth, " truth =   1.0000E+00  1.1551E+00  1.0306E+00  1.2168E+00");  // as README shows

  const std::string dir = e2e::fresh_dir();
  const auto r = run_without_window(dir, "F\nexp_75.txt\n\n");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Warning: simulated file " + (sim / "exp_75.txt").string() +
                          ", line 1001: file ends inside this data line, which is not read: \"" +
                          lines[1000].substr(0, lines[1000].size() - 6) + "\"\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find(truth + "\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\n       999  orbits for BPM           1\n"), std::string::npos) << r.output;
}
