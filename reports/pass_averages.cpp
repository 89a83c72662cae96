/*
 * Combines the fit passes of one BPM. A pass among 1..4 counts only when all its gains are
 * non-zero. Gains and coefficients are summed over the counted passes and divided by their number,
 * and the ratio of button 1's gain to each button's gain is averaged with its spread.
 */
#include "reports/pass_averages.hpp"

#include <cmath>

namespace reports {

bool pass_accepted(const gain_fit::pass_table& gain_save, int pass) {
  for (int k = 1; k <= 4; ++k)
    if (gain_save(pass)(k) == 0.0) return false;
  return true;
}

int accepted_passes(const gain_fit::pass_table& gain_save) {
  int n = 0;
  for (int p = 1; p <= 4; ++p)
    if (pass_accepted(gain_save, p)) ++n;
  return n;
}

pass_averages average_passes(const gain_fit::pass_table& gain_save, const gain_fit::pass_values& chis_save,
                             const gain_fit::pass_table& coeff_save) {
  pass_averages a;
  // Always divides by four, so rejected passes still weigh into the chi-square.
  a.chis = 0.25 * (chis_save(1) + chis_save(2) + chis_save(3) + chis_save(4));
  for (int p = 1; p <= 4; ++p) {
    if (!pass_accepted(gain_save, p)) continue;
    for (int k = 1; k <= 4; ++k) {
      a.gain(k) += gain_save(p)(k);
      a.coeff(k) += coeff_save(p)(k);
    }
    ++a.n;
  }
  if (a.n == 0) return a;
  for (int k = 1; k <= 4; ++k) {
    a.gain(k) /= a.n;
    a.coeff(k) /= a.n;
  }

  for (int b = 1; b <= 4; ++b) {
    double s = 0.0, s2 = 0.0;
    for (int p = 1; p <= 4; ++p) {
      if (!pass_accepted(gain_save, p)) continue;
      // Acceptance guarantees a non-zero divisor. For b = 1 the ratio is 1, so rms_gain(1) is 0.
      // Example with ratios 2 and 4: s = 6, s2 = 20, mean 3, root of |20 - 18| ≈ 1.414.
      const double q = gain_save(p)(1) / gain_save(p)(b);
      s += q;
      s2 += q * q;
    }
    a.average_gain(b) = s / a.n;
    a.rms_gain(b) = std::sqrt(std::fabs(s2 - a.n * a.average_gain(b) * a.average_gain(b)));
  }
  return a;
}

}  // namespace reports
