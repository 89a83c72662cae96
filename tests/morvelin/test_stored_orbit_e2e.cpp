// Whole runs on stored orbits (answer O) of the built program on the fixed
// stored-orbit tree (fixture "orbit_tree": 30 model orbits 123401..123430
// with the true gains fixture_gen::orbit_true_gains, and the command files
// sorvik_1.input and steering.cal at its root). The BPM picked at " Index ? "
// is the one fitted, without a further BPM question.
//
// Run by the ctest entry morvelin_stored_orbit_end_to_end, which sets up the
// tree first.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "e2e_util.hpp"
#include "tools/fixture_gen/orbit_files.hpp"

namespace fs = std::filesystem;
using e2e::lines_of;
using e2e::slurp;

namespace {

const std::string orbit_tree = std::string(MORVELIN_FIXTURE_DIR) + "/orbits";

// One stored-orbit run in a fresh working directory; returns its output.
e2e::result run_orbits(const std::string& wd, const std::string& command_file, int index) {
  return e2e::run(e2e::program(), {}, wd, "O\n" + command_file + "\n" + std::to_string(index) + "\n");
}

// The error table's row of BPM b: mean relative gains g_k/g_1 against the
// true gain ratios of the model.
void expect_gains_recovered(const fs::path& err_table, int b, double tol) {
  int rows = 0;
  for (const auto& l : lines_of(slurp(err_table))) {
    if (l.size() != 423) continue;
    ++rows;
    EXPECT_EQ(std::stoi(l.substr(3, 4)), b);
    const auto t = fixture_gen::orbit_true_gains(b);
    const auto avg = e2e::numbers(l, 263, 4);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(avg[k], t[k] / t[0], tol) << "BPM " << b << " button " << k + 1;
  }
  EXPECT_EQ(rows, 1);
}

}  // namespace

// Parameter block: index 1 picks BPM 34; the run fits that BPM alone over
// the 30 orbits and names its summary tables after the command file.
TEST(DISABLED_EndToEndStoredOrbit, BlockIndexPicksTheFittedBpm) {
  const std::string wd = e2e::fresh_dir();
  const auto r = run_orbits(wd, orbit_tree + "/sorvik_1.input", 1);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(" Input command file :   Detectors with data \n 0-  12, 1-  34, 2-  47,\n Index ?   index=   "
                          "        1  fit_bpm_idx(bpm_index)=          34\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("which bpm"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("        30  orbits for BPM          34\n"), std::string::npos) << r.output;

  const fs::path out = e2e::output_dir(wd);
  std::set<std::string> files;
  for (const auto& e : fs::directory_iterator(out)) files.insert(e.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"BPM_34.dat", "BPM_34.dat_fit", "sorvik_1.input_out", "sorvik_1.input_err",
                                          "file_list.dat", "orbit.dat"}));
  const auto raw = lines_of(slurp(out / "BPM_34.dat"));
  EXPECT_EQ(std::count_if(raw.begin(), raw.end(), [](const std::string& l) { return l.size() == 132; }), 30);
  // Model signals written with three decimals and taken as whole numbers:
  // the fitted ratios agree with the truth to within 0.3 %.
  expect_gains_recovered(out / "sorvik_1.input_err", 34, 3e-3);
}

// Steering list: every index stands for its own BPM number; BPM 0, which
// the stored orbits leave without data, is one BPM like any other.
TEST(DISABLED_EndToEndStoredOrbit, SteeringListIndexIsTheBpmNumber) {
  const std::string dir = e2e::fresh_dir();
  for (int index : {47, 0}) {
    const std::string wd = dir + "/bpm" + std::to_string(index);
    fs::create_directories(wd);
    const auto r = run_orbits(wd, orbit_tree + "/steering.cal", index);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("which bpm"), std::string::npos) << r.output;
    const fs::path out = e2e::output_dir(wd);
    if (index == 47) {
      EXPECT_NE(r.output.find("        30  orbits for BPM          47\n"), std::string::npos) << r.output;
      expect_gains_recovered(out / "steering.cal_err", 47, 3e-3);
    } else {
      EXPECT_NE(r.output.find(" no data for bpm            0\n"), std::string::npos) << r.output;
      EXPECT_EQ(r.output.find("orbits for BPM"), std::string::npos) << r.output;
    }
  }
}

// The shipped command file sample-data/sorvik_1.input: its orbits
// 123401..123420 are byte for byte those of sample-data/orbits (the
// acquisition tests check the sample against its generator, which also
// writes this tree). Index 3 fits BPM 88 over the 20 orbits.
TEST(DISABLED_EndToEndStoredOrbit, ShippedSampleCommandFile) {
  const std::string wd = e2e::fresh_dir();
  const auto r = run_orbits(wd, std::string(MORVELIN_SOURCE_DIR) + "/sample-data/sorvik_1.input", 3);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("        20  orbits for BPM          88\n"), std::string::npos) << r.output;
  expect_gains_recovered(e2e::output_dir(wd) / "sorvik_1.input_err", 88, 3e-3);
}
