#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "gain_fit/gain_fit_mod.hpp"
#include "gain_fit/model.hpp"
#include "tests/gain_fit/buttons.hpp"
#include "tools/bpm_model/bpm_model.hpp"

using namespace gain_fit;

namespace {

using gain_fit_test::b4;

params8 p8(std::initializer_list<double> v) {
  params8 p;
  int k = 1;
  for (double x : v) p(k++) = x;
  return p;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Puts the given buttons into orbits 1.. of BPM `b` and sets norbits.
void load_orbits(int b, const std::vector<buttons4>& rows) {
  reset_gain_fit_mod();
  bpm = b;
  for (std::size_t i = 0; i < rows.size(); ++i) orbit_data(static_cast<int>(i) + 1).detector(b).button = rows[i];
  norbits = static_cast<int>(rows.size());
}

}  // namespace

TEST(ButtonModel, SignPatterns) {
  buttons4 mp, pm, ppm;
  bvecs(b4(1, 2, 3, 4), mp, pm, ppm);
  EXPECT_EQ(mp, b4(1, -2, -3, 4));
  EXPECT_EQ(pm, b4(1, -2, 3, -4));
  EXPECT_EQ(ppm, b4(1, 2, -3, -4));
}

TEST(ButtonModel, WorkedResiduals) {
  struct residual_case {
    buttons4 but;
    params8 p;
    double want;
    double tol;
  };
  const residual_case cases[] = {
      // centred beam: H = V = D = 0 whatever the coefficients
      {b4(1, 1, 1, 1), p8({1, 1, 1, 1, 0.3, 7, -2, 5}), 0.0, 0.0},
      // S = 5, H = V = D = 0.2, arg = 0.04: sin(0.04) - 0.2
      {b4(2, 1, 1, 1), p8({1, 1, 1, 1, 1, 1, 0, 0}), -0.1600107, 5e-8},
      {b4(2, 1, 1, 1), p8({1, 1, 1, 1, 1, 1, 0, 0}), std::sin(0.04) - 0.2, 1e-16},
      // the third term takes the doubled argument: sin(0.04) + 0.75 sin(0.08) - 0.2
      {b4(2, 1, 1, 1), p8({1, 1, 1, 1, 1, 1, 0.5, 0.25}), -0.1000746, 5e-8},
      {b4(2, 1, 1, 1), p8({1, 1, 1, 1, 1, 1, 0.5, 0.25}), std::sin(0.04) + 0.75 * std::sin(0.08) - 0.2, 1e-16},
  };
  for (const auto& c : cases) EXPECT_NEAR(chi1(c.p, c.but), c.want, c.tol);
}

TEST(ButtonModel, CommonGainFactorCancels) {
  const buttons4 but = b4(1200, 950, 1100, 870);
  const params8 one = p8({1, 1, 1, 1, 0.19, 10.4, -0.058, 0.016});
  const params8 two = p8({2, 2, 2, 2, 0.19, 10.4, -0.058, 0.016});
  const params8 odd = p8({1.37, 1.37, 1.37, 1.37, 0.19, 10.4, -0.058, 0.016});
  EXPECT_TRUE(same_bits(chi1(one, but), chi1(two, but)));
  EXPECT_NEAR(chi1(one, but), chi1(odd, but), 1e-15);
}

TEST(ButtonModel, DerivativesOfTheTwinSineWeightsAndOfAZeroAmplitude) {
  load_orbits(3, {b4(1200, 950, 1100, 870)});
  params8 d;
  derivative1(p8({1.1, 0.9, 1.05, 1, 0.19, 10.4, -0.058, 0.016}), b4(1200, 950, 1100, 870), d, 1);
  EXPECT_NE(d(7), 0.0);
  EXPECT_NEAR(d(7), d(8), 1e-9 * std::fabs(d(7)));
  // Analytic check of one gain derivative by a finer difference.
  const params8 p0 = p8({1.1, 0.9, 1.05, 1, 0.19, 10.4, -0.058, 0.016});
  params8 up = p0, dn = p0;
  up(2) += 1e-6;
  dn(2) -= 1e-6;
  const buttons4 but = b4(1200, 950, 1100, 870);
  EXPECT_NEAR(d(2), (chi1(up, but) - chi1(dn, but)) / 2e-6, 1e-7);

  // c1 = 0: the residual is -D and c2..c4 have no effect.
  const params8 z = p8({1, 1, 1, 1, 0, 10.4, -0.058, 0.016});
  derivative1(z, b4(2, 1, 1, 1), d, 1);
  EXPECT_DOUBLE_EQ(chi1(z, b4(2, 1, 1, 1)), -0.2);
  EXPECT_EQ(d(6), 0.0);
  EXPECT_EQ(d(7), 0.0);
  EXPECT_EQ(d(8), 0.0);

  // A point past the last orbit leaves the output as it was.
  params8 keep;
  keep.fill(42.0);
  derivative1(z, b4(2, 1, 1, 1), keep, 2);
  for (double v : keep) EXPECT_EQ(v, 42.0);
}

// Orbits whose gain-weighted sum S is zero carry no signal: residual 0 and
// derivatives finite, never a NaN that would poison the whole fit.
TEST(ButtonModel, ZeroSumOrbitGivesAZeroResidual) {
  EXPECT_EQ(chi1(p8({1, 1, 1, 1, 0.19, 10.4, 0, 0}), b4(0, 0, 0, 0)), 0.0);
  EXPECT_EQ(chi1(p8({1, 1, 1, 1, 0.19, 10.4, 0, 0}), b4(1, -1, 2, -2)), 0.0);
  load_orbits(1, {b4(0, 0, 0, 0), b4(2, 1, 1, 1)});
  params8 d;
  derivative1(p8({1, 1, 1, 1, 0.19, 10.4, 0, 0}), b4(0, 0, 0, 0), d, 1);
  for (double v : d) EXPECT_EQ(v, 0.0);
  gain.fill(1);
  coefficients(1) = 1;
  coefficients(2) = 1;
  double chis = -1;
  chi1_square(chis);
  EXPECT_TRUE(std::isfinite(chis));
  EXPECT_NEAR(chis, 0.1600107 * 0.1600107 / 2, 1e-8);
}

TEST(ButtonModel, MeanSquaredResidual) {
  const auto set_params = [] {
    gain.fill(1);
    coefficients(1) = 1;
    coefficients(2) = 1;
    coefficients(3) = 0.5;
    coefficients(4) = 0.25;
  };
  load_orbits(12, {b4(2, 1, 1, 1)});
  set_params();
  double chis = 0;
  chi1_square(chis);
  const double r = std::sin(0.04) + 0.75 * std::sin(0.08) - 0.2;
  EXPECT_DOUBLE_EQ(chis, r * r);
  load_orbits(12, {b4(2, 1, 1, 1), b4(1, 1, 1, 1), b4(2, 1, 1, 1)});
  set_params();
  chi1_square(chis);
  EXPECT_DOUBLE_EQ(chis, 2 * r * r / 3);
  load_orbits(12, {});
  chi1_square(chis);
  EXPECT_EQ(chis, 0.0);  // no orbits: no residual
}

// The model procedure computes by structure (shared shapes and sines); it
// must give the bits of the residual computed term by term (chi1), on random
// orbits and parameters, zero-sum and negative readings included.
TEST(ButtonModel, ModelProcedureMatchesTheFormulasBitForBit) {
  bpm_model::rng rng(20240611);
  const int n = 400;
  std::vector<buttons4> rows;
  for (int i = 0; i < n; ++i) {
    buttons4 b;
    for (int k = 1; k <= 4; ++k) b(k) = std::round(rng.uniform(-50, 3000));
    if (i % 97 == 0) b = b4(0, 0, 0, 0);
    if (i % 89 == 1) b = b4(5, 5, 5, 5);
    if (i % 83 == 2) b(1 + i % 4) = 0;
    if (i % 7 == 3) b(2) = rng.uniform(1e-3, 1e-2);
    rows.push_back(b);
  }
  load_orbits(77, rows);
  nterms = n;
  nvar = 8;
  std::vector<double> xx(n), yfit(n);
  support::dmatrix dyda(n, 8);
  for (int trial = 0; trial < 25; ++trial) {
    std::vector<double> a(8);
    for (int k = 0; k < 4; ++k) a[k] = rng.uniform(0.5, 1.5);
    a[4] = trial == 3 ? 0.0 : rng.uniform(-1, 1);
    a[5] = rng.uniform(-20, 20);
    a[6] = rng.uniform(-1, 1);
    a[7] = rng.uniform(-1, 1);
    mrqmin_funcs1(xx, a, yfit, dyda.view());
    params8 p;
    for (int k = 1; k <= 8; ++k) p(k) = a[k - 1];
    for (int j = 1; j <= n; ++j) {
      params8 d;
      derivative1(p, rows[j - 1], d, j);
      ASSERT_TRUE(same_bits(yfit[j - 1], chi1(p, rows[j - 1]))) << "trial " << trial << " orbit " << j;
      for (int l = 1; l <= 8; ++l)
        ASSERT_TRUE(same_bits(dyda(j, l), d(l))) << "trial " << trial << " orbit " << j << " parameter " << l;
    }
  }
}

// Points past the last orbit repeat the residual and the derivatives of
// the point before; only nvar columns are written.
TEST(ButtonModel, ModelProcedurePointsPastTheOrbitsAndColumns) {
  load_orbits(5, {b4(1200, 950, 1100, 870), b4(2, 1, 1, 1)});
  nterms = 4;
  nvar = 6;
  std::vector<double> xx(4), yfit(4);
  support::dmatrix dyda(4, 8);
  dyda.fill(-7.0);
  const std::vector<double> a{1, 1, 1, 1, 0.5, 3, 0.1, 0.2};
  mrqmin_funcs1(xx, a, yfit, dyda.view());
  for (int j = 3; j <= 4; ++j) {
    EXPECT_EQ(yfit[j - 1], yfit[1]);
    for (int l = 1; l <= 6; ++l) EXPECT_EQ(dyda(j, l), dyda(2, l));
  }
  for (int j = 1; j <= 4; ++j) {
    EXPECT_EQ(dyda(j, 7), -7.0);
    EXPECT_EQ(dyda(j, 8), -7.0);
  }
}

// What the minimiser asks for: the residuals alone leave dyda untouched;
// with derivatives, the flagged columns keep the bits of the full
// evaluation and the others are 0. The residuals are the same bits in
// every case, points past the last orbit included.
TEST(ButtonModel, ModelProcedureRequests) {
  bpm_model::rng rng(7);
  std::vector<buttons4> rows;
  for (int i = 0; i < 60; ++i) rows.push_back(b4(rng.uniform(500, 3000), rng.uniform(500, 3000),
                                                 rng.uniform(500, 3000), rng.uniform(500, 3000)));
  load_orbits(8, rows);
  nterms = 62;
  nvar = 8;
  std::vector<double> xx(62), y_all(62), y_cols(62), y_alone(62);
  support::dmatrix d_all(62, 8), d_cols(62, 8), d_alone(62, 8);
  const std::vector<double> a{1.01, 0.97, 1.03, 1, 0.2, 9.9, -0.05, 0.02};
  mrqmin_funcs1(xx, a, y_all, d_all.view());
  const bool mask[8] = {true, false, true, false, true, false, true, true};
  mrqmin_funcs1(xx, a, y_cols, d_cols.view(), mrq_request{true, mask});
  d_alone.fill(-7.0);
  mrqmin_funcs1(xx, a, y_alone, support::dmat_view{}, mrq_request{false, mask});
  mrqmin_funcs1(xx, a, y_alone, d_alone.view(), mrq_request{false, {}});
  for (int j = 1; j <= 62; ++j) {
    EXPECT_TRUE(same_bits(y_cols[j - 1], y_all[j - 1])) << "orbit " << j;
    EXPECT_TRUE(same_bits(y_alone[j - 1], y_all[j - 1])) << "orbit " << j;
    for (int l = 1; l <= 8; ++l) {
      EXPECT_TRUE(same_bits(d_cols(j, l), mask[l - 1] ? d_all(j, l) : 0.0)) << "orbit " << j << " column " << l;
      EXPECT_EQ(d_alone(j, l), -7.0);
    }
  }
  EXPECT_NE(d_all(5, 2), 0.0);
  EXPECT_NE(d_all(5, 6), 0.0);

  // Derivatives asked at the point of the residuals just given take again
  // what was computed there; asked so at another point, they are computed
  // afresh. Either way the bits of the full evaluation.
  std::vector<double> b = a;
  b[1] = 0.98;
  std::vector<double> y_b(62);
  support::dmatrix d_b(62, 8);
  mrqmin_funcs1(xx, b, y_b, d_b.view());
  using want = std::tuple<const std::vector<double>*, const std::vector<double>*, const support::dmatrix*>;
  for (const auto& [at, y_want, d_want] : {want{&a, &y_all, &d_all}, want{&b, &y_b, &d_b}}) {
    std::vector<double> y_again(62);
    support::dmatrix d_again(62, 8);
    mrqmin_funcs1(xx, a, y_alone, support::dmat_view{}, mrq_request{false, {}});
    mrqmin_funcs1(xx, *at, y_again, d_again.view(), mrq_request{true, {}, true});
    for (int j = 1; j <= 62; ++j) {
      EXPECT_TRUE(same_bits(y_again[j - 1], (*y_want)[j - 1])) << "orbit " << j;
      for (int l = 1; l <= 8; ++l) EXPECT_TRUE(same_bits(d_again(j, l), (*d_want)(j, l))) << "orbit " << j;
    }
  }
}
