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

namespace {

// The residual Sd - (c / I) Sh Sv of gains g (weight 0), evaluated as the
// model states it: the signed sums from 0 in button order, then c / I
// times Sh, times Sv.
double residual(const buttons4& g, double c, const buttons4& b, double current) {
  const double sd = (((0.0 + g(1) * b(1)) - g(2) * b(2)) - g(3) * b(3)) + g(4) * b(4);
  const double sh = (((0.0 + g(1) * b(1)) - g(2) * b(2)) + g(3) * b(3)) - g(4) * b(4);
  const double sv = (((0.0 + g(1) * b(1)) + g(2) * b(2)) - g(3) * b(3)) - g(4) * b(4);
  double t = c / current;
  t = t * sh;
  t = t * sv;
  return sd - t;
}

// Central difference by gain j of f(g): (f(g + h) - f(g - h)) x 0.5 / h.
template <class F>
double central(const F& f, const buttons4& g, int j, double h) {
  buttons4 gp = g, gm = g;
  gp(j) = g(j) + h;
  gm(j) = g(j) - h;
  return ((f(gp) - f(gm)) * 0.5) / h;
}

}  // namespace

// Two orbits: per orbit, slot 29 holds the central differences (step 1e-6
// in single precision) of the squared residual by gains 2 to 4 beside those
// of the residual itself (step 1e-4 in single precision); slot 30 and the
// summary line hold their running sums.
TEST(CurrentModel, NumericalCheckLines) {
  const std::string dir = std::string(MORVELIN_BINARY_DIR) + "/tmp/chi_square_num";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const buttons4 but2 = b4(1, 2, 3, 5);
  const double c = 2.0, cur1 = 4.0, cur2 = 2.0;
  const child_result r = run_child([&] {
    if (chdir(dir.c_str()) != 0) _exit(9);
    one_orbit(but4321, cur1);
    norbits = 2;
    orbit_data(2).detector(40).button = but2;
    orbit_data(2).current = cur2;
    nvar = 4;
    double chis = 0;
    buttons4 sums;
    chi_square_num(ones, c, chis, sums);
    std::cout << "chis " << chis << " sums " << sums(2) << " " << sums(3) << " " << sums(4) << "\n";
  });
  ASSERT_EQ(r.exit_code, 0);

  const double delta = 9.999999974752427e-07, dx = 9.999999747378752e-05;
  std::string l29, l30, numeric, analytic5;
  double sum_num[5] = {}, sum_ana[5] = {};
  const struct {
    buttons4 but;
    double current;
  } orbits[] = {{but4321, cur1}, {but2, cur2}};
  for (int i = 1; i <= 2; ++i) {
    const auto& o = orbits[i - 1];
    auto squared = [&](const buttons4& g) {
      const double v = residual(g, c, o.but, o.current);
      return v * v;
    };
    auto plain = [&](const buttons4& g) { return residual(g, c, o.but, o.current); };
    std::string num, ana;
    for (int j = 2; j <= 4; ++j) {
      const double dn = central(squared, ones, j, delta), da = central(plain, ones, j, dx);
      num += support::fmt_e(dn, 14, 6);
      ana += support::fmt_e(da, 14, 6);
      sum_num[j] += dn;
      sum_ana[j] += da;
    }
    l29 += support::fmt_i(i, 12) + num + " " + ana + "\n";
    std::string sn, sa;
    for (int j = 2; j <= 4; ++j) {
      sn += support::fmt_e(sum_num[j], 14, 6);
      sa += support::fmt_e(sum_ana[j], 14, 6);
    }
    l30 += support::fmt_i(i, 12) + " dc_dg= " + sn + " dc_dg_sum1(2:4)= " + sa + "\n";
    numeric = sn;
  }
  for (int j = 2; j <= 4; ++j) analytic5 += support::fmt_e(sum_ana[j], 14, 5);
  // The sums worked by hand, d(chi^2)/dg = 2 chi dchi/dg with
  // dchi/dg_k = bpmmp(k) - (c / I) (bpmpm(k) Sv + bppmm(k) Sh):
  // orbit 1 (Sd = 0, Sh = 2, Sv = 4, chi = -4): dchi/dg2..4 = (0, -4, 4);
  // orbit 2 (Sd = 1, Sh = -3, Sv = -5, c / I = 1, chi = -14): (-6, 3, -35).
  const double want_num[] = {0 + 168, 32 - 84, -32 + 980}, want_ana[] = {0 - 6, -4 + 3, 4 - 35};
  for (int j = 2; j <= 4; ++j) {
    EXPECT_NEAR(sum_num[j], want_num[j - 2], 1e-5) << j;
    EXPECT_NEAR(sum_ana[j], want_ana[j - 2], 1e-8) << j;
  }
  EXPECT_EQ(slurp(dir + "/fort.29"), l29);
  EXPECT_EQ(slurp(dir + "/fort.30"), l30);
  // The summary: the numeric sums in E14.6, the analytic ones in E14.5.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "dc_dg_sum" + numeric + " dc_dg_sum1" + analytic5 + "\n");
  EXPECT_NE(r.out.find("\nchis 212 sums 168 -52 948\n"), std::string::npos) << r.out;  // chis 16 + 196
}
