// Bicubic cell coefficients and bisection in an ordered table.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/numkit_interp.hpp"

namespace {

// p(t, u) = sum a[m][n] t^m u^n on a cell [x0, x0 + d1] x [y0, y0 + d2]; the
// corner data in units of x and y; bcucof must give back a exactly (up to
// rounding), whatever the cell widths.
struct poly {
  double a[4][4];
  double f(double t, double u, int dt, int du) const {
    double s = 0;
    for (int m = dt; m < 4; ++m)
      for (int n = du; n < 4; ++n) {
        double c = a[m][n];
        for (int k = 0; k < dt; ++k) c *= m - k;
        for (int k = 0; k < du; ++k) c *= n - k;
        s += c * std::pow(t, m - dt) * std::pow(u, n - du);
      }
    return s;
  }
};

}  // namespace

TEST(NumkitInterp, BcucofRecoversBicubicPolynomials) {
  const poly polys[] = {
      {{{1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {{{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}},
      {{{0.5, -1.25, 2, 0.75}, {3, 0.5, -0.25, 1}, {-2, 1.5, 0.125, -0.5}, {1, -0.75, 0.25, 2}}},
  };
  const double cells[][2] = {{1.0, 1.0}, {0.5, 2.0}, {3.0, 0.25}};
  const int ct[4] = {0, 1, 1, 0}, cu[4] = {0, 0, 1, 1};  // corners counter-clockwise from (0,0)
  for (const poly& p : polys)
    for (auto [d1, d2] : cells) {
      double y[4], y1[4], y2[4], y12[4];
      for (int q = 0; q < 4; ++q) {
        y[q] = p.f(ct[q], cu[q], 0, 0);
        y1[q] = p.f(ct[q], cu[q], 1, 0) / d1;
        y2[q] = p.f(ct[q], cu[q], 0, 1) / d2;
        y12[q] = p.f(ct[q], cu[q], 1, 1) / (d1 * d2);
      }
      double c[4][4];
      support::bcucof(y, y1, y2, y12, d1, d2, c);
      for (int m = 0; m < 4; ++m)
        for (int n = 0; n < 4; ++n) EXPECT_NEAR(c[m][n], p.a[m][n], 1e-12) << "c(" << m + 1 << "," << n + 1 << ") d1=" << d1;
    }
}

TEST(NumkitInterp, Locate) {
  const std::vector<double> up{1.0, 2.0, 3.0, 4.0, 5.0};
  // Descending: xx(j) > v >= xx(j+1).
  const std::vector<double> down{5.0, 4.0, 3.0, 2.0, 1.0};
  struct row {
    const std::vector<double>* xx;
    double v;
    int j;
  } rows[] = {
      {&up, 0.5, 0},   {&up, 1.0, 1},  {&up, 1.5, 1},  {&up, 2.0, 2},   {&up, 4.999, 4},
      {&up, 5.0, 4},   {&up, 5.5, 5},  {&up, -1e300, 0}, {&down, 6.0, 0}, {&down, 5.0, 1},
      {&down, 4.5, 1}, {&down, 4.0, 1}, {&down, 3.5, 2}, {&down, 1.0, 4}, {&down, 0.5, 5},
      {&up, std::nan(""), 0}, {&down, std::nan(""), 0},
  };
  for (const row& r : rows) EXPECT_EQ(support::locate(*r.xx, r.v), r.j) << r.v;
  const std::vector<double> two{0.0, 1.0};
  EXPECT_EQ(support::locate(two, 0.0), 1);
  EXPECT_EQ(support::locate(two, 1.0), 1);
  EXPECT_EQ(support::locate(two, 0.3), 1);
  EXPECT_EQ(support::locate(std::vector<double>{}, 0.3), 0);
}
