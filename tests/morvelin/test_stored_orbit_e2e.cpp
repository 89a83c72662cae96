// Whole runs on stored orbits (answer O) of the built program. The stored
// orbit files lie in the fixed tree of the build (fixture "orbit_tree"); the
// runs here read small sets of their own there, orbits 777001..777020 and
// 777101..777120 (subdirectory 77, which no other test uses), in which only
// BPMs 12, 34, 47 and 60 have a signal; in the first set button 2 of BPM 34
// has none. After the index in the command file's detector list the run
// asks " which bpm ? (-1 for all)": -1 and 0 fit every BPM with a signal,
// the number of a BPM with a signal fits that BPM alone.
//
// Run by the ctest entry morvelin_stored_orbit_end_to_end, which sets up the
// tree first.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "e2e_util.hpp"
#include "tests/virtual_display.hpp"
#include "tools/fixture_gen/orbit_files.hpp"

namespace fs = std::filesystem;
using e2e::lines_of;
using e2e::slurp;

namespace {

const std::string orbit_tree = std::string(MORVELIN_FIXTURE_DIR) + "/orbits";
const std::vector<int> orbits = fixture_gen::model_orbit_numbers(777001, 20);
const std::vector<int> live_orbits = fixture_gen::model_orbit_numbers(777101, 20);
const std::set<int> bpms_with_signal = {12, 34, 47, 60};
constexpr int dead_bpm = 34;  // its button 2 has no signal in the first set

void write_orbits(const std::vector<int>& numbers, int dead) {
  for (const int n : numbers) {
    auto f = fixture_gen::model_stored_orbit(n, 0x5EED00ull + static_cast<unsigned long long>(n));
    for (auto& d : f.detectors) {
      if (!bpms_with_signal.count(d.d)) d.button = {};
      if (d.d == dead) d.button[1] = 0.0;
    }
    fixture_gen::write_stored_orbit_file(orbit_tree, f);
  }
}
void write_orbits() { write_orbits(orbits, dead_bpm); }

std::string i10(int v) { return std::string(v < 10 ? 9 : 8, ' ') + std::to_string(v); }
std::string i12(int v) { return "  " + i10(v); }

std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> s;
  for (const auto& e : fs::directory_iterator(dir)) s.insert(e.path().filename().string());
  return s;
}

// The error table's rows: BPM number and mean relative gains g_k/g_1, each
// against the true gain ratios of the model.
std::vector<int> expect_gains_recovered(const fs::path& err_table, double tol) {
  std::vector<int> rows;
  for (const auto& l : lines_of(slurp(err_table))) {
    if (l.size() != 423) continue;
    const int b = std::stoi(l.substr(3, 4));
    rows.push_back(b);
    const auto t = fixture_gen::orbit_true_gains(b);
    const auto avg = e2e::numbers(l, 263, 4);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(avg[k], t[k] / t[0], tol) << "BPM " << b << " button " << k + 1;
  }
  return rows;
}

// What every run of the set shows and writes, its tables named `table`.
void expect_every_bpm_with_signal(const e2e::result& r, const std::string& wd, const std::string& table) {
  ASSERT_EQ(r.status, 0) << r.output;
  for (int b = 0; b < 12; ++b)
    EXPECT_NE(r.output.find("  no data for bpm " + i12(b) + "\n"), std::string::npos) << b;
  for (const int b : bpms_with_signal)
    EXPECT_NE(r.output.find("        20  orbits for BPM  " + i10(b) + "\n"), std::string::npos)
        << b << r.output;
  // The loop ends at the highest BPM with a signal.
  EXPECT_NE(r.output.find("  no data for bpm           59\n"), std::string::npos);
  EXPECT_EQ(r.output.find("  no data for bpm           61\n"), std::string::npos);
  EXPECT_NE(r.output.find(" BPM 34 not fitted: button 2 has no signal (0 in all 20 orbits)\n"), std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("gaussj"), std::string::npos);
  const fs::path out = e2e::output_dir(wd);
  EXPECT_NE(r.output.find("\noutput written to directory " + out.filename().string() + "\n"), std::string::npos);
  EXPECT_EQ(files_in(out), (std::set<std::string>{"BPM_12.dat", "BPM_12.dat_fit", "BPM_47.dat", "BPM_47.dat_fit",
                                                  "BPM_60.dat", "BPM_60.dat_fit", table + "_out", table + "_err",
                                                  "file_list.dat", "orbit.dat"}));
  EXPECT_EQ(lines_of(slurp(out / "orbit.dat")).size(), 1u + 4u);
  // Model signals written with three decimals and taken as whole numbers:
  // the fitted ratios agree with the truth to within 0.3 %.
  EXPECT_EQ(expect_gains_recovered(out / (table + "_err"), 3e-3), (std::vector<int>{12, 47, 60}));
}

}  // namespace

// The plot copy is answered when a display can be had: the run goes on under
// a virtual X server when Xvfb is there, else it ends at the window.
bool with_display() { return test_support::have_virtual_display(); }

e2e::result run_with_copy(const std::string& wd, const std::string& answers, const std::string& copy) {
  if (!with_display()) return e2e::run(e2e::program(), {}, wd, answers);
  return e2e::run("/bin/sh", {"-c", "exec \"$0\" \"$1\"", test_support::with_virtual_display(), e2e::program()}, wd,
                  answers + copy + "\n");
}

// A parameter block named by its absolute path: the index is echoed, then
// the BPM question; 33, without a signal, is refused with the list of the
// BPMs that have one, and -1 fits every BPM with a signal. The tables and the PostScript copy carry the
// command file's file part; nothing is written beside the command file.
TEST(DISABLED_EndToEndStoredOrbit, BlockByAbsoluteNameFitsEveryBpmWithSignal) {
  write_orbits();
  const std::string dir = e2e::fresh_dir();
  const std::string cmd = dir + "/elsewhere/few.input";
  fs::create_directories(dir + "/elsewhere");
  fs::create_directories(dir + "/run");
  fixture_gen::write_sorvik_params(cmd, {12, 34, 47, 60}, orbits);
  const auto r = run_with_copy(dir + "/run", "O\n" + cmd + "\n1\n33\n-1\n", "p");
  EXPECT_NE(r.output.find(" Index ?   index=           1  fit_bpm_idx(bpm_index)=          34\n"
                          " which bpm ? (-1 for all)  No data for bpm           33   choose another\n"
                          "  Available bpms are: \n"
                          "  12  34  47  60\n"
                          " which bpm ? (-1 for all) Data written to file "),
            std::string::npos)
      << r.output;
  expect_every_bpm_with_signal(r, dir + "/run", "few.input");
  EXPECT_EQ(files_in(dir + "/elsewhere"), std::set<std::string>{"few.input"});
  std::set<std::string> top = {e2e::output_dir(dir + "/run").filename().string(), "fort.11", ".stdin", ".stdout"};
  if (with_display()) top.insert("few.ps");
  EXPECT_EQ(files_in(dir + "/run"), top);
}

// A steering list named by a relative path with a directory part, answer 0:
// the same BPMs as -1; every index stands for its own BPM number. The GIF
// copy lands in the working directory, not beside the command file.
TEST(DISABLED_EndToEndStoredOrbit, SteeringListByRelativeNameBpmZeroIsAll) {
  write_orbits();
  const std::string dir = e2e::fresh_dir();
  const std::string wd = dir + "/run";
  fs::create_directories(wd + "/cmd");
  std::vector<fixture_gen::steering_line> lines;
  for (std::size_t k = 0; k < orbits.size(); k += 2) lines.push_back({"H12W", orbits[k], orbits[k + 1]});
  fixture_gen::write_steering_list(wd + "/cmd/steer.cal", lines);
  const auto r = run_with_copy(wd, "O\n./cmd/steer.cal\n47\n0\n", "g");
  EXPECT_NE(r.output.find(" fit_bpm_idx(bpm_index)=          47\n which bpm ? (-1 for all) Data written to file "),
            std::string::npos)
      << r.output;
  expect_every_bpm_with_signal(r, wd, "steer.cal");
  EXPECT_EQ(files_in(wd + "/cmd"), std::set<std::string>{"steer.cal"});
  std::set<std::string> top = {e2e::output_dir(wd).filename().string(), "cmd", "fort.11", ".stdin", ".stdout"};
  if (with_display()) top.insert("steer.gif");
  EXPECT_EQ(files_in(wd), top);
}

// The BPM question takes the number of a BPM with a signal and fits that
// BPM alone, whatever the index named: an index whose entry is -1 (a block
// without fit_bpm_idx names no BPM at all) is taken, and -1 at the BPM
// question then fits every BPM with a signal.
TEST(DISABLED_EndToEndStoredOrbit, ChosenBpmAloneOrEveryBpmWithSignal) {
  write_orbits(live_orbits, -1);
  const std::string dir = e2e::fresh_dir();
  const struct {
    const char* what;
    std::vector<int> fit_bpm_idx;
    std::string answers;  // index, BPM
    std::string echo;
    std::vector<int> fitted;
  } cases[] = {
      {"no fit_bpm_idx, all BPMs", {}, "0\n-1\n", " index=           0  fit_bpm_idx(bpm_index)=          -1\n",
       {12, 34, 47, 60}},
      {"index of an entry -1, then BPM 34", {12, 34}, "5\n34\n",
       " index=           5  fit_bpm_idx(bpm_index)=          -1\n", {34}},
      {"BPM 34 at both questions", {12, 34, 47, 60}, "1\n34\n",
       " index=           1  fit_bpm_idx(bpm_index)=          34\n", {34}},
  };
  int k = 0;
  for (const auto& c : cases) {
    const std::string wd = dir + "/run" + std::to_string(k++);
    fs::create_directories(wd);
    fixture_gen::write_sorvik_params(wd + "/live.input", c.fit_bpm_idx, live_orbits);
    const auto r = run_with_copy(wd, "O\nlive.input\n" + c.answers, "p");
    ASSERT_EQ(r.status, 0) << c.what << "\n" << r.output;
    EXPECT_NE(r.output.find(c.echo + " which bpm ? (-1 for all) Data written to file "), std::string::npos)
        << c.what << "\n" << r.output;
    EXPECT_EQ(r.output.find("choose another"), std::string::npos) << c.what;
    for (const int b : bpms_with_signal) {
      const bool fitted = std::count(c.fitted.begin(), c.fitted.end(), b) > 0;
      EXPECT_EQ(r.output.find("        20  orbits for BPM  " + i10(b) + "\n") != std::string::npos, fitted)
          << c.what << " BPM " << b;
    }
    const fs::path out = e2e::output_dir(wd);
    std::set<std::string> want = {"live.input_out", "live.input_err", "file_list.dat", "orbit.dat"};
    for (const int b : c.fitted) {
      want.insert("BPM_" + std::to_string(b) + ".dat");
      want.insert("BPM_" + std::to_string(b) + ".dat_fit");
    }
    EXPECT_EQ(files_in(out), want) << c.what;
    EXPECT_EQ(expect_gains_recovered(out / "live.input_err", 3e-3), c.fitted) << c.what;
    EXPECT_NE(r.output.find("\noutput written to directory " + out.filename().string() + "\n"), std::string::npos);
  }
}

// A run that can fit no BPM says why and fails, naming no summary table. In
// orbits 777201..777205 only BPMs 34 and 47 have a signal: button 2 of BPM
// 34 has none in any orbit, BPM 47 none in the first orbit (the loop takes
// a BPM whose data start after orbit 1 as without data).
TEST(DISABLED_EndToEndStoredOrbit, NoBpmFittedTellsWhy) {
  const std::vector<int> numbers = fixture_gen::model_orbit_numbers(777201, 5);
  for (const int n : numbers) {
    auto f = fixture_gen::model_stored_orbit(n, 0x5EED00ull + static_cast<unsigned long long>(n));
    for (auto& d : f.detectors) {
      if (d.d != 34 && d.d != 47) d.button = {};
      if (d.d == 34) d.button[1] = 0.0;
      if (d.d == 47 && n == numbers.front()) d.button = {};
    }
    fixture_gen::write_stored_orbit_file(orbit_tree, f);
  }
  const std::string dir = e2e::fresh_dir();
  const std::string no_fit = "\n ERROR: no BPM was fitted: ";
  const struct {
    const char* bpm;
    std::string reason;
  } cases[] = {
      {"34", "BPM 34 has a button without signal"},
      {"47", "BPM 47 has no signal in the first orbit"},
      {"-1", "each BPM with data has a button without signal or no signal in the first orbit"},
  };
  int k = 0;
  for (const auto& c : cases) {
    const std::string wd = dir + "/run" + std::to_string(k++);
    fs::create_directories(wd);
    fixture_gen::write_sorvik_params(wd + "/late.input", {34, 47}, numbers);
    const auto r = e2e::run(e2e::program(), {}, wd, "O\nlate.input\n0\n" + std::string(c.bpm) + "\n");
    EXPECT_EQ(r.status, 1) << c.bpm << "\n" << r.output;
    EXPECT_NE(r.output.find(no_fit + c.reason + "\n"), std::string::npos) << c.bpm << "\n" << r.output;
    EXPECT_EQ(r.output.find("Data written to file"), std::string::npos) << c.bpm;
    EXPECT_EQ(r.output.find("output written to directory"), std::string::npos) << c.bpm;
  }
}

// A stored signal too large for the per-BPM processing to carry: 1.0e19 as
// button 1 of BPM 34 in the third of five orbits ends the read at that line,
// naming the file and the line, exit status 2; nothing is fitted.
TEST(DISABLED_EndToEndStoredOrbit, SignalBeyondTheLargestReadingEndsTheRun) {
  const std::vector<int> numbers = fixture_gen::model_orbit_numbers(777301, 5);
  std::string big_file, big_line;
  int big_line_no = 0;
  for (const int n : numbers) {
    auto f = fixture_gen::model_stored_orbit(n, 0x5EED00ull + static_cast<unsigned long long>(n));
    if (n == numbers[2]) {
      for (std::size_t k = 0; k < f.detectors.size(); ++k) {
        if (f.detectors[k].d != 34) continue;
        f.detectors[k].button[0] = 1.0e19;
        big_line = fixture_gen::format_detector_line(f.detectors[k]);
        big_line_no = 2 + static_cast<int>(f.comments.size() + k) + 1;  // behind the two current lines
      }
    }
    const std::string path = fixture_gen::write_stored_orbit_file(orbit_tree, f);
    if (n == numbers[2]) big_file = path;
  }
  ASSERT_NE(big_line_no, 0);
  const std::string wd = e2e::fresh_dir();
  fixture_gen::write_sorvik_params(wd + "/big.input", {12, 34}, numbers);
  const auto r = e2e::run(e2e::program(), {}, wd, "O\nbig.input\n1\n-1\n");
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_TRUE(r.output.ends_with("\nFatal input error: line " + std::to_string(big_line_no) +
                                 ": a button signal is larger than 1e14 in magnitude: \"" + big_line + "\", file " +
                                 big_file + "\n"))
      << r.output;
  EXPECT_EQ(r.output.find("output written"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Data written to file"), std::string::npos) << r.output;
}

// The BPMs offered at the BPM question are those with a signal in any orbit
// read, the last one included: BPM 47, with a signal in the last of four
// orbits only, is taken (and then, without signal in the first orbit, not
// fitted); and with one orbit listed, the BPMs with a signal in it are
// fitted on that orbit.
TEST(DISABLED_EndToEndStoredOrbit, SignalInTheLastOrbitCounts) {
  const std::vector<int> four = fixture_gen::model_orbit_numbers(777401, 4);
  const std::vector<int> one = fixture_gen::model_orbit_numbers(777411, 1);
  for (const auto* set : {&four, &one}) {
    for (const int n : *set) {
      auto f = fixture_gen::model_stored_orbit(n, 0x5EED00ull + static_cast<unsigned long long>(n));
      for (auto& d : f.detectors) {
        const bool keep = d.d == 12 || (d.d == 47 && n == set->back());
        if (!keep) d.button = {};
      }
      fixture_gen::write_stored_orbit_file(orbit_tree, f);
    }
  }
  const std::string dir = e2e::fresh_dir();
  const struct {
    const char* what;
    const std::vector<int>* orbits;
    std::string bpm;
    int status;
    std::vector<std::string> shows;
  } cases[] = {
      {"BPM 47 of four orbits", &four, "47", 1,
       {" which bpm ? (-1 for all) morvelin,1,50 ", "\n  no data for bpm           47\n",
        "\n ERROR: no BPM was fitted: BPM 47 has no signal in the first orbit\n"}},
      {"every BPM of one orbit", &one, "-1", 0,
       {" which bpm ? (-1 for all) Data written to file ", "\n         1  orbits for BPM          12\n",
        "\n         1  orbits for BPM          47\n", "\noutput written to directory "}},
  };
  int k = 0;
  for (const auto& c : cases) {
    const std::string wd = dir + "/run" + std::to_string(k++);
    fs::create_directories(wd);
    fixture_gen::write_sorvik_params(wd + "/last.input", {12, 47}, *c.orbits);
    const auto r = run_with_copy(wd, "O\nlast.input\n0\n" + c.bpm + "\n", "p");
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.output;
    EXPECT_EQ(r.output.find("choose another"), std::string::npos) << c.what << "\n" << r.output;
    for (const auto& s : c.shows)
      EXPECT_NE(r.output.find(s), std::string::npos) << c.what << ": " << s << "\n" << r.output;
  }
}
