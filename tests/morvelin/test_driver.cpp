// The driver's own routines: the position formula, the output directory, the
// merge of turn-by-turn files and the per-BPM filter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <iostream>
#include <sstream>

#include "e2e_util.hpp"
#include "gain_fit/gain_fit_mod.hpp"
#include "morvelin/output_directory.hpp"
#include "morvelin/per_bpm.hpp"
#include "morvelin/run_flow.hpp"
#include "morvelin/run_state.hpp"
#include "reports/raw_data.hpp"
#include "reports/summary.hpp"
#include "support/file_slots.hpp"

namespace gf = gain_fit;

// Scale factors by BPM number, each product in single precision (values
// worked out independently in single precision).
TEST(XyPosition, ScaleFactorsAndSinglePrecisionProducts) {
  const struct {
    int bpm;
    std::array<long long, 4> det;
    double h, v;
  } cases[] = {
      {20, {100, 200, 300, 400}, 0.005180000305175781, 0.007920000076293945},
      {6, {100, 200, 300, 400}, 0.005180000305175781, 0.007920000076293945},
      {7, {100, 200, 300, 400}, 0.002039999961853027, 0.004159999847412109},
      {110, {-100, 250, -300, 1000}, 0.01979999991024242, 0.00672941151787253},
      {50, {1000, -3, 7, 25}, -0.033503399877668705, -0.0328231307345762},
      {48, {5, 6, 7, 8}, 0.0022076922827042066, 0.004415384565408413},
  };
  for (const auto& c : cases) {
    double h = 0, v = 0;
    morvelin::xy_position(c.bpm, c.det, h, v);
    EXPECT_EQ(h, c.h) << "BPM " << c.bpm;
    EXPECT_EQ(v, c.v) << "BPM " << c.bpm;
  }
}

// The date line and directory of a run at 09:05:42.317 on 7 November 2023;
// a second run in the same second fails clearly and writes nothing there.
TEST(OutputDirectory, DatedNameAndSecondRunInTheSameSecond) {
  const std::string dir = e2e::fresh_dir();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::tm t{};
  t.tm_year = 2023 - 1900;
  t.tm_mon = 10;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 42;
  std::ostringstream out;
  auto* old = std::cout.rdbuf(out.rdbuf());
  std::string name;
  morvelin::create_output_directory_at(t, 317, name);
  std::cout.rdbuf(old);
  EXPECT_EQ(out.str(),
            "   date = 20231107   time = 090542.317\n"
            " create directory = 20231107_090542\n");
  EXPECT_EQ(name, "20231107_090542 ");
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/20231107_090542"));

  std::filesystem::create_directories(dir + "/child");
  ASSERT_EQ(chdir(dir.c_str()), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen((dir + "/child/out.txt").c_str(), "w", stdout)) _exit(99);
    std::string again;
    morvelin::create_output_directory_at(t, 900, again);
    _exit(0);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_NE(WEXITSTATUS(st), 0);
  const std::string msg = e2e::slurp(dir + "/child/out.txt");
  EXPECT_NE(msg.find("cannot create the output directory 20231107_090542"), std::string::npos) << msg;
  EXPECT_EQ(msg.find("create directory ="), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(dir + "/20231107_090542"));
}

// Two files of 5 and 3 orbits: the first file's orbits stay 1..5, the second's
// follow as 6..8, whole readings and currents, BPMs of either file.
TEST(MergeOrbits, LaterFileFollowsTheEarlierOnes) {
  gf::reset_gain_fit_mod();
  morvelin::reset_run_state();
  for (int i = 1; i <= 5; ++i) {
    gf::orbit_data(i).detector(3).button(1) = 100 + i;
    gf::orbit_data(i).detector(3).x = i;
    gf::orbit_data(i).detector(9).button(2) = 900 + i;
    gf::orbit_data(i).current = 10 + i;
  }
  morvelin::save_orbits();
  // What the reader leaves for the second file: orbits from 1 on, BPM 9
  // without data, BPM 4 new.
  gf::orbit_data.clear();
  for (int i = 1; i <= 3; ++i) {
    gf::orbit_data(i).detector(3).button(1) = 200 + i;
    gf::orbit_data(i).detector(4).button(4) = 400 + i;
    gf::orbit_data(i).current = 20 + i;
  }
  morvelin::merge_orbits(5, 3);
  const gf::orbit_store& s = gf::orbit_data;
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(s(i).detector(3).button(1), 100 + i);
    EXPECT_EQ(s(i).detector(3).x, i);
    EXPECT_EQ(s(i).detector(9).button(2), 900 + i);
    EXPECT_EQ(s(i).detector(4).button(4), 0.0);
    EXPECT_EQ(s(i).current, 10 + i);
  }
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(s(5 + i).detector(3).button(1), 200 + i);
    EXPECT_EQ(s(5 + i).detector(3).x, 0.0);
    EXPECT_EQ(s(5 + i).detector(4).button(4), 400 + i);
    EXPECT_EQ(s(5 + i).detector(9).button(2), 0.0);
    EXPECT_EQ(s(5 + i).current, 20 + i);
  }
  EXPECT_FALSE(s.has_bpm(5));  // nothing allocated for BPMs without data
}

namespace {
// Captures standard output while alive.
struct capture {
  std::ostringstream out;
  std::streambuf* old = std::cout.rdbuf(out.rdbuf());
  ~capture() { std::cout.rdbuf(old); }
};

std::vector<std::string> lines_of_file(const std::string& p) { return e2e::lines_of(e2e::slurp(p)); }

void set_buttons(int orbit, int b, double b1, double b2, double b3, double b4) {
  auto& d = gf::orbit_data(orbit).detector(b);
  d.button(1) = b1, d.button(2) = b2, d.button(3) = b3, d.button(4) = b4;
}

// The store, the run and the table writers back at their start, with the
// output directory "out" in the working directory.
morvelin::run_state& fresh_bpm_loop() {
  std::filesystem::create_directories("out");
  gf::reset_gain_fit_mod();
  morvelin::reset_run_state();
  reports::close_bpm_raw_data();
  reports::close_summary_tables();
  auto& r = morvelin::run();
  r.directory = "out             ";
  return r;
}

// Runs process_bpm(m) with the orbit table and the file list open, then
// closes every table and listing it wrote; returns what it printed and its
// result in `just_one`.
std::string run_process_bpm(int m, bool& just_one) {
  const auto& r = morvelin::run();
  morvelin::open_orbit_table(r.directory);
  morvelin::open_file_list(r.directory);
  std::string console;
  {
    capture c;
    just_one = morvelin::process_bpm(m);
    console = c.out.str();
  }
  morvelin::close_file_list();
  morvelin::close_orbit_table();
  reports::close_bpm_raw_data();
  reports::close_summary_tables();
  support::unit_close(11);
  return console;
}
}  // namespace

// One BPM through the loop body: an orbit with four zero buttons is dropped
// and the later ones move up; an orbit with a button below 1 in magnitude is
// fitted but gets no position, no raw-data line and no fort.11 line.
TEST(ProcessBpm, FilterPositionsAndRunFiles) {
  const std::string dir = e2e::fresh_dir();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  auto& r = fresh_bpm_loop();
  r.norbits_save = 10;
  gf::in_file_0 = "RD-003175.dat";
  gf::in_file_0.resize(100, ' ');
  gf::bpm_names(12) = "12W             ";
  const double sig[10][4] = {{1000, 1200, 900, 1100}, {1300, 800, 1000, 1000}, {0, 0, 0, 0},
                             {900, 1100, 1200, 800},  {1000, 1000, 1000, 1000}, {0.5, 1000, 1000, 1000},
                             {1100, 900, 1050, 950},  {950, 1050, 980, 1020},  {1020, 980, 1100, 900},
                             {970, 1030, 930, 1070}};
  for (int i = 1; i <= 10; ++i) set_buttons(i, 12, sig[i - 1][0], sig[i - 1][1], sig[i - 1][2], sig[i - 1][3]);
  gf::orbit_data(6).detector(12).x = 7.5;  // kept: that orbit gets no position
  bool just_one = true;
  const std::string console = run_process_bpm(12, just_one);
  EXPECT_FALSE(just_one);

  EXPECT_NE(console.find(" No data for bpm          12  on orbit           3\n"), std::string::npos) << console;
  EXPECT_NE(console.find("         9  orbits for BPM          12\n"), std::string::npos);
  EXPECT_NE(console.find("          12" + std::string("12W") + std::string(97, ' ') + "\n"), std::string::npos);
  EXPECT_EQ(gf::norbits, 9);
  const gf::orbit_store& s = gf::orbit_data;
  EXPECT_EQ(s(3).detector(12).button(1), 900);  // orbit 4 moved up
  EXPECT_EQ(s(5).detector(12).button(1), 0.5);
  EXPECT_EQ(s(5).detector(12).x, 7.5);
  // Orbit 1 in the store holds its difference-over-sum position.
  EXPECT_DOUBLE_EQ(s(1).detector(12).x, static_cast<double>(0.0259f * 400.0f) / 4200.0);

  const auto raw = e2e::lines_of(e2e::slurp("out/BPM_12W.dat"));
  EXPECT_EQ(raw.size(), 12u + 8u);  // header without file lines, 8 orbits with a position
  const auto f11 = e2e::lines_of(e2e::slurp("fort.11"));
  ASSERT_EQ(f11.size(), 9u);
  EXPECT_EQ(f11[0], " BPM =           12");
  EXPECT_EQ(f11[1], "  0.1000E+04  0.1200E+04  0.9000E+03  0.1100E+04");
  EXPECT_EQ(e2e::slurp("out/file_list.dat"), "BPM_12W.dat" + std::string(89, ' ') + "\n");
  const auto orbit = e2e::lines_of(e2e::slurp("out/orbit.dat"));
  ASSERT_EQ(orbit.size(), 2u);
  EXPECT_EQ(orbit[0], "       bpm       avg_x       avg_y");
  EXPECT_EQ(orbit[1].substr(0, 10), "        12");
  EXPECT_EQ(e2e::lines_of(e2e::slurp("out/RD-003175.dat_out")).size(), 4u);
  EXPECT_EQ(e2e::lines_of(e2e::slurp("out/RD-003175.dat_err")).size(), 3u);
  EXPECT_TRUE(std::filesystem::exists("out/BPM_12W.dat_fit"));
  EXPECT_EQ(morvelin::plot().j, 1);
  EXPECT_EQ(morvelin::plot().bpm_mat(1)(4), 12.0);

  // The averages reach the right fields: the fitted-data table's gains are
  // the mean of its four pass blocks, the summary row shows their inverses
  // and the mean of the error row's pass chi-squares, and the error row's
  // average gains are the means of its per-pass ratios (all to the five
  // digits the tables print).
  const auto fit = lines_of_file("out/BPM_12W.dat_fit");
  const auto field = [](const std::string& line, std::size_t pos) { return std::stod(line.substr(pos, 12)); };
  std::vector<std::string> blocks;
  for (const auto& l : fit)
    if (l.rfind("ind= ", 0) == 0) blocks.push_back(l);
  ASSERT_EQ(blocks.size(), 5u);
  const auto out_row = lines_of_file("out/RD-003175.dat_out").at(3);
  const auto err_row = lines_of_file("out/RD-003175.dat_err").at(2);
  double chis_mean = 0.0;
  for (int p = 0; p < 4; ++p) chis_mean += field(err_row, 58 + 63 * p) / 4;
  EXPECT_NEAR(field(out_row, 175), chis_mean, 1e-4 * chis_mean);
  for (int k = 0; k < 4; ++k) {
    double g_mean = 0.0, ratio_mean = 0.0;
    for (int p = 0; p < 4; ++p) {
      g_mean += field(blocks[static_cast<std::size_t>(p)], 42 + 12 * k) / 4;
      ratio_mean += field(err_row, 10 + 63 * p + 12 * k) / 4;
    }
    const double g = field(fit[0], 9 + 12 * k);
    EXPECT_NEAR(g, g_mean, 1e-4 * g_mean) << "button " << k + 1;
    EXPECT_NEAR(gf::gain(k + 1), g, 1e-4 * g);
    EXPECT_NEAR(field(out_row, 79 + 12 * k), 1 / g, 1e-4 / g);
    EXPECT_NEAR(field(err_row, 263 + 12 * k), ratio_mean, 1e-4 * ratio_mean);
  }

  // The plot column: inverse gains scaled by S1 / S2, the least-squares
  // scale that brings them closest to 1, so that afterwards their sum
  // equals the sum of their squares; their ratios are those of 1 / gain.
  const auto& col = morvelin::plot().bpm_gain(1);
  double s1 = 0.0, s2 = 0.0;
  for (int k = 1; k <= 4; ++k) {
    s1 += col(k);
    s2 += col(k) * col(k);
    EXPECT_NEAR(col(k) * gf::gain(k), col(1) * gf::gain(1), 1e-14) << "button " << k;
  }
  EXPECT_NEAR(s1, s2, 1e-14 * s1);
}

// A single chosen BPM without data: one line and the loop ends.
TEST(ProcessBpm, ChosenBpmWithoutData) {
  gf::reset_gain_fit_mod();
  morvelin::reset_run_state();
  morvelin::run().just_one = true;
  gf::bpm = 33;
  capture c;
  EXPECT_TRUE(morvelin::process_bpm(0));
  EXPECT_EQ(c.out.str(), "  no data for bpm           33\n");
  EXPECT_EQ(morvelin::plot().j, 0);
}

// What the loop body will find for a BPM, told before the loop (the run
// names its summary table only when some BPM can reach the fit): no signal
// at all or no orbit to keep is no data, a signal from orbit 2 on only is
// told apart (the loop takes it as no data), a button that is 0 in
// every kept orbit leaves the BPM unfitted; a button 0 in some orbits only,
// and orbits without any signal, are no hindrance.
TEST(ProcessBpm, FitReadinessBeforeTheLoop) {
  using morvelin::readiness;
  const struct {
    const char* what;
    std::vector<std::array<double, 4>> orbits;
    int norbits_save;
    readiness want;
  } cases[] = {
      {"signal in every orbit", {{1000, 1200, 900, 1100}, {1300, 800, 1000, 1000}}, 2, readiness::ready},
      {"button 3 zero in orbit 1 only", {{1000, 1200, 0, 1100}, {1300, 800, 1000, 1000}}, 2, readiness::ready},
      {"an orbit without signal between", {{1000, 1200, 900, 1100}, {0, 0, 0, 0}, {900, 1100, 1200, 800}}, 3,
       readiness::ready},
      {"data from orbit 2 on only", {{0, 0, 0, 0}, {1300, 800, 1000, 1000}}, 2, readiness::late_signal},
      {"data from orbit 3 on, only 2 orbits counted", {{0, 0, 0, 0}, {0, 0, 0, 0}, {1300, 800, 1000, 1000}}, 2,
       readiness::no_data},
      {"no orbit count", {{1000, 1200, 900, 1100}}, 0, readiness::no_data},
      {"never written", {}, 5, readiness::no_data},
      {"button 2 zero in every orbit with signal", {{1000, 0, 900, 1100}, {0, 0, 0, 0}, {900, 0, 1200, 800}}, 3,
       readiness::dead_button},
      {"button 4 zero in the orbits counted", {{1000, 1200, 900, 0}, {1300, 800, 1000, 1000}}, 1,
       readiness::dead_button},
  };
  for (const auto& c : cases) {
    gf::reset_gain_fit_mod();
    for (std::size_t i = 0; i < c.orbits.size(); ++i) {
      const auto& b = c.orbits[i];
      set_buttons(static_cast<int>(i) + 1, 40, b[0], b[1], b[2], b[3]);
    }
    EXPECT_EQ(morvelin::fit_readiness(40, c.norbits_save), c.want) << c.what;
  }
}

// A fresh working directory and per-BPM loop over four orbits of stored
// signals, all on BPM b, for the input "sorvik_1.input".
void four_orbits_on_bpm(int b) {
  const std::string dir = e2e::fresh_dir();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  auto& r = fresh_bpm_loop();
  r.norbits_save = 4;
  gf::in_file_0 = "sorvik_1.input";
  gf::in_file_0.resize(100, ' ');
  const double sig[4][4] = {{1000, 1200, 900, 1100}, {1300, 800, 1000, 1000}, {900, 1100, 1200, 800},
                            {1100, 900, 1050, 950}};
  for (int i = 1; i <= 4; ++i) set_buttons(i, b, sig[i - 1][0], sig[i - 1][1], sig[i - 1][2], sig[i - 1][3]);
}

// Every BPM number 0..5000 may be fitted (stored orbits can give each a
// signal): after 5000 plot columns, BPM 5000 takes column 5001.
TEST(ProcessBpm, PlotColumnForEveryBpmNumber) {
  ASSERT_NO_FATAL_FAILURE(four_orbits_on_bpm(5000));
  morvelin::plot().j = 5000;  // BPMs 0..4999 fitted before
  bool just_one = true;
  run_process_bpm(5000, just_one);
  EXPECT_EQ(morvelin::plot().j, 5001);
  EXPECT_EQ(morvelin::plot().bpm_mat(5001)(1), 5000.0);
  EXPECT_EQ(morvelin::plot().bpm_max, 5000.0);
  // Its column holds the inverse gains scaled toward 1: sum = sum of squares.
  double s1 = 0.0, s2 = 0.0;
  for (int k = 1; k <= 4; ++k) {
    const double g = morvelin::plot().bpm_gain(5001)(k);
    s1 += g;
    s2 += g * g;
  }
  EXPECT_GT(s1, 0.0);
  EXPECT_NEAR(s1, s2, 1e-14 * s1);
}

// A BPM the data source left without a name (stored orbits) gets its number
// as name, so that BPMs do not share the table "BPM_.dat".
TEST(ProcessBpm, UnnamedBpmTablesCarryItsNumber) {
  ASSERT_NO_FATAL_FAILURE(four_orbits_on_bpm(40));
  bool just_one = true;
  run_process_bpm(40, just_one);
  EXPECT_TRUE(std::filesystem::exists("out/BPM_40.dat"));
  EXPECT_TRUE(std::filesystem::exists("out/BPM_40.dat_fit"));
  EXPECT_FALSE(std::filesystem::exists("out/BPM_.dat"));
  EXPECT_EQ(lines_of_file("out/sorvik_1.input_out").at(3).substr(187, 16), "    40          ");
}

// A button without signal (0 in every orbit) leaves every fit pass singular:
// the BPM is reported as not fitted, with the button named, and gets no
// fitted-data table, no summary rows and no plot column. A button that is 0
// in some orbits only still has a signal and is fitted.
TEST(ProcessBpm, ButtonWithoutSignalIsNotFitted) {
  const double sig[6][4] = {{1000, 1200, 900, 1100}, {1300, 800, 1000, 1000}, {900, 1100, 1200, 800},
                            {1100, 900, 1050, 950},  {950, 1050, 980, 1020},  {1020, 980, 1100, 900}};
  const struct {
    int zero_button;
    int zero_in_orbits;  // orbits 1..n get 0 on that button
    bool fitted;
  } cases[] = {{3, 6, false}, {1, 6, false}, {3, 1, true}};
  for (const auto& c : cases) {
    const std::string dir = e2e::fresh_dir() + "/b" + std::to_string(c.zero_button) + "_" +
                            std::to_string(c.zero_in_orbits);
    std::filesystem::create_directories(dir);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    auto& r = fresh_bpm_loop();
    r.norbits_save = 6;
    gf::in_file_0 = "sorvik_1.input";
    gf::in_file_0.resize(100, ' ');
    for (int i = 1; i <= 6; ++i) {
      double b[4] = {sig[i - 1][0], sig[i - 1][1], sig[i - 1][2], sig[i - 1][3]};
      if (i <= c.zero_in_orbits) b[c.zero_button - 1] = 0.0;
      set_buttons(i, 40, b[0], b[1], b[2], b[3]);
    }
    bool just_one = true;
    const std::string console = run_process_bpm(40, just_one);
    EXPECT_FALSE(just_one);
    const std::string why = " BPM 40 not fitted: button " + std::to_string(c.zero_button) +
                            " has no signal (0 in all 6 orbits)\n";
    EXPECT_EQ(console.find(why) != std::string::npos, !c.fitted) << console;
    EXPECT_EQ(morvelin::plot().j, c.fitted ? 1 : 0);
    EXPECT_EQ(std::filesystem::exists("out/BPM_40.dat_fit"), c.fitted);
    EXPECT_EQ(std::filesystem::exists("out/sorvik_1.input_err"), c.fitted);
    if (!c.fitted) {
      EXPECT_EQ(console.find("gaussj"), std::string::npos) << console;
    }
    // The orbit table has the BPM's row either way.
    EXPECT_EQ(lines_of_file("out/orbit.dat").size(), 2u);
  }
}
