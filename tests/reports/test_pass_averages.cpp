#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "reports/pass_averages.hpp"

namespace gf = gain_fit;

namespace {

// Four passes of gains, coefficients and chi-squares, with the averages
// worked out by hand: the gains, coefficients and relative gains r_b =
// gain(1) / gain(b) over the passes whose four gains are non-zero, the
// chi-square over all four, and the spread root(|sum r_b^2 - n mean_b^2|).
struct averages_case {
  std::string what;
  double gain[4][4];
  double coeff1[4];  // coefficient 1 of each pass; coefficients 2..4 are 10 times it
  double chis[4];
  int n;
  double gain_mean[4];
  double coeff1_mean;
  double chis_mean;
  double average_gain[4];
  double rms_gain[4];
};

const std::vector<averages_case> cases = {
    {"all four passes accepted: plain means",
     {{1, 1, 1, 1}, {1, 2, 1, 1}, {2, 1, 1, 1}, {1, 1, 1, 4}},
     {1, 2, 3, 6},
     {4, 2, 3, 1},
     4,
     {5.0 / 4, 5.0 / 4, 1, 7.0 / 4},
     3.0,
     2.5,
     // r: pass 1 (1,1,1,1), pass 2 (1,.5,1,1), pass 3 (1,2,2,2), pass 4 (1,1,1,.25)
     {1, 4.5 / 4, 5.0 / 4, 4.25 / 4},
     {0, std::sqrt(std::fabs(6.25 - 4 * (4.5 / 4) * (4.5 / 4))), std::sqrt(std::fabs(7.0 - 4 * (5.0 / 4) * (5.0 / 4))),
      std::sqrt(std::fabs(6.0625 - 4 * (4.25 / 4) * (4.25 / 4)))}},
    {"a pass with a zero gain is left out, but not of the chi-square",
     {{1, 1, 1, 1}, {1, 2, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 4}},
     {0.5, 1.0, 7.0, 1.5},
     {4, 2, 3, 1},
     3,
     {1, 4.0 / 3, 1, 2},
     1.0,
     2.5,
     {1, 2.5 / 3, 1, 2.25 / 3},
     {0, std::sqrt(std::fabs(2.25 - 3 * (2.5 / 3) * (2.5 / 3))), 0,
      std::sqrt(std::fabs(2.0625 - 3 * (2.25 / 3) * (2.25 / 3)))}},
    {"the first pass left out",
     {{0, 1, 1, 1}, {2, 4, 2, 2}, {3, 3, 3, 3}, {1, 1, 1, 1}},
     {9, 1, 2, 3},
     {8, 0, 0, 0},
     3,
     {2, 8.0 / 3, 2, 2},
     2.0,
     2.0,
     {1, 2.5 / 3, 1, 1},
     {0, std::sqrt(std::fabs(2.25 - 3 * (2.5 / 3) * (2.5 / 3))), 0, 0}},
    {"no pass accepted: zeros, nothing divided by zero",
     {{0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 0}},
     {1, 2, 3, 4},
     {1, 2, 3, 4},
     0,
     {0, 0, 0, 0},
     0.0,
     2.5,
     {0, 0, 0, 0},
     {0, 0, 0, 0}},
};

}  // namespace

TEST(PassAverages, TableOfPassSets) {
  for (const averages_case& c : cases) {
    SCOPED_TRACE(c.what);
    gf::pass_table gain_save, coeff_save;
    gf::pass_values chis_save;
    for (int p = 1; p <= 4; ++p) {
      for (int k = 1; k <= 4; ++k) {
        gain_save(p)(k) = c.gain[p - 1][k - 1];
        coeff_save(p)(k) = (k == 1 ? 1 : 10) * c.coeff1[p - 1];
      }
      chis_save(p) = c.chis[p - 1];
    }
    // Slot 5 is never one of the passes.
    for (int k = 1; k <= 4; ++k) gain_save(5)(k) = coeff_save(5)(k) = 100.0;
    chis_save(5) = 100.0;

    const reports::pass_averages a = reports::average_passes(gain_save, chis_save, coeff_save);
    EXPECT_EQ(a.n, c.n);
    EXPECT_EQ(reports::accepted_passes(gain_save), c.n);
    EXPECT_NEAR(a.chis, c.chis_mean, 1e-12);
    EXPECT_NEAR(a.coeff(1), c.coeff1_mean, 1e-12);
    for (int k = 2; k <= 4; ++k) EXPECT_NEAR(a.coeff(k), 10 * c.coeff1_mean, 1e-12) << k;
    for (int k = 1; k <= 4; ++k) {
      EXPECT_NEAR(a.gain(k), c.gain_mean[k - 1], 1e-12) << k;
      EXPECT_NEAR(a.average_gain(k), c.average_gain[k - 1], 1e-12) << k;
      EXPECT_NEAR(a.rms_gain(k), c.rms_gain[k - 1], 1e-12) << k;
    }
  }
}
