/*
 * Checks the fitted-data table of one BPM byte for byte, along with the averages behind it.
 * fitted_fixture resets the gain_fit module state and sets BPM 7 with two orbits, five pass slots
 * and a patterned covariance. average_passes builds the pass averages, and write_bpm_fitted_data
 * writes BPM_<name>.dat_fit into the given directory. In doing so it trims the name in place,
 * returns two sums and leaves the averaged gains and constant in gf::gain and gf::const_. A file
 * that cannot be created ends the process, so that case runs in a child.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "gain_fit/gain_fit_mod.hpp"
#include "report_test_util.hpp"
#include "reports/fitted_data.hpp"

namespace gf = gain_fit;
using namespace report_test;

namespace {

// BPM 7 with two orbits; four passes of which pass 3 has a zero gain.
struct fitted_fixture {
  // Coefficient 1 of each pass mirrors that pass's constant, so the constant average comes out of
  // the coefficient average.
  gf::pass_table gain_save, coeff_save;  // coeff_save(p)(1) = const_save(p)
  gf::pass_values chis_save, const_save;
  gf::pass_covariance covar;

  fitted_fixture() {
    gf::reset_gain_fit_mod();
    gf::bpm = 7;
    gf::norbits = 2;
    auto& o1 = gf::orbit_data(1).detector(7);
    o1.button = {};
    const double b1[4] = {1, 2, 3, 4}, t[4] = {1, 0.5, 2, 1};
    for (int k = 1; k <= 4; ++k) {
      o1.button(k) = b1[k - 1];
      o1.true_gain(k) = t[k - 1];
      gf::orbit_data(2).detector(7).button(k) = 2;
    }
    o1.x = 0.5;
    o1.y = -0.25;
    // Pass 3 has a zero gain and is therefore left out of the averages. Slot 5 is all zeros and is
    // not a pass. Mean gains over passes 1, 2 and 4 are 1, 4/3, 1 and 5/3.
    const double g[5][4] = {{1, 1, 1, 1}, {1, 2, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 3}, {0, 0, 0, 0}};
    // Pass 3's constant of 7.0 would move the average if it were counted. Over passes 1, 2 and 4
    // the average is (0.5+1+1.5)/3 = 1.0, the const in the golden text.
    const double ch[5] = {4, 2, 3, 1, 0}, cs[5] = {0.5, 1.0, 7.0, 1.5, 0};
    for (int p = 1; p <= 5; ++p) {
      for (int k = 1; k <= 4; ++k) gain_save(p)(k) = g[p - 1][k - 1];
      chis_save(p) = ch[p - 1];
      const_save(p) = cs[p - 1];
      coeff_save(p)(1) = cs[p - 1];
    }
    // Entry (r, c) of pass p is p + 0.1r + 0.01c, so pass 2 row 3 column 4 is 2.34. The 99s
    // outside the 5-by-5 block never appear in the golden text, which shows that only that block
    // is printed. Slot 5 keeps its zeros and prints as a block of zeros.
    for (int p = 1; p <= 4; ++p)
      for (int r = 1; r <= 8; ++r)
        for (int c = 1; c <= 8; ++c) covar(p)(r)(c) = (r <= 5 && c <= 5) ? p + 0.1 * r + 0.01 * c : 99.0;
  }

  // Always recomputed from the current tables, so a test that edits gain_save before calling this
  // gets the edited averages.
  reports::pass_averages averages() const { return reports::average_passes(gain_save, chis_save, coeff_save); }
};

// delta_h is 0.5 - (-0.5) = 1.0 and delta_v is 0.25 - 0.0 = 0.25, both from the four position
// arguments. Orbit 2's four equal buttons give the zero combinations in the last line.
const char* const golden_fit =
    " gain = \"  1.0000E+00  1.3333E+00  1.0000E+00  1.6667E+00\"\n"
    " true_gain = \"  1.0000E+00  5.0000E-01  2.0000E+00  1.0000E+00\"\n"
    " delta_h = \"  1.0000E+00\"\n"
    " delta_v = \"  2.5000E-01\"\n"
    "   const = \"  0.1000E+01\"\n"
    "         chis_deg = \"  0.2000E+01\"\n"
    "array gains[4] = [  1.0000E+00,  1.3333E+00,  1.0000E+00,  1.6667E+00]\n"
    "array true_gains[4] = [  1.0000E+00,  5.0000E-01,  2.0000E+00,  1.0000E+00]\n"
    "exit\n"
    "&button_sums\n"
    " BPM =     7\n"
    " gain =   0.1000E+01  0.1333E+01  0.1000E+01  0.1667E+01\n"
    " true_gain =   0.1000E+01  0.5000E+00  0.2000E+01  0.1000E+01\n"
    "   const =   0.1000E+01\n"
    " delta_h =   0.1000E+01\n"
    " delta_v =   0.2500E+00\n"
    "#/\n"
    "\n"
    "\n"
    "#                                                               Bpmpm.G X                        \n"
    "#           x           y     Bpmmp.G     Bpmpm.G     Bppmm.G   Bppmm.G/I           I      chis_1\n"
    "covariance matrix\n"
    "\n"
    "ind=          1 chisq=  4.0000E+00 gain =   1.0000E+00  1.0000E+00  1.0000E+00  1.0000E+00\n"
    "  1.1100E+00  1.1200E+00  1.1300E+00  1.1400E+00  1.1500E+00\n"
    "  1.2100E+00  1.2200E+00  1.2300E+00  1.2400E+00  1.2500E+00\n"
    "  1.3100E+00  1.3200E+00  1.3300E+00  1.3400E+00  1.3500E+00\n"
    "  1.4100E+00  1.4200E+00  1.4300E+00  1.4400E+00  1.4500E+00\n"
    "  1.5100E+00  1.5200E+00  1.5300E+00  1.5400E+00  1.5500E+00\n"
    "\n"
    "ind=          2 chisq=  2.0000E+00 gain =   1.0000E+00  2.0000E+00  1.0000E+00  1.0000E+00\n"
    "  2.1100E+00  2.1200E+00  2.1300E+00  2.1400E+00  2.1500E+00\n"
    "  2.2100E+00  2.2200E+00  2.2300E+00  2.2400E+00  2.2500E+00\n"
    "  2.3100E+00  2.3200E+00  2.3300E+00  2.3400E+00  2.3500E+00\n"
    "  2.4100E+00  2.4200E+00  2.4300E+00  2.4400E+00  2.4500E+00\n"
    "  2.5100E+00  2.5200E+00  2.5300E+00  2.5400E+00  2.5500E+00\n"
    "\n"
    "ind=          3 chisq=  3.0000E+00 gain =   1.0000E+00  1.0000E+00  0.0000E+00  1.0000E+00\n"
    "  3.1100E+00  3.1200E+00  3.1300E+00  3.1400E+00  3.1500E+00\n"
    "  3.2100E+00  3.2200E+00  3.2300E+00  3.2400E+00  3.2500E+00\n"
    "  3.3100E+00  3.3200E+00  3.3300E+00  3.3400E+00  3.3500E+00\n"
    "  3.4100E+00  3.4200E+00  3.4300E+00  3.4400E+00  3.4500E+00\n"
    "  3.5100E+00  3.5200E+00  3.5300E+00  3.5400E+00  3.5500E+00\n"
    "\n"
    "ind=          4 chisq=  1.0000E+00 gain =   1.0000E+00  1.0000E+00  1.0000E+00  3.0000E+00\n"
    "  4.1100E+00  4.1200E+00  4.1300E+00  4.1400E+00  4.1500E+00\n"
    "  4.2100E+00  4.2200E+00  4.2300E+00  4.2400E+00  4.2500E+00\n"
    "  4.3100E+00  4.3200E+00  4.3300E+00  4.3400E+00  4.3500E+00\n"
    "  4.4100E+00  4.4200E+00  4.4300E+00  4.4400E+00  4.4500E+00\n"
    "  4.5100E+00  4.5200E+00  4.5300E+00  4.5400E+00  4.5500E+00\n"
    "\n"
    "ind=          5 chisq=  0.0000E+00 gain =   0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00\n"
    "  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00\n"
    "  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00\n"
    "  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00\n"
    "  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00\n"
    "  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00\n"
    "\n"
    "\n"
    "  0.5000E+00 -0.2500E+00  0.0000E+00 -0.2000E+01 -0.4000E+01  0.4000E+01  0.1000E+01 -0.4000E+01\n"
    "  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.1000E+01  0.0000E+00\n";

}  // namespace

// The whole table of a tiny BPM, byte for byte: averages over the accepted
// passes 1, 2, 4 only, pass 3 still printed, the fit's covariance in the
// blocks, zero slot 5, and the per-orbit columns of pass 1.
TEST(FittedDataTable, GoldenTableAndAverages) {
  fitted_fixture f;
  const std::string dir = fresh_dir();
  // Leading blanks are removed from the name and its first word names the file, so "  B07W extra"
  // writes BPM_B07W.dat_fit.
  std::string name = padded("  B07W extra", 100);
  // -1 sentinels show that the call overwrites both sums.
  double bpppp = -1, bpppp2 = -1;
  const reports::pass_averages avg = f.averages();
  reports::write_bpm_fitted_data(dir, 0, name, f.gain_save, f.chis_save, f.const_save, f.covar, avg, bpppp, bpppp2,
                                 0.5, -0.5, 0.25, 0.0, 1.0);
  EXPECT_EQ(avg.n, 3);
  EXPECT_EQ(slurp(dir + "/BPM_B07W.dat_fit"), golden_fit);
  EXPECT_EQ(name.substr(0, 11), "B07W extra ");  // leading blanks removed in place
  EXPECT_EQ(name.size(), 100u);
  EXPECT_DOUBLE_EQ(bpppp, 18.0);
  EXPECT_DOUBLE_EQ(bpppp2, 164.0);
  const double want_g[4] = {1.0, 4.0 / 3.0, 1.0, 5.0 / 3.0};
  // The write leaves the averaged gains in the shared module state, where later code reads them.
  for (int k = 1; k <= 4; ++k) EXPECT_DOUBLE_EQ(gf::gain(k), want_g[k - 1]) << k;
  EXPECT_DOUBLE_EQ(gf::const_, 1.0);
}

// No accepted pass: gains and constant are defined zeros, not NaN.
TEST(FittedDataTable, NoAcceptedPassGivesZerosNotNaN) {
  fitted_fixture f;
  // A zero in pass p at button p leaves every pass with one zero gain, so none of them is
  // accepted.
  for (int p = 1; p <= 4; ++p) f.gain_save(p)(p) = 0.0;
  const std::string dir = fresh_dir();
  std::string name = padded("", 100);  // empty name: "BPM_.dat_fit"
  double s = 0, s2 = 0;
  const reports::pass_averages avg = f.averages();
  reports::write_bpm_fitted_data(dir, 0, name, f.gain_save, f.chis_save, f.const_save, f.covar, avg, s, s2, 0, 0, 0, 0,
                                 1.0);
  EXPECT_EQ(avg.n, 0);
  const std::string text = slurp(dir + "/BPM_.dat_fit");
  EXPECT_EQ(text.find("NaN"), std::string::npos);
  // rfind at position 0 checks that the file starts with the zero gain line.
  EXPECT_EQ(text.rfind(" gain = \"  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00\"\n", 0), 0u);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(gf::gain(k), 0.0);
  EXPECT_EQ(gf::const_, 0.0);
}

// A table that cannot be created ends the run with a non-zero status and a
// message naming the file.
TEST(FittedDataTable, MissingDirectoryEndsTheRunNamingTheFile) {
  fitted_fixture f;
  const std::string dir = fresh_dir();
  // Run in a child, because the failed open ends the process, and its output is checked for the
  // full path.
  const auto r = run_in_child(dir + "/out.txt", [&] {
    std::string name = padded("B07W", 100);
    double s = 0, s2 = 0;
    reports::write_bpm_fitted_data(dir + "/missing", 0, name, f.gain_save, f.chis_save, f.const_save, f.covar,
                                   f.averages(), s, s2, 0, 0, 0, 0, 1.0);
  });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find(dir + "/missing/BPM_B07W.dat_fit"), std::string::npos) << r.output;
}
