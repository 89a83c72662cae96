// The path of the per-BPM fit, call by call, against the plain second
// computation of fit_reference.hpp: the number of minimiser calls of each
// phase, the parameters, chi-square and damping after every call as the
// trace prints them, and the results of every pass at full precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gain_fit/fit_gains.hpp"
#include "gain_fit/gain_fit_mod.hpp"
#include "gain_fit/mrqmin.hpp"
#include "support/file_slots.hpp"
#include "tests/gain_fit/fit_reference.hpp"
#include "tools/bpm_model/bpm_model.hpp"

using namespace gain_fit;

namespace {

// Beams spread over +-8 mm of a round pipe, read by buttons with known
// gains (physical model), signals of some thousand counts rounded to whole
// counts as the raw data files give them.
std::vector<fit_reference::orbit> physical_orbits(int n, unsigned long long seed, const std::array<double, 4>& g) {
  bpm_model::rng rng(seed);
  std::vector<fit_reference::orbit> out;
  for (int i = 0; i < n; ++i) {
    const double x = rng.uniform(-8, 8), y = rng.uniform(-8, 8), q = rng.uniform(0.9e5, 1.1e5);
    const auto s = bpm_model::button_signals(x, y, q, g);
    out.push_back({std::round(s[0]), std::round(s[1]), std::round(s[2]), std::round(s[3])});
  }
  return out;
}

void load(int b, const std::vector<fit_reference::orbit>& orbits) {
  reset_gain_fit_mod();
  bpm = b;
  norbits = static_cast<int>(orbits.size());
  for (int i = 1; i <= norbits; ++i) {
    for (int k = 1; k <= 4; ++k)
      orbit_data(i).detector(b).button(k) = orbits[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(k - 1)];
    orbit_data(i).current = 1.0;
  }
}

// One per-call line of the trace: " chis2 = ", chi-square, " gain ", four
// gains, " coef = ", four coefficients, " alambda", the damping; numbers in
// 12 columns.
struct traced_call {
  double chisq, lambda;
  double a[8];
};

traced_call parse_call(const std::string& l) {
  traced_call t{};
  EXPECT_EQ(l.size(), 151u) << l;
  if (l.size() != 151u) return t;
  auto num = [&](std::size_t at) { return std::strtod(l.substr(at, 12).c_str(), nullptr); };
  t.chisq = num(9);
  for (std::size_t k = 0; k < 4; ++k) t.a[k] = num(27 + 12 * k);
  for (std::size_t k = 0; k < 4; ++k) t.a[4 + k] = num(83 + 12 * k);
  t.lambda = num(139);
  return t;
}

struct traced_pass {
  std::vector<traced_call> warm_up, main;
};

// Splits the trace into passes: the warm-up's per-call lines stand between
// the start line and the blank line that closes the warm-up, the main
// phase's between that and the "final" line.
std::vector<traced_pass> parse_trace(const std::string& trace) {
  std::vector<traced_pass> out;
  std::istringstream in(trace);
  enum { outside, start, warm, main_phase } at = outside;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind(" ind =", 0) == 0) {
      out.emplace_back();
      at = start;
    } else if (at == start) {
      at = warm;  // the start line
    } else if (at == warm && l == "  ") {
      at = main_phase;
    } else if (l.rfind("   final", 0) == 0) {
      at = outside;
    } else if (at == warm) {
      out.back().warm_up.push_back(parse_call(l));
    } else if (at == main_phase) {
      out.back().main.push_back(parse_call(l));
    }
  }
  return out;
}

// A printed value (4 digits after the point, exponent notation) against its
// reference: within one unit of the last printed digit.
::testing::AssertionResult printed_near(double printed, double want) {
  const double unit = want == 0 ? 1e-300 : std::pow(10.0, std::floor(std::log10(std::fabs(want))) + 1 - 4);
  if (std::fabs(printed - want) <= unit * (1 + 1e-9)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "printed " << printed << ", reference " << want;
}

void expect_call(const traced_call& t, const fit_reference::call_record& r, const std::string& where) {
  EXPECT_TRUE(printed_near(t.chisq, r.chisq)) << where << " chi-square";
  for (std::size_t k = 0; k < 8; ++k) EXPECT_TRUE(printed_near(t.a[k], r.a[k])) << where << " a(" << k + 1 << ")";
  EXPECT_TRUE(printed_near(t.lambda, r.lambda)) << where << " damping";
}

struct program_fit {
  pass_values chis{};
  pass_table gains{}, coeffs{};
  pass_covariance covar{};
  std::string trace;
};

program_fit run_program(int b, const std::vector<fit_reference::orbit>& orbits) {
  load(b, orbits);
  program_fit r;
  testing::internal::CaptureStdout();
  fit_gains(r.chis, r.gains, r.coeffs, r.covar);
  r.trace = testing::internal::GetCapturedStdout();
  return r;
}

}  // namespace

// On two small BPMs (a few dozen orbits each) the program's fit takes the
// reference's path: four warm-up calls and the reference's number of
// main-phase calls in every pass, every printed value of every call (so the
// gains after the warm-up and after the main phase, the coefficients,
// chi-square and the damping, whose steps record which calls improved)
// within one unit of its last digit, and each pass's results at full
// precision. The reference repeats the program's arithmetic, so the results
// agree to a few units in the last bit; the tolerances below leave room for
// that and little else: gains within 1e-14, chi-square and coefficients
// within 1e-13 and 1e-12 of their size. Coefficients c3 and c4 act only
// through their sum, so their difference follows the last bits of the
// derivatives and, as the damping falls, magnifies any change of them: a
// derivative step of 1e-4 in double precision moves them by more than 1e-10
// of their size.
// The warm-up's pair order and its mask changes inside one open fit move the
// gains in their second digit.
TEST(FitPath, FollowsTheReferenceCallByCall) {
  struct fixture {
    int bpm;
    int orbits;
    unsigned long long seed;
    std::array<double, 4> gains;
  };
  const fixture fixtures[] = {
      {7, 40, 3, {1.0, 0.93, 1.08, 1.02}},
      {23, 30, 8, {0.96, 1.05, 0.98, 1.11}},
  };
  for (const fixture& f : fixtures) {
    SCOPED_TRACE("BPM " + std::to_string(f.bpm));
    const auto orbits = physical_orbits(f.orbits, f.seed, f.gains);
    const auto ref = fit_reference::fit(orbits);
    const program_fit prog = run_program(f.bpm, orbits);
    const auto passes = parse_trace(prog.trace);
    ASSERT_EQ(passes.size(), 4u);
    for (int p = 1; p <= 4; ++p) {
      const auto& rp = ref[static_cast<std::size_t>(p - 1)];
      const auto& tp = passes[static_cast<std::size_t>(p - 1)];
      const std::string where = "pass " + std::to_string(p);
      ASSERT_EQ(tp.warm_up.size(), 4u) << where;
      EXPECT_EQ(tp.main.size(), rp.main.size()) << where << ": main-phase calls";
      // The first call that leaves the path is enough to see the fault.
      for (std::size_t i = 0; i < 4 && !HasFailure(); ++i)
        expect_call(tp.warm_up[i], rp.warm_up[i], where + " warm-up call " + std::to_string(i + 1));
      for (std::size_t i = 0; i < std::min(tp.main.size(), rp.main.size()) && !HasFailure(); ++i)
        expect_call(tp.main[i], rp.main[i], where + " main call " + std::to_string(i + 1));

      EXPECT_NEAR(prog.chis(p), rp.final_chisq, 1e-13 * rp.final_chisq) << where;
      for (int k = 1; k <= 4; ++k) {
        const double g = rp.final_a[static_cast<std::size_t>(k - 1)], c = rp.final_a[static_cast<std::size_t>(k + 3)];
        EXPECT_NEAR(prog.gains(p)(k), g, 1e-14) << where << " gain " << k;
        EXPECT_NEAR(prog.coeffs(p)(k), c, 1e-12 * std::fabs(c)) << where << " coefficient " << k;
      }
      if (HasFailure()) return;
    }
  }
}

namespace {

// A line and a parabola whose coefficient is split in two, a2 + a3, as the
// button model's c3 and c4 act only through their sum: x = 1..8, residual
// a1 x + (a2 + a3) x^2 - t. The two split columns are identical, so the
// curvature's rows 2 and 3 tie exactly in every solve.
constexpr int tie_points = 8;
const double tie_targets[tie_points] = {3.1, 9.7, 21.2, 35.8, 55.3, 77.9, 105.2, 135.6};

double tie_residual(const double* a, int i) {
  const double x = i;
  return (a[0] * x + (a[1] + a[2]) * (x * x)) - tie_targets[i - 1];
}

void tie_model(std::span<const double>, std::span<const double> a, std::span<double> yfit, support::dmat_view dyda) {
  for (int i = 1; i <= tie_points; ++i) {
    yfit[static_cast<std::size_t>(i - 1)] = tie_residual(a.data(), i);
    dyda(i, 1) = i;
    dyda(i, 2) = static_cast<double>(i * i);
    dyda(i, 3) = static_cast<double>(i * i);
  }
}

}  // namespace

// Equal pivots: the button model's curvature has no exact ties on measured
// data, so the tie rule is pinned on a fit made of them, through the
// minimiser itself. The first of equal magnitudes, column by column, wins:
// in every solve the pivot is a2's, so the step puts its rounding on a3
// (a2 and a3 come out some hundred units in the last bit apart); taken the
// other way the two swap. The closing call meets the exactly singular
// curvature: its zero pivot leaves the covariance partly reduced, in a state
// that shows which pivot was taken.
TEST(FitPath, TiedPivotsThroughTheMinimiser) {
  const fit_reference::model_fn ref_model = [](const fit_reference::vec& a, fit_reference::vec& r,
                                               std::vector<fit_reference::vec>& dr) {
    r.assign(tie_points, 0.0);
    dr.assign(tie_points, {});
    for (int i = 1; i <= tie_points; ++i) {
      r[static_cast<std::size_t>(i - 1)] = tie_residual(a.data(), i);
      dr[static_cast<std::size_t>(i - 1)] = {1.0 * i, 1.0 * i * i, 1.0 * i * i};
    }
  };
  fit_reference::lm_fit ref(ref_model, 3);
  const std::vector<double> xs(tie_points, 0.0), ys(tie_points, 0.0), sig(tie_points, 1.0);
  std::vector<double> a{0, 0, 0};
  fit_reference::vec ra{0, 0, 0};
  const bool mask[3] = {true, true, true};
  support::dmatrix covar(3, 3), alpha(3, 3);
  double chisq = 0, lambda = -1, rchisq = 0, rlambda = -1;
  // Four improving steps, then the damping climbs with every refused one.
  for (int call = 1; call <= 12; ++call) {
    mrqmin(xs, ys, sig, a, mask, covar.view(), alpha.view(), chisq, tie_model, lambda);
    ref.call(ra, fit_reference::lm_fit::mask_t(3, true), rchisq, rlambda);
    const std::string where = "call " + std::to_string(call);
    EXPECT_EQ(lambda, rlambda) << where;
    EXPECT_NEAR(chisq, rchisq, 1e-15 * rchisq) << where;
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(a[k], ra[k], 4e-15) << where << " a(" << k + 1 << ")";
    if (HasFailure()) break;  // the fit is closed all the same
  }
  EXPECT_GT(std::fabs(a[1] - a[2]), 1e-13);  // the tie leaves its mark

  // The closing call writes the zero pivot's line to standard output and to
  // fort.111: both go to a directory of this test, whose slot is then
  // released.
  const std::filesystem::path dir = std::filesystem::path(MORVELIN_BINARY_DIR) / "tmp" / "fit_path_tied_pivots";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  lambda = 0;
  testing::internal::CaptureStdout();
  mrqmin(xs, ys, sig, a, mask, covar.view(), alpha.view(), chisq, tie_model, lambda);
  const std::string out = testing::internal::GetCapturedStdout();
  support::unit_close(111);
  std::filesystem::current_path(here);
  EXPECT_EQ(out, " gaussj: singular matrix (2)\n");

  rlambda = 0;
  fit_reference::square rcovar;
  ref.call(ra, fit_reference::lm_fit::mask_t(3, true), rchisq, rlambda, &rcovar);
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) EXPECT_NEAR(covar(r, c), rcovar(r - 1, c - 1), 1e-12) << r << "," << c;
}
