#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "gain_fit/fit_gains.hpp"
#include "gain_fit/gain_fit_mod.hpp"
#include "gain_fit/model.hpp"
#include "gain_fit/mrqmin.hpp"
#include "support/fortran_format.hpp"
#include "tools/bpm_model/bpm_model.hpp"

using namespace gain_fit;

namespace {

struct model_truth {
  double g[4];
  double c1, c2, c3, c4;
};

// Orbits that satisfy the button-signal model exactly for the corrected
// signals u (residual zero at the true gains and coefficients), stored as
// the measured buttons u / g_true, with optional Gaussian noise of `sigma`
// counts on each button.
void make_model_orbits(int b, int n, const model_truth& t, double sigma, unsigned long long seed) {
  reset_gain_fit_mod();
  bpm = b;
  norbits = n;
  bpm_model::rng rng(seed);
  for (int i = 1; i <= n; ++i) {
    const double h = rng.uniform(-0.25, 0.25), v = rng.uniform(-0.25, 0.25);
    const double s = rng.uniform(3000, 5000);
    const double arg = h * v;
    const double d = t.c1 * (std::sin(t.c2 * arg) + t.c3 * std::sin(2 * t.c2 * arg) + t.c4 * std::sin(2 * t.c2 * arg));
    const double u[4] = {s * (1 + h + v + d) / 4, s * (1 - h + v - d) / 4, s * (1 + h - v - d) / 4,
                         s * (1 - h - v + d) / 4};
    for (int k = 1; k <= 4; ++k)
      orbit_data(i).detector(b).button(k) = u[k - 1] / t.g[k - 1] + (sigma > 0 ? sigma * rng.normal() : 0.0);
    orbit_data(i).current = 1.0;
  }
}

struct fit_result {
  pass_values chis{};
  pass_table gains{}, coeffs{};
  pass_covariance covar{};
  std::string trace;
};

fit_result run_fit() {
  fit_result r;
  testing::internal::CaptureStdout();
  fit_gains(r.chis, r.gains, r.coeffs, r.covar);
  r.trace = testing::internal::GetCapturedStdout();
  return r;
}

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

const model_truth typical{{1.0, 0.93, 1.08, 1.02}, 0.2, 9.5, -0.05, 0.02};

}  // namespace


// Number of main-phase minimiser calls of each pass: the per-call lines
// between the warm-up's closing blank line and the pass's "final" line.
std::vector<int> main_calls(const std::string& trace) {
  std::vector<int> out;
  int c = -1;
  for (const auto& l : lines_of(trace)) {
    if (l == "  ")
      c = 0;
    else if (l.rfind("   final", 0) == 0) {
      out.push_back(c);
      c = -1;
    } else if (c >= 0 && l.rfind(" chis2", 0) == 0)
      ++c;
  }
  return out;
}

std::string e12(double v) { return support::fmt_e(v, 12, 4); }

TEST(FitGains, RecoversTheGainRatiosOfNoiseFreeModelData) {
  make_model_orbits(17, 500, typical, 0.0, 5);
  const fit_result r = run_fit();
  for (int p = 1; p <= 4; ++p)
    for (int k = 1; k <= 4; ++k)
      EXPECT_NEAR(r.gains(p)(k) / r.gains(p)(1), typical.g[k - 1] / typical.g[0], 1e-6) << "pass " << p;
}

// With one count of noise on buttons of about a thousand counts each fitted
// ratio must lie within five of its own standard errors, taken from the
// pass's covariance scaled by the residual variance chisq / (n - 7); on
// these seeds the worst ratio lies within three.
TEST(FitGains, NoisyDataWithinTheFitsOwnStandardErrors) {
  const int n = 500;
  for (unsigned long long seed : {5ull, 6ull}) {
    make_model_orbits(17, n, typical, 1.0, seed);
    const fit_result r = run_fit();
    for (int p = 1; p <= 4; ++p)
      for (int k = 1; k <= 4; ++k) {
        if (k == p) continue;
        const double err = r.gains(p)(k) / r.gains(p)(p) - typical.g[k - 1] / typical.g[p - 1];
        const double sd = std::sqrt(r.covar(p)(k)(k) * r.chis(p) / (n - 7)) / r.gains(p)(p);
        EXPECT_GT(sd, 0.0);
        EXPECT_LT(std::fabs(err), 5 * sd) << "seed " << seed << " pass " << p << " gain " << k;
        EXPECT_LT(std::fabs(err), 3e-3);
      }
  }
}

TEST(FitGains, ResultsAndStateLeftBehind) {
  make_model_orbits(4, 300, typical, 1.0, 9);
  fit_result r;
  for (auto& row : r.gains) row.fill(-1.0);  // must be cleared, row 5 included
  for (auto& m : r.covar)
    for (auto& row : m) row.fill(-1.0);
  testing::internal::CaptureStdout();
  fit_gains(r.chis, r.gains, r.coeffs, r.covar);
  testing::internal::GetCapturedStdout();
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(r.gains(5)(k), 0.0);
  for (int p = 1; p <= 4; ++p) {
    EXPECT_NE(r.gains(p)(p), 1.0);  // the warm-up moved the held gain
    EXPECT_GT(r.chis(p), 0.0);
    for (int j = 1; j <= 8; ++j) {
      EXPECT_EQ(r.covar(p)(p)(j), 0.0);
      EXPECT_EQ(r.covar(p)(j)(p), 0.0);
      for (int i = 1; i <= 8; ++i) EXPECT_TRUE(std::isfinite(r.covar(p)(i)(j)));
      // c3 and c4 act only through their sum, so their block is ill-defined;
      // the free gains' variances are proper.
      if (j <= 4 && j != p) {
        EXPECT_GT(r.covar(p)(j)(j), 0.0);
      }
    }
  }
  EXPECT_EQ(const_, r.coeffs(4)(1));
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(gain(k), r.gains(4)(k));
    EXPECT_EQ(coefficients(k), r.coeffs(4)(k));
  }
  EXPECT_EQ(nterms, 300);
  EXPECT_EQ(nvar, 8);
}

TEST(FitGains, ConsoleTrace) {
  make_model_orbits(9, 200, typical, 1.0, 11);
  gain.fill(1.0);
  coefficients(1) = 0.19467656314373016;
  coefficients(2) = 10.404830932617188;
  coefficients(3) = -0.011293941177427769 / coefficients(1);
  coefficients(4) = 0.003066055243834853 / coefficients(1);
  double chis0 = 0;
  chi1_square(chis0);
  const fit_result r = run_fit();
  const std::vector<std::string> l = lines_of(r.trace);
  const std::string start_coef = e12(0.19467656314373016) + e12(10.404830932617188) +
                                 e12(-0.05801387180381557) + e12(0.01574948311354345);
  EXPECT_EQ(start_coef, "  0.1947E+00  0.1040E+02 -0.5801E-01  0.1575E-01");
  std::size_t i = 0;
  for (int p = 1; p <= 4; ++p) {
    ASSERT_LT(i + 9, l.size());
    EXPECT_EQ(l[i++], "");
    EXPECT_EQ(l[i++], " ind = " + std::string(11, ' ') + std::to_string(p));
    EXPECT_EQ(l[i++], " chis2 = " + e12(chis0) + " gain " + e12(1) + e12(1) + e12(1) + e12(1));
    for (int w = 0; w < 4; ++w) {
      const std::string& s = l[i++];
      ASSERT_EQ(s.size(), 151u) << s;
      EXPECT_EQ(s.substr(0, 9), " chis2 = ");
      EXPECT_EQ(s.substr(21, 6), " gain ");
      EXPECT_EQ(s.substr(75, 8), " coef = ");
      EXPECT_EQ(s.substr(83, 48), start_coef);  // the warm-up fits gains only
      EXPECT_EQ(s.substr(131, 8), " alambda");
    }
    EXPECT_EQ(l[i++], "  ");
    std::string last;
    while (i < l.size() && l[i].rfind("   final", 0) != 0) last = l[i++];
    ASSERT_LT(i, l.size());
    EXPECT_EQ(last.substr(131), " alambda  0.0000E+00");
    EXPECT_EQ(last.substr(0, 21), " chis2 = " + e12(r.chis(p)));
    std::string gains;
    for (int k = 1; k <= 4; ++k) gains += e12(r.gains(p)(k));
    EXPECT_EQ(last.substr(27, 48), gains);
    EXPECT_EQ(l[i++], "   final chis2 = " + e12(r.chis(p)) + " gain " + gains + " const =" + e12(r.coeffs(p)(1)));
  }
  EXPECT_EQ(i, l.size());
}

// The stop rule: a chi-square already below 1.2e-11 closes after the
// opening call (2 calls); a chi-square that never falls (here an orbit
// whose reading is not a number) closes once the damping passes 100
// (7 calls); otherwise the count of tries ends it (101 + closing = 102).
TEST(FitGains, MainPhaseCallCounts) {
  const model_truth at_start{{1, 1, 1, 1}, 0.19467656314373016, 10.404830932617188,
                             -0.011293941177427769 / 0.19467656314373016, 0.003066055243834853 / 0.19467656314373016};
  make_model_orbits(2, 50, at_start, 0.0, 1);
  EXPECT_EQ(main_calls(run_fit().trace), (std::vector<int>{2, 2, 2, 2}));

  make_model_orbits(2, 50, typical, 0.0, 1);
  orbit_data(7).detector(2).button(3) = std::nan("");
  EXPECT_EQ(main_calls(run_fit().trace), (std::vector<int>{7, 7, 7, 7}));

  make_model_orbits(2, 500, typical, 0.0, 5);
  EXPECT_EQ(main_calls(run_fit().trace), (std::vector<int>{102, 102, 102, 102}));
}

TEST(FitGains, NoOrbitsFitsNothing) {
  reset_gain_fit_mod();
  bpm = 12;
  fit_result r;
  r.chis.fill(5.0);
  for (auto& row : r.coeffs) row.fill(5.0);
  r = [&] {
    testing::internal::CaptureStdout();
    fit_gains(r.chis, r.gains, r.coeffs, r.covar);
    r.trace = testing::internal::GetCapturedStdout();
    return r;
  }();
  EXPECT_EQ(r.trace, " fit_gains: no orbits to fit for BPM          12\n");
  for (int p = 1; p <= 5; ++p) {
    EXPECT_EQ(r.chis(p), 0.0);
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(r.gains(p)(k), 0.0);
      EXPECT_EQ(r.coeffs(p)(k), 0.0);
    }
  }
}

namespace {
// The button model as a plain model procedure: residual and every
// derivative column at every evaluation, as the minimiser would evaluate it
// without requests.
void everything_every_time(std::span<const double> x, std::span<const double> a, std::span<double> yfit,
                           support::dmat_view dyda) {
  mrqmin_funcs1(x, a, yfit, dyda);
}

// The minimiser calls of one pass of fit_gains for pass `p` (the warm-up
// with its moving pairs, its closing call, then the main phase over all but
// gain p, 30 calls, closed), noting after every call a, chisq, alamda and
// the curvature matrix.
std::vector<double> one_pass(int p, mrq_model model) {
  const std::size_t n = static_cast<std::size_t>(norbits);
  nterms = norbits;
  nvar = 8;
  std::vector<double> xx(n), yy(n, 0.0), sig(n, 1.0), noted;
  for (std::size_t i = 0; i < n; ++i) xx[i] = static_cast<double>(i + 1);
  std::vector<double> a{1, 1, 1, 1, 0.19467656314373016, 10.404830932617188, -0.05801387180381557,
                        0.01574948311354345};
  bool mask[8];
  support::dmatrix covar(8, 8), alpha(8, 8);
  double chisq = 0, alamda = -1;
  auto call = [&] {
    mrqmin(xx, yy, sig, a, std::span<const bool>(mask, 8), covar.view(), alpha.view(), chisq, model, alamda);
    noted.insert(noted.end(), a.begin(), a.end());
    noted.push_back(chisq);
    noted.push_back(alamda);
    noted.insert(noted.end(), alpha.data(), alpha.data() + 64);
  };
  for (int i = 0; i <= 4; ++i) {
    std::fill(mask, mask + 8, false);
    const int j1 = ((p + i - 1) % 4) + 1;
    mask[j1 - 1] = mask[j1 % 4] = true;
    if (i == 4) alamda = 0;
    call();
  }
  std::fill(mask, mask + 8, true);
  mask[p - 1] = false;
  alamda = -1;
  for (int t = 0; t < 30; ++t) call();
  alamda = 0;
  call();
  noted.insert(noted.end(), covar.data(), covar.data() + 64);
  return noted;
}
}  // namespace

// The fit asks the model for the residual alone at a trial and for the
// derivatives (of the fitted parameters only) where the trial is kept; it
// must come out the same to the last bit as with the residual and every
// derivative evaluated at every trial. Both kinds of step occur here.
TEST(FitGains, ResidualsAloneAtTrialsChangeNoBit) {
  make_model_orbits(6, 300, typical, 1.0, 21);
  for (int p : {1, 3}) {
    const std::vector<double> full = one_pass(p, everything_every_time);
    const std::vector<double> staged = one_pass(p, mrqmin_funcs1);
    ASSERT_EQ(full.size(), staged.size());
    for (std::size_t k = 0; k < full.size(); ++k)
      ASSERT_TRUE(std::memcmp(&full[k], &staged[k], sizeof(double)) == 0)
          << "pass " << p << " value " << k << ": " << full[k] << " vs " << staged[k];
    // Both kinds of step: alamda (value 9 of the 74 noted per call) fell and rose.
    int fell = 0, rose = 0;
    for (std::size_t k = 74 + 9; k < staged.size() - 64; k += 74) {
      const double before = staged[k - 74], after = staged[k];
      if (before > 0 && after > 0) (after < before ? fell : rose) += 1;
    }
    EXPECT_GT(fell, 0) << "pass " << p;
    EXPECT_GT(rose, 0) << "pass " << p;
  }
}
