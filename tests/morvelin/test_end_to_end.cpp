// Whole runs of the built program with answers on standard input, in private
// working directories, on raw-data trees made by the sample-data generator
// from the BPM model with known button gains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>

#include "e2e_util.hpp"
#include "tools/fixture_gen/sim_files.hpp"

namespace fs = std::filesystem;
using e2e::lines_of;
using e2e::slurp;

namespace {

// A TROV_ONLINE tree with raw pairs (FILE, FILE - 1) of `nbpm` BPMs; the
// number file names the last pair given.
std::string raw_tree(const std::string& dir, std::initializer_list<std::array<int, 3>> pairs) {
  const std::string root = dir + "/online";
  for (const auto& p : pairs) {
    const auto r = e2e::run(e2e::generator(),
                            {"--raw", root, std::to_string(p[0]), std::to_string(p[1]), std::to_string(p[2])}, dir, "");
    EXPECT_EQ(r.status, 0) << r.output;
  }
  return root;
}

std::string workdir(const std::string& dir, const std::string& name) {
  fs::create_directories(dir + "/" + name);
  return dir + "/" + name;
}

// One raw-data request: file, correction mode, bunch 1, no pedestal bunch.
std::string request(const std::string& n_nonlin, const std::string& file) {
  return n_nonlin + "\n" + file + "\n3\n1\n0\n";
}

// The error table's mean relative gains g1/gb of every BPM against the true
// gain ratios t(b)/t(1) of the model (the fit's gains are correction factors,
// the inverses of the button gains).
void expect_gains_recovered(const fs::path& err_table, int nbpm, double tol) {
  const auto lines = lines_of(slurp(err_table));
  int rows = 0;
  for (const auto& l : lines) {
    if (l.size() != 423) continue;
    const int b = std::stoi(l.substr(3, 4));
    const auto t = fixture_gen::sim_true_gains(b);
    const auto avg = e2e::numbers(l, 263, 4);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(avg[k], t[k] / t[0], tol) << "BPM " << b << " button " << k + 1;
    ++rows;
  }
  EXPECT_EQ(rows, nbpm);
}

}  // namespace

// Two requests merged (200 + 150 orbits), all BPMs: every file of the run,
// the merged counts, the tables' layouts and the recovered gains. Nothing is
// written outside the output directory and the working directory.
TEST(EndToEndTurnByTurn, TwoRequestsMergedAllBpms) {
  const std::string dir = e2e::fresh_dir();
  const std::string online = raw_tree(dir, {{2498, 6, 150}, {2500, 6, 200}});
  const std::string wd = workdir(dir, "run");
  const auto r = e2e::run(e2e::program(), {}, wd,
                          "T\n" + request("0", "2500") + "\n" + "y\n" + request("", "2498") + "n\n-1\n", online);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(" Number of orbits so far          200\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" Number of orbits so far          350\n"), std::string::npos);
  for (int b = 1; b <= 6; ++b)
    EXPECT_NE(r.output.find("       350  orbits for BPM  " + std::string(9, ' ') + std::to_string(b) + "\n"),
              std::string::npos)
        << b;
  const fs::path out = e2e::output_dir(wd);
  EXPECT_NE(r.output.find("\noutput written to directory " + out.filename().string() + "\n"), std::string::npos);

  std::set<std::string> files;
  for (const auto& e : fs::directory_iterator(out)) files.insert(e.path().filename().string());
  const std::set<std::string> want = {"BPM_X5C.dat",    "BPM_X5C.dat_fit", "BPM_X5D.dat",     "BPM_X5D.dat_fit",
                                      "BPM_X6A.dat",    "BPM_X6A.dat_fit", "BPM_X6B.dat",     "BPM_X6B.dat_fit",
                                      "BPM_X6C.dat",    "BPM_X6C.dat_fit", "BPM_X6D.dat",     "BPM_X6D.dat_fit",
                                      "RDfiles_fitted.dat", "RD-002498.dat_err", "RD-002498.dat_out",
                                      "file_list.dat",  "orbit.dat"};
  EXPECT_EQ(files, want);
  std::set<std::string> top;
  for (const auto& e : fs::directory_iterator(wd)) top.insert(e.path().filename().string());
  EXPECT_EQ(top, (std::set<std::string>{out.filename().string(), "fort.11", ".stdin", ".stdout"}));

  const auto orbit = lines_of(slurp(out / "orbit.dat"));
  ASSERT_EQ(orbit.size(), 7u);
  for (int b = 1; b <= 6; ++b) EXPECT_EQ(orbit[static_cast<std::size_t>(b)].substr(0, 10), "         " + std::to_string(b));
  EXPECT_EQ(lines_of(slurp(out / "file_list.dat")).size(), 6u);
  EXPECT_EQ(lines_of(slurp(wd + "/fort.11")).size(), 6u * 351u);

  // Raw-data table: the two files read, then 350 orbit lines of 132 characters.
  const auto raw = lines_of(slurp(out / "BPM_X6A.dat"));
  ASSERT_EQ(raw.size(), 14u + 350u);
  EXPECT_EQ(raw[0], "mfiles= 2; array file[ 2]");
  EXPECT_EQ(raw[1], "file[ 1]= \"RD-002500.dat\"");
  EXPECT_EQ(raw[2], "file[ 2]= \"RD-002498.dat\"");
  EXPECT_EQ(raw[4], " BPM =     3");
  // The constant shown is the one left by the BPM fitted before; the first
  // BPM's table shows the defined start value 0.
  EXPECT_NE(raw[6], "   const =   0.0000E+00");
  EXPECT_EQ(lines_of(slurp(out / "BPM_X5C.dat"))[6], "   const =   0.0000E+00");
  for (std::size_t i = 14; i < raw.size(); ++i) ASSERT_EQ(raw[i].size(), 132u) << i;

  // Fitted-data table: 59 lines before the 350 orbit lines of 96 characters.
  const auto fit = lines_of(slurp(out / "BPM_X6A.dat_fit"));
  ASSERT_EQ(fit.size(), 59u + 350u);
  EXPECT_EQ(fit[10], " BPM =     3");
  EXPECT_EQ(fit[21], "covariance matrix");
  EXPECT_EQ(fit[23].substr(0, 15), "ind=          1");
  EXPECT_EQ(fit[51], "ind=          5 chisq=  0.0000E+00 gain =   0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00");
  for (std::size_t i = 59; i < fit.size(); ++i) ASSERT_EQ(fit[i].size(), 96u) << i;
  // The covariance of pass 1 holds the fit's values: a zero row and column
  // for the gain held fixed, positive variances for the others.
  const auto row1 = e2e::numbers(fit[24], 0, 5);
  for (double v : row1) EXPECT_EQ(v, 0.0);
  EXPECT_GT(e2e::numbers(fit[25], 0, 5)[1], 0.0);

  // Summary tables: header and one line per BPM of the stated lengths.
  const auto sum = lines_of(slurp(out / "RD-002498.dat_out"));
  ASSERT_EQ(sum.size(), 5u + 6u);
  EXPECT_EQ(sum[3], " gain_correct =   3, gain_and_pedestal_correction to tbt data");
  EXPECT_EQ(sum[4].size(), 257u);
  for (std::size_t i = 5; i < sum.size(); ++i) EXPECT_EQ(sum[i].size(), 279u);
  const std::string all = slurp(out / "RD-002498.dat_out") + slurp(out / "RD-002498.dat_err") +
                          slurp(out / "BPM_X6A.dat_fit");
  EXPECT_EQ(all.find("NaN"), std::string::npos);
  EXPECT_EQ(all.find("Inf"), std::string::npos);
  // Noise-free model signals rounded to whole ADC counts: the fitted ratios
  // agree with the truth to well within 0.3 %.
  expect_gains_recovered(out / "RD-002498.dat_err", 6, 3e-3);
}

// Nonlinear positions for the first N turns are replaced by the driver's
// own: a run with N = 5 writes the same tables, byte for byte, as N = 0.
TEST(EndToEndTurnByTurn, NonlinearPositionsReachNoTable) {
  const std::string dir = e2e::fresh_dir();
  const std::string online = raw_tree(dir, {{3175, 3, 60}});
  std::map<std::string, std::string> tables[2];
  const char* n_values[2] = {"0", "5"};
  for (int k = 0; k < 2; ++k) {
    const std::string wd = workdir(dir, std::string("n") + n_values[k]);
    const auto r = e2e::run(e2e::program(), {}, wd, "T\n" + request(n_values[k], "0") + "\nn\n-1\n", online);
    ASSERT_EQ(r.status, 0) << r.output;
    for (const auto& e : fs::directory_iterator(e2e::output_dir(wd)))
      tables[k][e.path().filename().string()] = slurp(e.path());
    tables[k]["fort.11"] = slurp(wd + "/fort.11");
  }
  EXPECT_EQ(tables[0].size(), 3u * 2u + 6u);
  EXPECT_TRUE(tables[0].count("0_out"));  // the answer "0" is the input name
  EXPECT_EQ(tables[0], tables[1]);
}

// A further file that would pass the 3000-orbit store is refused and not
// listed; the run goes on with the orbits read before it.
TEST(EndToEndTurnByTurn, FilePastTheStoreIsRefused) {
  const std::string dir = e2e::fresh_dir();
  const std::string online = raw_tree(dir, {{2500, 2, 1800}});
  const std::string wd = workdir(dir, "run");
  const auto r = e2e::run(e2e::program(), {}, wd,
                          "T\n" + request("0", "2500") + "\n" + "y\n" + request("", "2500") + "2\n", online);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(" Number of orbits so far         3600\n ERROR: the orbits of RD-002500.dat would bring "
                          "the total to 3600, more than the 3000 orbits the store holds: file not used"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("Another RD file ? (y/n)  Compute"), std::string::npos);  // no third request
  EXPECT_NE(r.output.find("      1800  orbits for BPM           2\n"), std::string::npos);
  const fs::path out = e2e::output_dir(wd);
  const auto sum = lines_of(slurp(out / "RD-002500.dat_out"));
  ASSERT_EQ(sum.size(), 4u + 1u);
  EXPECT_EQ(sum[0], "mfiles= 1; array file[ 1]");
  EXPECT_EQ(sum[4].substr(0, 7), "      2");
  // The refused request's two files are taken back out of the list of files read.
  EXPECT_EQ(slurp(out / "RDfiles_fitted.dat"),
            "rdfile[1] =\"  2500\"\nnorbits[1] =\"  1800\"\nrdfile[2] =\"  2499\"\nnorbits[2] =\"  1800\"\n");
}

// Twenty requests fill the list of files; a 21st is refused clearly.
TEST(EndToEndTurnByTurn, TwentyFilesAtMost) {
  const std::string dir = e2e::fresh_dir();
  const std::string online = raw_tree(dir, {{2500, 1, 5}});
  std::string answers = "T\n" + request("0", "2500") + "\n";
  for (int k = 2; k <= 20; ++k) answers += "y\n" + request("", "2500");
  answers += "y\n-1\n";
  const std::string wd = workdir(dir, "run");
  const auto r = e2e::run(e2e::program(), {}, wd, answers, online);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(" Number of orbits so far          100\n"), std::string::npos);
  EXPECT_NE(r.output.find(" ERROR: at most 20 turn-by-turn files can be read in one run: no further file is read\n"),
            std::string::npos)
      << r.output;
  const auto err = lines_of(slurp(e2e::output_dir(wd) / "RD-002500.dat_err"));
  ASSERT_EQ(err.size(), 1u + 20u + 1u + 1u);
  EXPECT_EQ(err[0], "mfiles=20; array file[20]");
  EXPECT_EQ(err[20], "file[20]= \"RD-002500.dat\"");
}

// Answers the run cannot use: a clear end with a non-zero status, or a
// question asked again; answers that read a further file or choose a BPM;
// and runs that fit no BPM, which end with the reason and a failure status
// and name no summary table.
TEST(EndToEndAnswers, BadAndUnknownAnswers) {
  const std::string dir = e2e::fresh_dir();
  const std::string online = raw_tree(dir, {{2700, 100, 20}, {2500, 2, 20}});
  auto command_file = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name) << text;
    return dir + "/" + name;
  };
  // The stored-orbit command files name no orbit (an orbit tree is not needed).
  const std::string blank = command_file("blank.input", "\n");
  const std::string no_orbit = command_file("no_orbit.input", "&sorvik_params\n fit_bpm_idx = 12, 34\n/\n");
  const std::string late = command_file("late.input", "! orbits of the 12th\n&sorvik_params fit_bpm_idx = 12, "
                                                      "orbit = 123401 /\n");
  const std::string capitals = command_file("caps.input", "&SORVIK_PARAMS\n fit_bpm_idx = 12\n orbit = 123401\n/\n");
  // 20 turns per file of the pair 2500: two requests give 40 orbits.
  const std::string two_files = " Number of orbits so far " + std::string(10, ' ') + "40\n";
  auto second_request_after = [&](const std::string& yn) {
    return "T\n" + request("0", "2500") + "\n" + yn + "\n" + request("", "2500") + "n\n-1\n";
  };
  const std::string no_fit = " ERROR: no BPM was fitted: ";
  const struct {
    const char* what;
    std::string input;
    bool ok;
    std::vector<std::string> shows;
  } cases[] = {
      {"end of input at the first question", "", false, {" TBT data (T), Orbit data(O) or fake data (F) ? "}},
      {"BPM answer not a number", "T\n" + request("0", "2500") + "\nn\nall\n", false, {" which bpm ? (-1 for all)"}},
      {"BPM without data asked again", "t\n" + request("0", "2500") + "\nno\n7\n2\n", true,
       {"  No data for bpm            7   choose another\n  Available bpms are: \n   1   2   0   0"}},
      {"another file after an empty answer", second_request_after(""), true, {two_files}},
      {"another file after N", second_request_after("N"), true, {two_files}},
      {"another file after No", second_request_after("No"), true, {two_files}},
      {"the 100th of 100 BPMs with data chosen", "T\n" + request("0", "2700") + "\nn\n100\n", true,
       {"  orbits for BPM         100\n"}},
      {"unknown data source", "X\n-1\n", false,
       {" No data source X: no data read\n", no_fit + "no orbit was read\n"}},
      {"no turn accepted (the pedestal bunch is the bunch)", "T\n0\n2500\n3\n1\n1\n\nn\n-1\n", false,
       {no_fit + "no orbit was read\n"}},
      {"raw file name of no known kind", "T\n0\nnosuch.txt\nn\n-1\n", false, {no_fit + "no orbit was read\n"}},
      {"simulated series ending at once", "F\nexp_1.txt\nfake.dat\n", false, {no_fit + "no orbit was read\n"}},
      {"command file of one blank line", "O\n" + blank + "\n0\n-1\n", false,
       {no_fit + "the command file " + blank + " lists no orbit\n"}},
      {"block without orbits", "O\n" + no_orbit + "\n1\n-1\n", false,
       {no_fit + "the command file " + no_orbit + " lists no orbit\n"}},
      {"block on the second line", "O\n" + late + "\n12\n-1\n", false,
       {no_fit + "the command file " + late + " lists no orbit\n"}},
      {"group name in capitals", "O\n" + capitals + "\n12\n-1\n", false,
       {no_fit + "the command file " + capitals + " lists no orbit\n"}},
  };
  int k = 0;
  for (const auto& c : cases) {
    const std::string wd = workdir(dir, "case" + std::to_string(k++));
    const auto r = e2e::run(e2e::program(), {}, wd, c.input, online);
    EXPECT_EQ(r.status == 0, c.ok) << c.what << "\n" << r.output;
    for (const auto& s : c.shows) EXPECT_NE(r.output.find(s), std::string::npos) << c.what << "\n" << r.output;
    if (!c.ok) {
      EXPECT_EQ(r.output.find("output written to directory"), std::string::npos) << c.what;
    }
    if (r.output.find(no_fit) != std::string::npos) {
      EXPECT_EQ(r.status, 1) << c.what;
      EXPECT_EQ(r.output.find("Data written to file"), std::string::npos) << c.what << "\n" << r.output;
    }
  }
}

// Simulated data with true gains (the fixture simulation tree of the build):
// no BPM question, every simulated BPM fitted, the recovered gains against
// the truth carried by the files.
TEST(DISABLED_EndToEndFake, SimulatedBpmsRecoverTheirTrueGains) {
  const std::string sim = std::string(MORVELIN_FIXTURE_DIR) + "/sim/" + fixture_gen::sim_subdir + "/exp_24.txt";
  if (!fs::exists(sim)) GTEST_SKIP() << "simulation fixture tree missing: " << sim;
  const std::string dir = e2e::fresh_dir();
  const auto r = e2e::run(e2e::program(), {}, dir, "F\nexp_20.txt\nexp_24.txt\n");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("which bpm"), std::string::npos);
  EXPECT_NE(r.output.find(" truth = "), std::string::npos);
  const fs::path out = e2e::output_dir(dir);
  const std::string base = "inputs_1000random_xy_and_timing_offset.dat";
  ASSERT_TRUE(fs::exists(out / (base + "_out"))) << r.output;
  const auto orbit = lines_of(slurp(out / "orbit.dat"));
  ASSERT_EQ(orbit.size(), 6u);
  EXPECT_EQ(orbit[5].substr(0, 10), "         5");
  const auto err = lines_of(slurp(out / (base + "_err")));
  ASSERT_EQ(err.size(), 3u + 5u);
  EXPECT_EQ(err[1].substr(0, 11), "file[ 1]= \"");
  // Every row carries its file's true gains t; the fit's relative factors
  // g1/gb estimate t(b)/t(1).
  for (std::size_t i = 3; i < err.size(); ++i) {
    const auto avg = e2e::numbers(err[i], 263, 4);
    const auto t = e2e::numbers(err[i], 375, 4);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(avg[k], t[k] / t[0], 3e-3) << err[i];
  }
  EXPECT_EQ(fs::exists("/" + base + "_out"), false);

  // The truth lines: the true gains of the last data line read (file 24),
  // as ratios to gain 1 and as their inverses, in 12-column fields.
  const auto t = fixture_gen::sim_true_gains(24);
  const struct {
    const char* label;
    double want[4];
  } truth_lines[] = {
      {" truth = ", {t[0] / t[0], t[1] / t[0], t[2] / t[0], t[3] / t[0]}},
      {"\n inverse = ", {t[0] / t[0], t[0] / t[1], t[0] / t[2], t[0] / t[3]}},
  };
  for (const auto& c : truth_lines) {
    const auto at = r.output.find(c.label);
    ASSERT_NE(at, std::string::npos) << c.label;
    const std::size_t from = at + std::string(c.label).size();
    EXPECT_EQ(r.output.find('\n', from), from + 48) << c.label;
    const auto got = e2e::numbers(r.output, from, 4);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.want[k], 5e-5 * c.want[k]) << c.label << k + 1;
  }
}

// Files of 1000, 300, 50, 1000 and 7 lines: each simulated BPM is fitted on
// all of its lines; the orbits a shorter file lacks are named as empty.
TEST(DISABLED_EndToEndFake, FilesOfDifferentLengthsAreFittedOnAllTheirLines) {
  const std::string sim = std::string(MORVELIN_FIXTURE_DIR) + "/sim/" + fixture_gen::sim_subdir + "/exp_64.txt";
  if (!fs::exists(sim)) GTEST_SKIP() << "simulation fixture tree missing: " << sim;
  const std::string dir = e2e::fresh_dir();
  const auto r = e2e::run(e2e::program(), {}, dir, "F\nexp_60.txt\nexp_64.txt\n");
  ASSERT_EQ(r.status, 0) << r.output.substr(0, 4000);
  const fs::path out = e2e::output_dir(dir);
  const int lengths[] = {1000, 300, 50, 1000, 7};
  for (int b = 1; b <= 5; ++b) {
    const int n = lengths[b - 1];
    char count[80];
    std::snprintf(count, sizeof count, "\n%10d  orbits for BPM  %10d\n", n, b);
    EXPECT_NE(r.output.find(count), std::string::npos) << count;
    char empty[80];
    std::snprintf(empty, sizeof empty, " No data for bpm  %10d  on orbit  %10d\n", b, n + 1);
    EXPECT_EQ(r.output.find(empty) != std::string::npos, n < 1000) << empty;
    std::snprintf(empty, sizeof empty, " No data for bpm  %10d  on orbit  %10d\n", b, n);
    EXPECT_EQ(r.output.find(empty), std::string::npos) << empty;
    // The fitted-data table: 59 lines, then one line per orbit fitted.
    const auto fit = lines_of(slurp(out / ("BPM_EXP_" + std::to_string(59 + b) + ".dat_fit")));
    EXPECT_EQ(fit.size(), 59u + static_cast<std::size_t>(n)) << b;
  }
  const std::string base = "inputs_1000random_xy_and_timing_offset.dat";
  const auto err = lines_of(slurp(out / (base + "_err")));
  ASSERT_EQ(err.size(), 3u + 5u);
  // The BPMs of 50 lines and more recover their true gains.
  for (std::size_t i = 3; i < 7; ++i) {
    const auto avg = e2e::numbers(err[i], 263, 4);
    const auto t = e2e::numbers(err[i], 375, 4);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(avg[k], t[k] / t[0], 3e-3) << err[i];
  }
}

// A value that is no measurement, in a simulated file or an older text
// file, ends the run with the file and the line named, and no table shows
// NaN or Infinity.
TEST(DISABLED_EndToEndFake, ValueThatIsNoMeasurementEndsTheRun) {
  const fs::path sim = fs::path(MORVELIN_FIXTURE_DIR) / "sim" / fixture_gen::sim_subdir;
  if (!fs::exists(sim / "exp_64.txt")) GTEST_SKIP() << "simulation fixture tree missing: " << sim;
  const fs::path rd = fs::path(MORVELIN_FIXTURE_DIR) / "archive" / "rd" / "07";
  fs::create_directories(rd);
  const std::string sim_good = "   0.5   -0.25   1000000   1100000   1200000   1300000   1.0   0.9   1.1   1.05";
  const std::string rd_head = "Location: 12W\n# --- Bunch 1 ---\n 1000.0 2000.0 3000.0 4000.0 0.5 0.5 1 0 0\n";
  const struct {
    fs::path file;
    std::string text;
    std::string input;
    std::string message;
  } cases[] = {
      {sim / "exp_90.txt", "x y b1 b2 b3 b4 g1 g2 g3 g4\n" + sim_good + "\n" +
                               "   0.5   -0.25   1000000   1100000   1200000   1300000   1.0   NaN   1.1   1.05\n",
       "F\nexp_90.txt\n\n", "line 3: a true gain is not a finite number: \"   0.5   -0.25"},
      {sim / "exp_91.txt", "x y b1 b2 b3 b4 g1 g2 g3 g4\n" + sim_good + "\n" +
                               "   0.5   -0.25   1000000   1e308   1200000   1300000   1.0   0.9   1.1   1.05\n",
       "F\nexp_91.txt\n\n", "line 3: bad value in simulated data line"},
      {rd / "RD-007001.dat", rd_head + " 1000.0 2000.0 NaN 4000.0 0.5 0.5 2 0 0\n", "T\n0\n7001\n",
       "line 4: a button signal is not a finite number: \" 1000.0 2000.0 NaN"},
      {rd / "RD-007002.dat", rd_head + " 1000.0 1e15 3000.0 4000.0 0.5 0.5 2 0 0\n", "T\n0\n7002\n",
       "line 4: a button signal is larger than 1e14 in magnitude: \" 1000.0 1e15"},
  };
  const std::string dir = e2e::fresh_dir();
  int k = 0;
  for (const auto& c : cases) {
    std::ofstream(c.file) << c.text;
    const std::string wd = workdir(dir, "case" + std::to_string(k++));
    const auto r = e2e::run(e2e::program(), {}, wd, c.input, std::string(MORVELIN_SOURCE_DIR) + "/sample-data/online");
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("Fatal input error: " + c.message), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(", file " + c.file.string() + "\n"), std::string::npos) << r.output;
    for (const auto& e : fs::recursive_directory_iterator(wd)) {
      if (!e.is_regular_file() || e.path().filename().string()[0] == '.') continue;
      const std::string text = slurp(e.path());
      EXPECT_EQ(text.find("NaN"), std::string::npos) << e.path();
      EXPECT_EQ(text.find("Inf"), std::string::npos) << e.path();
    }
  }
}
