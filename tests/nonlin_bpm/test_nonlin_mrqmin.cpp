// Levenberg-Marquardt step routine and Gauss-Jordan elimination of the
// reconstruction: a singular matrix raises a flag instead of stopping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <iostream>
#include <cmath>
#include <vector>

#include "nonlin_bpm/nonlin_mrqmin_mod.hpp"

using namespace nonlin_bpm;
using support::dmatrix;

namespace {

dmatrix mat(int n, int m, std::initializer_list<double> rows) {
  dmatrix a(n, m);
  auto it = rows.begin();
  for (int r = 1; r <= n; ++r)
    for (int c = 1; c <= m; ++c) a(r, c) = *it++;
  return a;
}

}  // namespace

TEST(NonlinGaussj, InverseAndSolution) {
  dmatrix a0 = mat(3, 3, {4, -2, 1, -2, 4, -2, 1, -2, 4});
  dmatrix a = a0, b = mat(3, 2, {11, 1, -16, 0, 17, 0});
  nonlin_mrqmin_error = false;
  gaussj(a.view(), b.view());
  EXPECT_FALSE(nonlin_mrqmin_error);
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) {
      double s = 0;
      for (int k = 1; k <= 3; ++k) s += a0(r, k) * a(k, c);
      EXPECT_NEAR(s, r == c ? 1.0 : 0.0, 1e-14);
    }
  // Solution of a0 x = (11, -16, 17): (1, -2, 3).
  EXPECT_NEAR(b(1, 1), 1.0, 1e-14);
  EXPECT_NEAR(b(2, 1), -2.0, 1e-14);
  EXPECT_NEAR(b(3, 1), 3.0, 1e-14);
  // Rows exchanged by pivoting: rows (2, -3) and (3, 1).
  dmatrix p = mat(2, 2, {2, -3, 3, 1}), pb = mat(2, 1, {1, 7});
  gaussj(p.view(), pb.view());
  EXPECT_NEAR(p(1, 1), 1.0 / 11, 1e-15);
  EXPECT_NEAR(p(1, 2), 3.0 / 11, 1e-15);
  EXPECT_NEAR(p(2, 1), -3.0 / 11, 1e-15);
  EXPECT_NEAR(p(2, 2), 2.0 / 11, 1e-15);
  EXPECT_NEAR(pb(1, 1), 2.0, 1e-14);
  EXPECT_NEAR(pb(2, 1), 1.0, 1e-14);
}

TEST(NonlinGaussj, SingularMatricesRaiseTheFlag) {
  // n = 1.
  dmatrix a = mat(1, 1, {4}), b = mat(1, 1, {2});
  nonlin_mrqmin_error = false;
  gaussj(a.view(), b.view());
  EXPECT_FALSE(nonlin_mrqmin_error);
  EXPECT_EQ(a(1, 1), 0.25);
  EXPECT_EQ(b(1, 1), 0.5);
  a(1, 1) = 0;
  gaussj(a.view(), b.view());
  EXPECT_TRUE(nonlin_mrqmin_error);

  // All zeros: flagged at once, nothing changed.
  nonlin_mrqmin_error = false;
  dmatrix z(2, 2), zb = mat(2, 1, {1, 2});
  gaussj(z.view(), zb.view());
  EXPECT_TRUE(nonlin_mrqmin_error);
  EXPECT_EQ(zb(1, 1), 1.0);
  EXPECT_EQ(zb(2, 1), 2.0);

  // Rows (1, 2) and (1, 2): first pivot the 2 at (1, 2), the second pivot is
  // 0; the first elimination stays in place.
  nonlin_mrqmin_error = false;
  dmatrix s = mat(2, 2, {1, 2, 1, 2}), sb = mat(2, 1, {1, 3});
  gaussj(s.view(), sb.view());
  EXPECT_TRUE(nonlin_mrqmin_error);
  EXPECT_EQ(s(1, 1), 0.0);
  EXPECT_EQ(s(1, 2), -1.0);
  EXPECT_EQ(s(2, 1), 0.5);
  EXPECT_EQ(s(2, 2), 0.5);
  EXPECT_EQ(sb(1, 1), 2.0);
  EXPECT_EQ(sb(2, 1), 0.5);

  // n = 0: nothing at all, the flag as it was.
  dmatrix e(0, 0), eb(0, 1);
  gaussj(e.view(), eb.view());
  EXPECT_TRUE(nonlin_mrqmin_error);
}

namespace {

// Straight line y = a1 + a2 t through five points.
const double line_t[5] = {0, 1, 2, 3, 4};
void line_model(std::span<const double> a, std::span<double> ymod, support::dmat_view dyda) {
  for (int i = 1; i <= 5; ++i) {
    ymod[static_cast<std::size_t>(i - 1)] = a[0] + a[1] * line_t[i - 1];
    dyda(i, 1) = 1.0;
    dyda(i, 2) = line_t[i - 1];
  }
}
// A model that does not depend on its parameters: singular curvature.
void flat_model(std::span<const double>, std::span<double> ymod, support::dmat_view dyda) {
  for (int i = 1; i <= 5; ++i) {
    ymod[static_cast<std::size_t>(i - 1)] = 1.0;
    dyda(i, 1) = 0.0;
    dyda(i, 2) = 0.0;
  }
}

struct fit {
  std::vector<double> y{1.1, 2.9, 5.2, 6.8, 9.1};
  std::vector<double> sig{1, 1, 1, 1, 1};
  std::vector<double> a{0.0, 0.0};
  bool mask[2] = {true, true};
  dmatrix covar{2, 2}, alpha{2, 2};
  double chisq = -1, alamda = -1;
  void call(mrq_model_func f) {
    nonlin_mrqmin(y, sig, a, std::span<const bool>(mask, 2), covar.view(), alpha.view(), chisq, f, alamda);
  }
};

}  // namespace

TEST(NonlinMrqmin, FitsAStraightLineAndGivesItsCovariance) {
  fit f;
  f.call(line_model);
  EXPECT_FALSE(nonlin_mrqmin_error);
  EXPECT_DOUBLE_EQ(f.alamda, 0.0001);  // start step accepted
  for (int n = 0; n < 20; ++n) f.call(line_model);
  // Least squares: a1 = 1.04, a2 = 1.99; chi-square 0.107.
  EXPECT_NEAR(f.a[0], 1.04, 1e-9);
  EXPECT_NEAR(f.a[1], 1.99, 1e-9);
  EXPECT_NEAR(f.chisq, 0.107, 1e-9);
  f.alamda = 0;
  f.call(line_model);
  // Covariance: inverse of [[5, 10], [10, 30]].
  EXPECT_NEAR(f.covar(1, 1), 0.6, 1e-12);
  EXPECT_NEAR(f.covar(1, 2), -0.2, 1e-12);
  EXPECT_NEAR(f.covar(2, 2), 0.1, 1e-12);
}

TEST(NonlinMrqmin, FixedParametersAndEmptyMask) {
  fit f;
  f.a = {0.5, 0.0};
  f.mask[0] = false;
  for (int n = 0; n < 20; ++n) f.call(line_model);
  EXPECT_EQ(f.a[0], 0.5);
  // Best slope with the intercept held at 0.5: sum t (y - 0.5) / sum t^2.
  EXPECT_NEAR(f.a[1], (2.9 - 0.5 + 2 * (5.2 - 0.5) + 3 * (6.8 - 0.5) + 4 * (9.1 - 0.5)) / 30.0, 1e-9);
  f.alamda = 0;
  f.call(line_model);
  EXPECT_NEAR(f.covar(2, 2), 1.0 / 30.0, 1e-12);
  EXPECT_EQ(f.covar(1, 1), 0.0);
  EXPECT_EQ(f.covar(1, 2), 0.0);
  EXPECT_EQ(f.alpha(2, 1), 0.0);

  // Nothing fitted: every step is rejected (equal chi-square) and the
  // damping grows tenfold.
  fit g;
  g.mask[0] = g.mask[1] = false;
  g.call(line_model);
  EXPECT_DOUBLE_EQ(g.alamda, 0.01);
  g.call(line_model);
  EXPECT_DOUBLE_EQ(g.alamda, 0.1);
  EXPECT_EQ(g.a[0], 0.0);
  g.alamda = 0;
  g.call(line_model);
}

TEST(NonlinMrqmin, SingularMatrixLeavesEverythingAsItWas) {
  fit f;
  f.a = {0.25, 0.75};
  f.call(flat_model);
  EXPECT_TRUE(nonlin_mrqmin_error);
  EXPECT_EQ(f.alamda, 0.001);
  EXPECT_EQ(f.a[0], 0.25);
  EXPECT_EQ(f.a[1], 0.75);
  const double chisq = f.chisq;
  EXPECT_DOUBLE_EQ(chisq, 0.01 + 3.61 + 17.64 + 33.64 + 65.61);
  // A step call meets the same matrix: the same answer, the flag cleared first.
  f.call(flat_model);
  EXPECT_TRUE(nonlin_mrqmin_error);
  EXPECT_EQ(f.alamda, 0.001);
  EXPECT_EQ(f.chisq, chisq);
  EXPECT_EQ(f.a[1], 0.75);
  // The closing call still ends the fit, so a new one can start.
  f.alamda = 0;
  f.call(flat_model);
  fit g;
  g.call(line_model);
  EXPECT_FALSE(nonlin_mrqmin_error);
  EXPECT_GT(g.a[1], 0.0);
}

TEST(NonlinMrqminDeathTest, SizeMismatchEndsTheProgram) {
  fit f;
  f.sig.pop_back();
  EXPECT_EXIT(
      {
        std::cout.flush();
        ::dup2(2, 1);
        f.call(line_model);
      },
      ::testing::ExitedWithCode(1), "an assert_eq failed with this tag:.*mrqmin: ndata");
}
