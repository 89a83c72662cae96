#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "gain_fit/current_model.hpp"
#include "gain_fit/gain_fit_mod.hpp"
#include "support/fortran_format.hpp"
#include "tests/support/run_child.hpp"
#include "tests/gain_fit/buttons.hpp"

using namespace gain_fit;
using test_support::child_result;
using test_support::run_child;

namespace {

using gain_fit_test::b4;

const buttons4 ones = b4(1, 1, 1, 1);
const buttons4 but4321 = b4(4, 3, 2, 1);

void one_orbit(const buttons4& but, double current) {
  reset_gain_fit_mod();
  bpm = 40;
  norbits = 1;
  orbit_data(1).detector(40).button = but;
  orbit_data(1).current = current;
}

mat4 rows4(std::initializer_list<std::initializer_list<double>> r) {
  mat4 m;
  int i = 1;
  for (auto row : r) {
    int j = 1;
    for (double v : row) m(i)(j++) = v;
    ++i;
  }
  return m;
}

void expect_mat_near(const mat4& got, const mat4& want, double tol) {
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) EXPECT_NEAR(got(i)(j), want(i)(j), tol) << i << "," << j;
}

std::string slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

TEST(CurrentModel, WorkedResiduals) {
  reset_gain_fit_mod();
  struct chi_case {
    buttons4 g;
    double w;
    double want;
  };
  const chi_case cases[] = {
      {ones, 0.0, -4.0},             // Sd = 0, Sh = 2, Sv = 4
      {ones, 0.5, -2.5},             // weight x (4 - 1) added
      {b4(1, 2, 1, 1), 0.0, 0.5},    // Sd = -3, Sh = -1, Sv = 7
  };
  for (const auto& c : cases) {
    weight = c.w;
    EXPECT_EQ(chi(c.g, 2.0, but4321, 4.0), c.want);
  }
  weight = 0;
}

TEST(CurrentModel, DerivativesOfDataAndPenaltyTerms) {
  one_orbit(but4321, 4.0);
  vec5 d;
  double y = 0;
  derivative(ones, 2.0, but4321, 4.0, y, d, 1);
  EXPECT_EQ(y, -4.0);
  const double want[] = {-8, 0, -4, 4, -2};
  for (int i = 1; i <= 5; ++i) EXPECT_NEAR(d(i), want[i - 1], 1e-8) << i;

  // Penalty term (iterm past norbits), ind = 3: the free gains g1, g2, g4.
  weight = 1;
  ind = 3;
  d.fill(0);
  d(5) = 99;
  derivative(b4(2, 3, 4, 5), 2.0, but4321, 4.0, y, d, 2);
  EXPECT_EQ(y, 30.0);
  EXPECT_EQ(d(1), 0.0);
  EXPECT_EQ(d(2), 2.0);
  EXPECT_EQ(d(3), 4.0);
  EXPECT_EQ(d(4), 8.0);
  EXPECT_EQ(d(5), 99.0);
  // Any other ind leaves positions 2..4 alone.
  ind = 0;
  d.fill(7);
  derivative(b4(2, 3, 4, 5), 2.0, but4321, 4.0, y, d, 2);
  EXPECT_EQ(d(1), 0.0);
  EXPECT_EQ(d(2), 7.0);
  EXPECT_EQ(d(4), 7.0);
  weight = 0;
}

TEST(CurrentModel, ModelProcedurePenaltyRowCarriesTheLastDerivativeByC) {
  one_orbit(but4321, 4.0);
  nterms = 2;
  nvar = 5;
  ind = 1;
  weight = 0.5;
  const std::vector<double> a{1.5, 0.5, 2.0, 1.25, 2.0}, xx(2);
  std::vector<double> yfit(2);
  support::dmatrix dyda(2, 5);
  mrqmin_funcs(xx, a, yfit, dyda.view());
  EXPECT_EQ(gain(1), 1.5);
  EXPECT_EQ(gain(4), 1.25);
  EXPECT_EQ(const_, 2.0);
  EXPECT_EQ(dyda(2, 1), 0.0);
  EXPECT_EQ(dyda(2, 2), 2 * (0.5 - 1) * 0.5);
  EXPECT_EQ(dyda(2, 3), 2 * (2.0 - 1) * 0.5);
  EXPECT_EQ(dyda(2, 4), 2 * (1.25 - 1) * 0.5);
  EXPECT_EQ(dyda(2, 5), dyda(1, 5));
  EXPECT_NE(dyda(1, 5), 0.0);
  EXPECT_EQ(yfit[1], (0.25 + 0.25 + 1.0 + 0.0625) * 0.5);
  weight = 0;
}

TEST(CurrentModel, SecondDerivativeMatrices) {
  reset_gain_fit_mod();
  double y = 0;
  mat4 m;
  second_derivative_gains(ones, 2.0, but4321, 4.0, y, m);
  EXPECT_EQ(y, 16.0);
  expect_mat_near(m, rows4({{384, 0, 64, -128}, {0, -144, 96, 0}, {64, 96, -32, -32}, {-128, 0, -32, 48}}), 1e-12);
  second_derivative(ones, 2.0, but4321, 4.0, y, m);
  EXPECT_EQ(y, 16.0);
  const mat4 want = rows4({{8, -24, 32, -40}, {-24, -144, 96, 0}, {32, 96, -32, -32}, {-40, 0, -32, 48}});
  expect_mat_near(m, want, 1e-12);

  // Summed over a single orbit with nvar = 5: the same block, a zero fifth
  // row and column, and the squared residual.
  one_orbit(but4321, 4.0);
  nvar = 5;
  mat5 h;
  for (auto& row : h) row.fill(-1);
  double chis = 0;
  h_matrix(ones, 2.0, chis, h);
  EXPECT_EQ(chis, 16.0);
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 5; ++j) EXPECT_NEAR(h(i)(j), (i <= 4 && j <= 4) ? want(i)(j) : 0.0, 1e-12);

  vec5 dc;
  chi_square(ones, 2.0, chis, dc);
  EXPECT_EQ(chis, 16.0);
  EXPECT_NEAR(dc(1), -8, 1e-8);
  EXPECT_NEAR(dc(5), -2, 1e-8);
}

TEST(CurrentModel, StatisticsAndLineFit) {
  one_orbit(b4(4, 3, 2, 1), 4.0);
  gain.fill(1.0);
  vec3 avg, sd, mx, mn;
  get_avg_std(avg, sd, mx, mn);
  const double want[] = {0, 2, 4};
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(avg(k), want[k - 1]);
    EXPECT_EQ(mx(k), want[k - 1]);
    EXPECT_EQ(mn(k), want[k - 1]);
    EXPECT_EQ(sd(k), 0.0);
  }
  norbits = 0;  // no orbits: defined zeros, not NaN
  get_avg_std(avg, sd, mx, mn);
  EXPECT_EQ(avg(2), 0.0);
  EXPECT_EQ(sd(2), 0.0);

  // Orbits on the line t1 = A t2 + B (gains 1): D = A (H V / I) + B.
  const double A = 0.3, B = -0.01;
  reset_gain_fit_mod();
  bpm = 8;
  norbits = 6;
  gain.fill(1.0);
  for (int i = 1; i <= 6; ++i) {
    const double h = 0.05 * i - 0.15, v = 0.2 - 0.03 * i, s = 4000, cur = 2.0;
    const double d = A * (h * v / cur) + B;
    const double u[4] = {s * (1 + h + v + d) / 4, s * (1 - h + v - d) / 4, s * (1 + h - v - d) / 4,
                         s * (1 - h - v + d) / 4};
    for (int k = 1; k <= 4; ++k) orbit_data(i).detector(8).button(k) = u[k - 1];
    orbit_data(i).current = cur;
  }
  double c = 0, k = 0;
  slope(ones, c, k);
  EXPECT_NEAR(c, A / 1e6, 1e-12 / 1e6);
  EXPECT_NEAR(k, B * 1e6, 1e-12 * 1e6);
  norbits = 1;  // one orbit: no line
  slope(ones, c, k);
  EXPECT_EQ(c, 0.0);
  EXPECT_EQ(k, 0.0);
}

TEST(CurrentModel, GainVectorCopies) {
  vec5 a;
  a(5) = 3.5;
  const buttons4 g = b4(1.1, 0.9, 1.2, 0.8);
  gain_to_a(g, a, 2);
  EXPECT_EQ(a(5), 3.5);
  buttons4 back;
  a_to_gain(back, a, 2);
  EXPECT_EQ(back, g);
}

TEST(CurrentModel, NumericalCheckLines) {
  const std::string dir = std::string(MORVELIN_BINARY_DIR) + "/tmp/chi_square_num";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const child_result r = run_child([&] {
    if (chdir(dir.c_str()) != 0) _exit(9);
    one_orbit(but4321, 4.0);
    nvar = 4;
    double chis = 0;
    buttons4 sums;
    chi_square_num(ones, 2.0, chis, sums);
    std::cout << "chis " << chis << "\n";
  });
  ASSERT_EQ(r.exit_code, 0);
  const std::string l29 = slurp(dir + "/fort.29"), l30 = slurp(dir + "/fort.30");
  ASSERT_EQ(l29.size(), 12u + 3 * 14 + 1 + 3 * 14 + 1) << l29;
  EXPECT_EQ(l29.substr(0, 12), "           1");
  // d(chi^2)/dg = 2 chi dchi/dg = 2 (-4) (0, -4, 4) for g2..g4.
  const std::string d3 = support::fmt_e(32.0, 14, 6), d4 = support::fmt_e(-32.0, 14, 6);
  EXPECT_EQ(l29.substr(12 + 14, 28), d3 + d4);
  const std::string numeric = l29.substr(12, 42), analytic = l29.substr(55, 42);
  EXPECT_EQ(l30, "           1 dc_dg= " + numeric + " dc_dg_sum1(2:4)= " + analytic + "\n");
  // The summary: the numeric sums in E14.6, the analytic ones in E14.5.
  one_orbit(but4321, 4.0);
  vec5 d;
  double y = 0;
  derivative(ones, 2.0, but4321, 4.0, y, d, 1);
  std::string analytic5;
  for (int j = 2; j <= 4; ++j) analytic5 += support::fmt_e(d(j), 14, 5);
  EXPECT_EQ(r.out, "dc_dg_sum" + numeric + " dc_dg_sum1" + analytic5 + "\nchis 16\n");
}
