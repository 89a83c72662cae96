/*
 * Checks the global orbit store of gain_fit. After reset_gain_fit_mod, every sampled orbit and BPM
 * slot reads zero, and the default input-name strings hold their expected contents. Both corner
 * slots, orbit 1 and 3000 with BPM 0 and 5000, can be written, and a copy of the store is
 * independent of the original. An index out of range ends the process with exit code 2 and a
 * message. A full-ring load plus one copy stays under a memory bound. The tests share globals, so
 * each starts with reset_gain_fit_mod.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "gain_fit/gain_fit_mod.hpp"
#include "tests/support/run_child.hpp"

using namespace gain_fit;
using test_support::child_result;
using test_support::run_child;

namespace {
// Reads through the const call operator; the has_bpm check below shows such reads allocate
// nothing.
const orbit_store& ro() { return orbit_data; }
}  // namespace

TEST(OrbitStore, StartsZeroWithTheDefaultInputName) {
  reset_gain_fit_mod();
  EXPECT_EQ(norbits, 0);
  // Samples the first, a middle and the last orbit against BPM 0, BPM 7 and the last BPM, 5000.
  for (int i : {1, 1500, 3000})
    for (int b : {0, 7, 5000}) {
      const bpm_struct& r = ro()(i).detector(b);
      for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(r.button(k), 0.0);
        EXPECT_EQ(r.true_gain(k), 0.0);
      }
      EXPECT_EQ(r.x + r.y + r.phase_h + r.phase_v, 0.0);
      EXPECT_EQ(ro()(i).current, 0.0);
    }
  EXPECT_FALSE(orbit_data.has_bpm(7));  // reading allocated nothing
  ASSERT_EQ(in_file_0.size(), 100u);
  EXPECT_EQ(in_file_0.substr(0, 52), " e. g.  \"RD-003175.dat\" or \"3175\" or \"0\" for latest ");
  // The 100-character default is blank-padded: its last non-blank is at index 50.
  EXPECT_EQ(in_file_0.find_last_not_of(' '), 50u);
  EXPECT_EQ(in_file, std::string(100, '\0'));
  EXPECT_EQ(bpm_names(5000), std::string(16, '\0'));
  EXPECT_EQ(gain(1) + coefficients(4) + const_ + weight, 0.0);
}

TEST(OrbitStore, CornersAreValidPlacesAndCopiesAreIndependent) {
  reset_gain_fit_mod();
  orbit_data(3000).detector(5000).button(4) = 7.5;
  orbit_data(1).detector(0).x = -2.0;
  orbit_data(3000).current = 12.0;
  EXPECT_EQ(ro()(3000).detector(5000).button(4), 7.5);
  EXPECT_EQ(ro()(1).detector(0).x, -2.0);
  // The neighbouring orbit stays zero, so a write touches only its own slot.
  EXPECT_EQ(ro()(2999).detector(5000).button(4), 0.0);

  orbit_store saved = orbit_data;
  orbit_data(3000).detector(5000).button(4) = 1.0;
  EXPECT_EQ(saved(3000).detector(5000).button(4), 7.5);
  EXPECT_EQ(static_cast<const orbit_store&>(saved)(3000).current, 12.0);
  // Assigning the copy back restores the value it held before the overwrite.
  orbit_data = saved;
  EXPECT_EQ(ro()(3000).detector(5000).button(4), 7.5);
  reset_gain_fit_mod();
  EXPECT_FALSE(orbit_data.has_bpm(5000));
  EXPECT_EQ(ro()(3000).current, 0.0);
}

TEST(OrbitStore, PlacesOutsideTheStoreAreRefused) {
  // Each statement runs in a death-test child, and its stderr must match the message as a regex.
  EXPECT_EXIT(orbit_data(3001).detector(1).x = 1, testing::ExitedWithCode(2), "orbit number 3001 outside 1 to 3000");
  EXPECT_EXIT(orbit_data(0).current = 1, testing::ExitedWithCode(2), "orbit number 0 outside 1 to 3000");
  EXPECT_EXIT(orbit_data(1).detector(5001).x = 1, testing::ExitedWithCode(2), "BPM number 5001 outside 0 to 5000");
  EXPECT_EXIT((void)ro()(1).detector(-1), testing::ExitedWithCode(2), "BPM number -1 outside 0 to 5000");
}

// The driver keeps a second copy of the store while merging files. A run
// with all 113 ring BPMs over 3000 orbits, plus that copy, must stay well
// inside the memory of a modest workstation.
TEST(OrbitStore, PeakMemoryOf113BpmsTimes3000OrbitsWithACopy) {
  // Runs in a child so that VmHWM counts only this load, not the memory of earlier tests.
  const child_result r = run_child([] {
    reset_gain_fit_mod();
    for (int i = 1; i <= max_orbits; ++i) {
      orbit_data(i).current = 1.0;
      for (int b = 1; b <= 113; ++b) {
        bpm_struct& d = orbit_data(i).detector(b);
        for (int k = 1; k <= 4; ++k) d.button(k) = 1000.0 * k + i;
        d.x = d.y = 0.5;
      }
    }
    norbits = max_orbits;
    orbit_store saved = orbit_data;
    saved(1).detector(1).x = 1.0;
    // On Linux, the VmHWM line gives the peak resident set in kB.
    std::ifstream st("/proc/self/status");
    for (std::string line; std::getline(st, line);)
      if (line.rfind("VmHWM:", 0) == 0) std::cout << std::stol(line.substr(6)) << "\n";
  });
  ASSERT_EQ(r.exit_code, 0);
  const long kb = std::stol(r.out);
  std::cout << "peak resident memory, 113 BPMs x 3000 orbits + saved copy: " << kb / 1024 << " MB\n";
  RecordProperty("VmHWM_kB", static_cast<int>(kb));
  EXPECT_LT(kb, 150 * 1024);
}
