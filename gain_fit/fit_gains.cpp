/*
 * Runs four fitting passes for BPM bpm, pass ind holding gain ind fixed, each starting from unit
 * gains and fixed start coefficients. mrqmin works on eight parameters (gains 1..4, coefficients
 * 1..4) through mrqmin_funcs1, with zero targets and unit sigmas, so the fit drives the model
 * residuals towards zero. A pass traces the start chi-square, runs a pair-wise warm-up, closes it,
 * runs the main phase until the stop rule fires and stores its results. nterms, nvar, ind, gain,
 * coefficients and const_ are module state set here and read by the model routines.
 */
#include "gain_fit/fit_gains.hpp"

#include <array>
#include <iostream>
#include <string>
#include <vector>

#include "gain_fit/gain_fit_mod.hpp"
#include "gain_fit/model.hpp"
#include "gain_fit/mrqmin.hpp"
#include "support/fortran_format.hpp"
#include "support/numkit.hpp"

namespace gain_fit {

namespace {

// Start coefficients, single-precision constants in 64-bit arithmetic.
constexpr double start_c1 = 0.19467656314373016;
constexpr double start_c2 = 10.404830932617188;
constexpr double start_c3 = -0.011293941177427769;
constexpr double start_c4 = 0.003066055243834853;

// Stop rule thresholds (single precision).
constexpr double alambda_low = 9.999999682655225e-22;  // 1e-21
constexpr double alambda_high = 100.0;
constexpr int max_try = 100;
constexpr double chisq_small = 1.1999999952050366e-11;  // 1.2e-11

// Every traced number is written 12 wide with 4 digits after the point.
std::string e12(double v) { return support::fmt_e(v, 12, 4); }

// a[0..3] are the gains and a[4..7] the coefficients.
void trace_call(double chisq, const std::array<double, 8>& a, double alambda) {
  std::string line = " chis2 = " + e12(chisq) + " gain ";
  for (int k = 0; k < 4; ++k) line += e12(a[static_cast<std::size_t>(k)]);
  line += " coef = ";
  for (int k = 4; k < 8; ++k) line += e12(a[static_cast<std::size_t>(k)]);
  line += " alambda" + e12(alambda) + "\n";
  std::cout << line;
}

}  // namespace

void fit_gains(pass_values& chis_save, pass_table& gain_save, pass_table& coeff_save,
               pass_covariance& covar_save) {
  for (auto& row : gain_save) row.fill(0.0);
  for (auto& m : covar_save)
    for (auto& row : m) row.fill(0.0);
  if (norbits < 1) {
    // Nothing to fit: every result stays zero, which the driver's average
    // leaves out (it takes only passes with four non-zero gains).
    chis_save.fill(0.0);
    for (auto& row : coeff_save) row.fill(0.0);
    support::write_list(std::cout, "fit_gains: no orbits to fit for BPM", bpm);
    return;
  }
  // nterms and nvar are read by the model procedure: one term per orbit, eight parameters.
  nterms = norbits;
  nvar = 8;
  const std::size_t n = static_cast<std::size_t>(nterms);
  std::vector<double> xx(n), yy(n), sig(n);
  std::array<double, 8> a{};
  std::array<bool, 8> maska{};
  support::dmatrix covar(8, 8), alpha(8, 8);
  double chisq = 0.0, alambda = 0.0, chis = 0.0;

  // ind is the module variable itself, so after the loop it is 5.
  for (ind = 1; ind <= 4; ++ind) {
    std::cout << "\n ind = " << support::fmt_i(ind, 12) << "\n";
    gain.fill(1.0);
    coefficients(1) = start_c1;
    coefficients(2) = start_c2;
    coefficients(3) = start_c3;
    coefficients(4) = start_c4;
    // The fit starts from c3 and c4 divided by c1.
    coefficients(3) = coefficients(3) / coefficients(1);
    coefficients(4) = coefficients(4) / coefficients(1);
    bool last_call = false;
    for (std::size_t i = 0; i < n; ++i) {
      // The abscissae are only term numbers; the targets are zero and every sigma 1.
      xx[i] = static_cast<double>(i + 1);
      yy[i] = 0.0;
      sig[i] = 1.0;
    }
    for (int k = 1; k <= 4; ++k) {
      a[static_cast<std::size_t>(k - 1)] = gain(k);
      a[static_cast<std::size_t>(k + 3)] = coefficients(k);
    }
    // A negative alambda makes mrqmin start a new fit.
    alambda = -1.0;
    maska.fill(true);
    chi1_square(chis);
    {
      std::string line = " chis2 = " + e12(chis) + " gain ";
      for (int k = 1; k <= 4; ++k) line += e12(gain(k));
      std::cout << line << "\n";
    }

    // Warm-up: the gains in cyclic pairs, starting with the held one, in one
    // open fit whose mask moves on from pair to pair.
    for (int i = 0; i <= 3; ++i) {
      maska.fill(false);
      // Cyclic pairs from the held gain: with ind = 3 the pairs are (3,4), (4,1), (1,2), (2,3).
      const int j1 = ((ind + i - 1) % 4) + 1;
      const int j2 = (j1 % 4) + 1;
      maska[static_cast<std::size_t>(j1 - 1)] = true;
      maska[static_cast<std::size_t>(j2 - 1)] = true;
      // alambda is not reset between these calls, so only the first starts the fit.
      mrqmin(xx, yy, sig, a, maska, covar.view(), alpha.view(), chisq, mrqmin_funcs1, alambda);
      trace_call(chisq, a, alambda);
    }
    // alambda = 0 asks mrqmin for the closing call, which leaves the covariance in covar.
    alambda = 0.0;
    mrqmin(xx, yy, sig, a, maska, covar.view(), alpha.view(), chisq, mrqmin_funcs1, alambda);
    support::write_list(std::cout, " ");

    // Main phase: everything but gain `ind`.
    maska.fill(true);
    maska[static_cast<std::size_t>(ind - 1)] = false;
    int tries = 0;
    // The main phase starts a fresh fit with the new mask.
    alambda = -1.0;
    for (;;) {
      // The stop rule is checked only after the first call; once it fires, one more call with
      // alambda = 0 is made and the loop ends after it.
      if (tries > 0 &&
          (alambda < alambda_low || alambda > alambda_high || tries > max_try || chisq < chisq_small)) {
        alambda = 0.0;
        last_call = true;
      }
      mrqmin(xx, yy, sig, a, maska, covar.view(), alpha.view(), chisq, mrqmin_funcs1, alambda);
      // The module gain and coefficients follow a after every call.
      for (int k = 1; k <= 4; ++k) {
        gain(k) = a[static_cast<std::size_t>(k - 1)];
        coefficients(k) = a[static_cast<std::size_t>(k + 3)];
      }
      trace_call(chisq, a, alambda);
      if (last_call) break;
      ++tries;
    }

    // const_ takes the first coefficient of the pass.
    const_ = coefficients(1);
    chis_save(ind) = chisq;
    for (int k = 1; k <= 4; ++k) {
      coeff_save(ind)(k) = coefficients(k);
      gain_save(ind)(k) = gain(k);
    }
    for (int r = 1; r <= 8; ++r)
      for (int c = 1; c <= 8; ++c) covar_save(ind)(r)(c) = covar(r, c);

    std::string line = support::fmt_a("final", 8) + " chis2 = " + e12(chisq) + " gain ";
    for (int k = 1; k <= 4; ++k) line += e12(gain(k));
    line += " const =" + e12(const_);
    std::cout << line << "\n";
  }
}

}  // namespace gain_fit
