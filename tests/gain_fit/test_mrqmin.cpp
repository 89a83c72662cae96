#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "gain_fit/mrqmin.hpp"
#include "tests/support/run_child.hpp"
#include "tools/bpm_model/bpm_model.hpp"

using namespace gain_fit;
using test_support::child_result;
using test_support::run_child;
using support::dmatrix;

namespace {

dmatrix mat(int n, int m, std::initializer_list<double> by_rows) {
  dmatrix a(n, m);
  auto it = by_rows.begin();
  for (int r = 1; r <= n; ++r)
    for (int c = 1; c <= m; ++c) a(r, c) = *it++;
  return a;
}

std::string slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs `body` in a child whose working directory is a fresh directory of
// this test, so that its fort.111 is its own.
child_result in_fresh_dir(const std::string& name, const std::function<void()>& body) {
  const std::string dir = std::string(MORVELIN_BINARY_DIR) + "/tmp/" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return run_child([&] {
    if (chdir(dir.c_str()) != 0) _exit(9);
    body();
  });
}

}  // namespace

TEST(GaussJordan, InvertsAndSolves) {
  // 1 x 1: the right-hand side is multiplied by the rounded reciprocal.
  dmatrix a = mat(1, 1, {3.0}), b = mat(1, 1, {5.0});
  gaussj(a.view(), b.view());
  EXPECT_EQ(a(1, 1), 1.0 / 3.0);
  EXPECT_EQ(b(1, 1), 5.0 * (1.0 / 3.0));
  EXPECT_NE(b(1, 1), 5.0 / 3.0);

  // Equal magnitudes: the pivot order does not spoil the inverse.
  a = mat(2, 2, {1, 2, 2, 1});
  b = mat(2, 1, {3, 3});
  gaussj(a.view(), b.view());
  EXPECT_NEAR(a(1, 1), -1.0 / 3, 1e-15);
  EXPECT_NEAR(a(1, 2), 2.0 / 3, 1e-15);
  EXPECT_NEAR(a(2, 1), 2.0 / 3, 1e-15);
  EXPECT_NEAR(a(2, 2), -1.0 / 3, 1e-15);
  EXPECT_NEAR(b(1, 1), 1.0, 1e-15);
  EXPECT_NEAR(b(2, 1), 1.0, 1e-15);

  // A general 6 x 6 with two right-hand sides, off-diagonal pivots.
  const int n = 6;
  dmatrix m(n, n), rhs(n, 2);
  for (int r = 1; r <= n; ++r) {
    for (int c = 1; c <= n; ++c) m(r, c) = std::sin(1.3 * r + 0.7 * c * c) + (r == (c % n) + 1 ? 3.0 : 0.0);
    rhs(r, 1) = r;
    rhs(r, 2) = -0.5 * r * r;
  }
  dmatrix inv = m, x = rhs;
  gaussj(inv.view(), x.view());
  for (int r = 1; r <= n; ++r) {
    for (int c = 1; c <= n; ++c) {
      double s = 0;
      for (int k = 1; k <= n; ++k) s += m(r, k) * inv(k, c);
      EXPECT_NEAR(s, r == c ? 1.0 : 0.0, 1e-12);
    }
    for (int j = 1; j <= 2; ++j) {
      double s = 0;
      for (int k = 1; k <= n; ++k) s += m(r, k) * x(k, j);
      EXPECT_NEAR(s, rhs(r, j), 1e-12);
    }
  }
}

TEST(GaussJordan, RoundingLeavesANonZeroLastPivot) {
  dmatrix a = mat(3, 3, {1, 2, 3, 4, 5, 6, 5, 7, 9}), b = mat(3, 1, {1, 1, 2});
  testing::internal::CaptureStdout();
  gaussj(a.view(), b.view());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_NEAR(b(1, 1), -0.5, 1e-12);
  EXPECT_NEAR(b(2, 1), 0.0, 1e-12);
  EXPECT_NEAR(b(3, 1), 0.5, 1e-12);
  double biggest = 0;
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) biggest = std::max(biggest, std::fabs(a(r, c)));
  EXPECT_GT(biggest, 1e14);
}

TEST(GaussJordan, ZeroPivotsWriteTheMessageAndLeaveThePartlyReducedSystem) {
  const child_result r = in_fresh_dir("gaussj_zero_pivot", [] {
    // Size 0: nothing happens.
    support::dmat_view none{nullptr, 0, 0, 1, 0};
    gaussj(none, none);
    std::cout << "after n=0\n";
    // (1 2; 2 4): the first step takes the 4 at (2,2); the second finds 0.
    dmatrix a = mat(2, 2, {1, 2, 2, 4}), b = mat(2, 1, {3, 8});
    gaussj(a.view(), b.view());
    std::cout << a(1, 1) << " " << a(1, 2) << " " << a(2, 1) << " " << a(2, 2) << " | " << b(1, 1) << " "
              << b(2, 1) << "\n";
    // All zero: the message comes at step 1, nothing changes.
    dmatrix z(2, 2), zb = mat(2, 1, {5, 6});
    gaussj(z.view(), zb.view());
    std::cout << z(1, 1) << " " << z(2, 2) << " | " << zb(1, 1) << " " << zb(2, 1) << "\n";
    // A pivot of -0.0 is a zero pivot.
    dmatrix nz = mat(1, 1, {-0.0}), nb = mat(1, 1, {1});
    gaussj(nz.view(), nb.view());
  });
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            "after n=0\n"
            " gaussj: singular matrix (2)\n"
            "0 -0.5 0.5 0.25 | -1 2\n"
            " gaussj: singular matrix (2)\n"
            "0 0 | 5 6\n"
            " gaussj: singular matrix (2)\n");
  EXPECT_EQ(slurp(std::string(MORVELIN_BINARY_DIR) + "/tmp/gaussj_zero_pivot/fort.111"),
            " gaussj: singular matrix (2)\n gaussj: singular matrix (2)\n gaussj: singular matrix (2)\n");
}

TEST(GaussJordan, SizesThatDisagreeStop) {
  const child_result r = run_child([] {
    dmatrix a(2, 2), b(3, 1);
    gaussj(a.view(), b.view());
  });
  EXPECT_GT(r.exit_code, 0);
  EXPECT_EQ(r.out, " nrerror: an assert_eq failed with this tag:gaussj\n program terminated by assert_eq3\n");
}

// ---------------------------------------------------------------------------

namespace {

// y = a1 + a2 x
void line_model(std::span<const double> x, std::span<const double> a, std::span<double> yfit, support::dmat_view dyda) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    yfit[i] = a[0] + a[1] * x[i];
    dyda(static_cast<int>(i) + 1, 1) = 1.0;
    dyda(static_cast<int>(i) + 1, 2) = x[i];
  }
}

struct line_fit {
  std::vector<double> x{0, 1, 2, 3, 4}, y, sig{1, 1, 1, 1, 1};
  std::vector<double> a{0.0, 0.0};
  dmatrix covar{2, 2}, alpha{2, 2};
  double chisq = 0, alamda = -1;
  line_fit() {
    for (double v : x) y.push_back(1.5 + 0.25 * v);
  }
  void call(const bool* mask) {
    mrqmin(x, y, sig, a, std::span<const bool>(mask, 2), covar.view(), alpha.view(), chisq, line_model, alamda);
  }
};

}  // namespace

TEST(LevenbergMarquardt, StraightLineConvergesAndClosesIntoTheCovariance) {
  line_fit f;
  const bool both[] = {true, true};
  f.call(both);
  EXPECT_EQ(f.alamda, 0.001 * 0.1);  // the opening step lowered chi-square
  for (int k = 0; k < 30 && f.chisq > 1e-24; ++k) f.call(both);
  EXPECT_LT(f.chisq, 1e-20);
  EXPECT_NEAR(f.a[0], 1.5, 1e-10);
  EXPECT_NEAR(f.a[1], 0.25, 1e-10);
  const std::vector<double> a_before = f.a;
  const double chisq_before = f.chisq;
  f.alamda = 0;
  f.call(both);
  EXPECT_EQ(f.a, a_before);
  EXPECT_EQ(f.chisq, chisq_before);
  EXPECT_FALSE(mrqmin_fit_open());
  // Unit sigmas at x = 0..4: curvature (5 10; 10 30), covariance its inverse.
  EXPECT_DOUBLE_EQ(f.alpha(1, 1), 5);
  EXPECT_DOUBLE_EQ(f.alpha(1, 2), 10);
  EXPECT_DOUBLE_EQ(f.alpha(2, 2), 30);
  EXPECT_NEAR(f.covar(1, 1), 30.0 / 50, 1e-14);
  EXPECT_NEAR(f.covar(1, 2), -10.0 / 50, 1e-14);
  EXPECT_NEAR(f.covar(2, 2), 5.0 / 50, 1e-14);
}

TEST(LevenbergMarquardt, HeldParameterStaysAndHasZeroCovariance) {
  line_fit f;
  f.a = {0.0, 0.3};
  const bool first[] = {true, false};
  for (int k = 0; k < 8; ++k) {
    f.call(first);
    EXPECT_EQ(f.a[1], 0.3);
  }
  f.alamda = 0;
  f.call(first);
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(f.covar(2, k), 0.0);
    EXPECT_EQ(f.covar(k, 2), 0.0);
    EXPECT_EQ(f.alpha(2, k), 0.0);
    EXPECT_EQ(f.alpha(k, 2), 0.0);
  }
  EXPECT_NEAR(f.covar(1, 1), 1.0 / 5, 1e-15);
  EXPECT_DOUBLE_EQ(f.alpha(1, 1), 5);
}

TEST(LevenbergMarquardt, NoFittedParameterIsNeverAnImprovement) {
  line_fit f;
  const bool none[] = {false, false};
  f.call(none);
  const double chisq0 = f.chisq;
  EXPECT_EQ(f.alamda, 0.001 * 10);
  for (int k = 0; k < 3; ++k) {
    const double before = f.alamda;
    f.call(none);
    EXPECT_EQ(f.alamda, before * 10);
    EXPECT_EQ(f.chisq, chisq0);
  }
  EXPECT_EQ(f.a, (std::vector<double>{0, 0}));
  f.alamda = 0;
  f.call(none);
}

namespace {
// A model whose trial points are all worse: chi-square grows away from a = 0
// but the gradient points the wrong way (the derivative has the wrong sign).
void wrong_way(std::span<const double> x, std::span<const double> a, std::span<double> yfit, support::dmat_view dyda) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    yfit[i] = a[0] * a[0] + 1.0;
    dyda(static_cast<int>(i) + 1, 1) = -1.0;
  }
}
}  // namespace

TEST(LevenbergMarquardt, AStepThatRaisesChiSquareReturnsTheBestOne) {
  std::vector<double> x{1, 2}, y{0, 0}, sig{1, 1}, a{0.0};
  dmatrix covar(1, 1), alpha(1, 1);
  double chisq = 0, alamda = -1;
  const bool m[] = {true};
  mrqmin(x, y, sig, a, m, covar.view(), alpha.view(), chisq, wrong_way, alamda);
  EXPECT_EQ(alamda, 0.01);
  EXPECT_EQ(chisq, 2.0);  // the start point's, not the trial's
  EXPECT_EQ(a[0], 0.0);
  alamda = 0;
  mrqmin(x, y, sig, a, m, covar.view(), alpha.view(), chisq, wrong_way, alamda);
}

namespace {
// The straight line again, as a model that takes requests; it notes each
// request and the parameters it was asked at.
struct noted_request {
  bool derivatives;
  double a1, a2;
};
std::vector<noted_request> requests;
void noted_line(std::span<const double> x, std::span<const double> a, std::span<double> yfit, support::dmat_view dyda,
                const mrq_request& what) {
  requests.push_back({what.derivatives, a[0], a[1]});
  for (std::size_t i = 0; i < x.size(); ++i) {
    yfit[i] = a[0] + a[1] * x[i];
    if (!what.derivatives) continue;
    dyda(static_cast<int>(i) + 1, 1) = 1.0;
    dyda(static_cast<int>(i) + 1, 2) = x[i];
  }
}
}  // namespace

// A model that can give its residual alone is asked for it at every trial,
// and for its derivatives only at a trial that becomes the best point; the
// steps, chi-squares and matrices are those of the plain model, which gives
// everything at every evaluation. (One fit at a time: the two run in turn.)
TEST(LevenbergMarquardt, DerivativesOnlyWhereATrialIsKept) {
  const bool both[] = {true, true};
  const bool first[] = {true, false};
  // Three calls with the slope held, then a new fit of both parameters,
  // then the closing call. Each call leaves a, chisq, alamda and the
  // curvature matrix in `out`.
  auto drive = [&](mrq_model model, std::vector<std::vector<double>>& out, std::vector<std::size_t>& marks) {
    line_fit f;
    for (int call = 0; call <= 12; ++call) {
      const bool* mask = call < 3 ? first : both;
      if (call == 3) f.alamda = -1;
      if (call == 12) f.alamda = 0;
      marks.push_back(requests.size());
      mrqmin(f.x, f.y, f.sig, f.a, std::span<const bool>(mask, 2), f.covar.view(), f.alpha.view(), f.chisq, model,
             f.alamda);
      out.push_back({f.a[0], f.a[1], f.chisq, f.alamda, f.alpha(1, 1), f.alpha(1, 2), f.alpha(2, 2), f.covar(1, 1),
                     f.covar(1, 2), f.covar(2, 2)});
    }
    marks.push_back(requests.size());
  };
  std::vector<std::vector<double>> plain, staged;
  std::vector<std::size_t> unused, marks;
  drive(line_model, plain, unused);
  requests.clear();
  drive(noted_line, staged, marks);
  ASSERT_EQ(staged.size(), plain.size());
  int kept = 0, refused = 0;
  for (std::size_t call = 0; call < staged.size(); ++call) {
    const std::vector<double>& now = staged[call];
    const bool closing = call == 12;
    const bool opening = call == 0 || call == 3;
    // Before the call: the start point (0, 0) or where the previous call left a.
    const double a1 = call == 0 ? 0.0 : staged[call - 1][0];
    const double a2 = call == 0 ? 0.0 : staged[call - 1][1];
    // Everything but the work matrix covar, which holds the inverse only
    // after the closing call.
    for (std::size_t k = 0; k < (closing ? now.size() : 7u); ++k)
      EXPECT_EQ(now[k], plain[call][k]) << "call " << call << " value " << k;

    std::vector<noted_request> got(requests.begin() + static_cast<std::ptrdiff_t>(marks[call]),
                                   requests.begin() + static_cast<std::ptrdiff_t>(marks[call + 1]));
    if (closing) {
      EXPECT_TRUE(got.empty());  // closing evaluates nothing
      continue;
    }
    // Opening: everything at the start point. Then the residual alone at
    // the trial, which is the new best point when the step is kept, and
    // only then the derivatives there.
    const bool step_kept = now[0] != a1 || now[1] != a2;
    std::vector<bool> want;
    if (opening) want.push_back(true);
    want.push_back(false);
    if (step_kept) want.push_back(true);
    ASSERT_EQ(got.size(), want.size()) << "call " << call;
    for (std::size_t k = 0; k < want.size(); ++k)
      EXPECT_EQ(got[k].derivatives, want[k]) << "call " << call << " request " << k;
    if (opening) {
      EXPECT_EQ(got[0].a1, a1);
      EXPECT_EQ(got[0].a2, a2);
    }
    const noted_request& trial = got[opening ? 1 : 0];
    if (call < 3) {
      EXPECT_EQ(trial.a2, a2);  // the slope is held
    }
    if (step_kept) {
      EXPECT_EQ(trial.a1, now[0]);
      EXPECT_EQ(trial.a2, now[1]);
      EXPECT_EQ(got.back().a1, now[0]);
      EXPECT_EQ(got.back().a2, now[1]);
      ++kept;
    } else {
      ++refused;
    }
  }
  EXPECT_GT(kept, 0);
  EXPECT_GT(refused, 0);
}

namespace {
// A linear model y(i) = sum of a(l) x X(i, l), whose derivatives are the
// fixed matrix X; it notes the parameters of the residual-alone request
// (the trial).
dmatrix design;
std::vector<double> trial_a;
void linear_model(std::span<const double> x, std::span<const double> a, std::span<double> yfit,
                  support::dmat_view dyda, const mrq_request& what) {
  if (!what.derivatives) trial_a.assign(a.begin(), a.end());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const int r = static_cast<int>(i) + 1;
    double v = 0.0;
    for (std::size_t l = 0; l < a.size(); ++l) v = v + a[l] * design(r, static_cast<int>(l) + 1);
    yfit[i] = v;
    if (what.derivatives)
      for (int l = 1; l <= static_cast<int>(a.size()); ++l) dyda(r, l) = design(r, l);
  }
}
}  // namespace

// The curvature matrix and the gradient are sums over the data points taken
// in order: curvature (j, k) of fitted parameters l and m <= l the sum of
// (X(i, l) / sig(i)^2) x X(i, m), gradient j the sum of (y(i) - ymod(i)) x
// (X(i, l) / sig(i)^2). On terms of very different sizes any other order
// of adding gives other bits. Checked through alpha after the opening call
// and through the trial point, the damped solve of the gradient.
TEST(LevenbergMarquardt, CurvatureAndGradientAreSumsInDataPointOrder) {
  bpm_model::rng rng(31);
  for (int ma : {8, 3}) {
    const int n = 400;
    design = dmatrix(n, ma);
    std::vector<double> x(n), y(n), sig(n), a(static_cast<std::size_t>(ma), 0.0);
    for (int i = 1; i <= n; ++i) {
      for (int l = 1; l <= ma; ++l) design(i, l) = rng.uniform(-1, 1) * std::pow(10.0, rng.uniform(-4, 4));
      y[i - 1] = rng.uniform(-1, 1) * std::pow(10.0, rng.uniform(-4, 4));
      sig[i - 1] = rng.uniform(0.3, 3);
    }
    std::vector<char> fit(static_cast<std::size_t>(ma), 1);
    fit[1] = 0;  // one held parameter
    bool mask[8];
    for (int l = 0; l < ma; ++l) mask[l] = fit[static_cast<std::size_t>(l)] != 0;
    // Expected sums, in order, over the fitted parameters.
    std::vector<int> fitted;
    for (int l = 1; l <= ma; ++l)
      if (mask[l - 1]) fitted.push_back(l);
    const int mfit = static_cast<int>(fitted.size());
    dmatrix want_alpha(mfit, mfit), damped(mfit, mfit), step(mfit, 1);
    for (int j = 1; j <= mfit; ++j) {
      double g = 0.0;
      for (int i = 1; i <= n; ++i) g = g + (y[i - 1] - 0.0) * (design(i, fitted[j - 1]) * (1.0 / (sig[i - 1] * sig[i - 1])));
      step(j, 1) = g;
      for (int k = 1; k <= j; ++k) {
        double c = 0.0;
        for (int i = 1; i <= n; ++i)
          c = c + design(i, fitted[j - 1]) * (1.0 / (sig[i - 1] * sig[i - 1])) * design(i, fitted[k - 1]);
        want_alpha(j, k) = want_alpha(k, j) = c;
      }
    }
    for (int j = 1; j <= mfit; ++j)
      for (int k = 1; k <= mfit; ++k) damped(j, k) = want_alpha(j, k) * (j == k ? 1.0 + 0.001 : 1.0);
    gaussj(damped.view(), step.view());

    dmatrix covar(ma, ma), alpha(ma, ma);
    double chisq = 0, alamda = -1;
    trial_a.clear();
    mrqmin(x, y, sig, a, std::span<const bool>(mask, static_cast<std::size_t>(ma)), covar.view(), alpha.view(), chisq,
           linear_model, alamda);
    for (int j = 1; j <= mfit; ++j)
      for (int k = 1; k <= mfit; ++k) EXPECT_EQ(alpha(j, k), want_alpha(j, k)) << "ma " << ma << " (" << j << ", " << k << ")";
    ASSERT_EQ(trial_a.size(), static_cast<std::size_t>(ma));
    for (int j = 1; j <= mfit; ++j) EXPECT_EQ(trial_a[static_cast<std::size_t>(fitted[j - 1] - 1)], 0.0 + step(j, 1)) << "ma " << ma;
    EXPECT_EQ(trial_a[1], 0.0);
    alamda = 0;
    mrqmin(x, y, sig, a, std::span<const bool>(mask, static_cast<std::size_t>(ma)), covar.view(), alpha.view(), chisq,
           linear_model, alamda);
  }
}

TEST(LevenbergMarquardt, SizeAndLifecycleErrorsStop) {
  struct stop_case {
    void (*call)();
    const char* want;
  };
  const stop_case cases[] = {
      {[] {
         std::vector<double> x(3), y(4), sig(3), a(2);
         dmatrix c(2, 2), al(2, 2);
         double chisq = 0, alamda = -1;
         const bool m[] = {true, true};
         mrqmin(x, y, sig, a, m, c.view(), al.view(), chisq, line_model, alamda);
       },
       " nrerror: an assert_eq failed with this tag:mrqmin: ndata\n program terminated by assert_eq3\n"},
      {[] {
         std::vector<double> x(3), y(3), sig(3, 1.0), a(2);
         dmatrix c(3, 2), al(2, 2);
         double chisq = 0, alamda = -1;
         const bool m[] = {true, true};
         mrqmin(x, y, sig, a, m, c.view(), al.view(), chisq, line_model, alamda);
       },
       " nrerror: an assert_eq failed with this tag:mrqmin: ma\n program terminated by assert_eqn\n"},
      {[] {
         std::vector<double> x(3), y(3), sig(3, 1.0), a(2);
         dmatrix c(2, 2), al(2, 2);
         double chisq = 0, alamda = 0.1;
         const bool m[] = {true, true};
         mrqmin(x, y, sig, a, m, c.view(), al.view(), chisq, line_model, alamda);
       },
       " nrerror: mrqmin: no fit open (open one with alamda below zero)\n"},
  };
  for (const auto& c : cases) {
    const child_result r = run_child(c.call);
    EXPECT_GT(r.exit_code, 0) << c.want;
    EXPECT_EQ(r.out.substr(0, std::string(c.want).size()), c.want);
  }
}
