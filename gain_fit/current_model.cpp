/*
 * Evaluates the current model's residual for one BPM's orbits and builds diagnostics on it:
 * numerical first derivatives for the minimiser, analytic second derivatives, sums over orbits, a
 * straight-line fit and spread statistics. combine turns the buttons into signed vectors and
 * gain-weighted sums, which chi, the second derivatives and get_avg_std share. mrqmin_funcs writes
 * the minimiser's parameters into the module's gain and const_ before it evaluates, and carries
 * file-scope values from one term to the next. Every orbit loop reads orbit_data for BPM bpm over
 * orbits 1..norbits, clamped to the store's size.
 */
#include "gain_fit/current_model.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>

#include "gain_fit/gain_fit_mod.hpp"
#include "support/err_exit.hpp"
#include "support/file_slots.hpp"
#include "support/fortran_format.hpp"

namespace gain_fit {

namespace {

// Half-width of the central differences in derivative: each derivative is (y(p+dx) - y(p-dx)) / (2
// dx).
constexpr double dx = 9.999999747378752e-05;     // 1e-4 in single precision
// Step of the numerical check in chi_square_num, on gains 2..4 only.
constexpr double delta = 9.999999974752427e-07;  // 1e-6 in single precision
// slope divides the buttons by this, then divides c and multiplies k by it.
constexpr double f_scale = 1000000.0;
// Start of the running minimum and maximum in get_avg_std, so that the first orbit's value
// replaces it.
constexpr double big_start = 9.999999980506448e18;  // 1e19 in single precision

struct combos {
  buttons4 bpmmp, bpmpm, bppmm;
  double sd, sh, sv;
};

// The signed vectors and the gain-weighted sums Sd, Sh, Sv, each from 0 in
// button order.
combos combine(const buttons4& g, const buttons4& but) {
  combos c;
  bvecs(but, c.bpmmp, c.bpmpm, c.bppmm);
  c.sd = c.sh = c.sv = 0.0;
  for (int i = 1; i <= 4; ++i) c.sd = c.sd + c.bpmmp(i) * g(i);
  for (int i = 1; i <= 4; ++i) c.sh = c.sh + c.bpmpm(i) * g(i);
  for (int i = 1; i <= 4; ++i) c.sv = c.sv + c.bppmm(i) * g(i);
  return c;
}

// Reads go through the const store, whose detector returns zeros for a BPM never written instead
// of allocating its block.
const orbit_store& store() { return orbit_data; }

// Clamped so that no loop asks the store for an orbit outside 1..max_orbits, which would end the
// program.
int orbit_count() { return std::clamp(norbits, 0, max_orbits); }

// Kept between calls: the derivative vector the model procedure hands to
// every term (a penalty term leaves its fifth element as the term before
// left it), the buttons and current of the last data term, and the second
// sum of the numerical check.
vec5 dchis_dy;
buttons4 kept_but;
double kept_current = 0.0;
buttons4 dc_dg_sum1;

}  // namespace

// Example: gains (1,1,1,1) and buttons (1,2,3,4) give Sd = 0, Sh = -2, Sv = -4; with c = 1 and
// current = 2, t = 0.5 x -2 x -4 = 4, so the result is -4 + 3 x weight.
double chi(const buttons4& gain, double c, const buttons4& but, double current) {
  const combos s = combine(gain, but);
  double t = c / current;
  t = t * s.sh;
  t = t * s.sv;
  double g2 = 0.0;
  for (int i = 1; i <= 4; ++i) g2 = g2 + gain(i) * gain(i);
  return (s.sd - t) + weight * (g2 - 1);
}

void derivative(const buttons4& gain, double c, const buttons4& but, double current, double& y, vec5& dyda,
                int iterm) {
  // Terms 1..norbits are orbits; any later term is the gain penalty.
  if (iterm <= norbits) {
    vec5 p;
    for (int i = 1; i <= 4; ++i) p(i) = gain(i);
    p(5) = c;
    for (int i = 1; i <= 5; ++i) {
      // q starts again from p for each parameter, so only one parameter is stepped at a time.
      vec5 q = p;
      q(i) = p(i) + dx;
      buttons4 gq;
      for (int k = 1; k <= 4; ++k) gq(k) = q(k);
      const double yp = chi(gq, q(5), but, current);
      q = p;
      q(i) = p(i) - dx;
      for (int k = 1; k <= 4; ++k) gq(k) = q(k);
      const double ym = chi(gq, q(5), but, current);
      dyda(i) = (yp - ym) * 0.5 / dx;
    }
    // The value itself is taken at the unstepped point.
    y = chi(gain, c, but, current);
    return;
  }
  // Penalty term: pulls the free gains towards 1.
  const double w = weight;
  // The three free gains fill positions 2, 3, 4 in increasing button order. With ind = 2: dyda(2)
  // from g1, dyda(3) from g3, dyda(4) from g4. With ind outside 1..4, positions 2..4 keep what the
  // previous term left.
  int pos = 2;
  if (ind >= 1 && ind <= 4) {
    for (int k = 1; k <= 4; ++k) {
      if (k == ind) continue;
      dyda(pos++) = (2 * (gain(k) - 1)) * w;
    }
  }
  dyda(1) = 0.0;
  // The penalty value counts all four gains, the held one included.
  y = ((gain(1) - 1) * (gain(1) - 1) + (gain(2) - 1) * (gain(2) - 1) + (gain(3) - 1) * (gain(3) - 1) +
       (gain(4) - 1) * (gain(4) - 1)) *
      w;
}

void mrqmin_funcs(std::span<const double>, std::span<const double> a, std::span<double> yfit,
                  support::dmat_view dyda) {
  if (a.size() < 5) support::nrerror("mrqmin_funcs: fewer than 5 parameters");
  vec5 av;
  for (int k = 1; k <= 5; ++k) av(k) = a[static_cast<std::size_t>(k - 1)];
  // Sets the module gain from a(1..4); ind plays no part in the copy.
  a_to_gain(gain, av, ind);
  const_ = av(5);
  // The count of terms is bounded by nterms, the output length and the rows of dyda, so no write
  // goes past either array.
  const int npts = std::min({nterms, static_cast<int>(yfit.size()), dyda.nr});
  const int ncol = std::min({nvar, 5, dyda.nc});
  const int nreal = orbit_count();
  for (int i = 1; i <= npts; ++i) {
    // Past the real orbits the buttons and current of the last orbit stay in use.
    if (i <= nreal) {
      const_orbit_ref o = store()(i);
      kept_but = o.detector(bpm).button;
      kept_current = o.current;
    }
    double y = 0.0;
    derivative(gain, const_, kept_but, kept_current, y, dchis_dy, i);
    for (int l = 1; l <= ncol; ++l) dyda(i, l) = dchis_dy(l);
    yfit[static_cast<std::size_t>(i - 1)] = y;
  }
}

namespace {

// First and second derivatives of the residual without its weight term,
// over the parameters (first, g2, g3, g4), where `first` is c when
// by_const and g1 otherwise.
void second_derivative_any(const buttons4& gain, double c, const buttons4& but, double current, double& y,
                           mat4& d2y_da2, bool by_const) {
  const combos s = combine(gain, but);
  const double ci = c / current;
  const double inv = 1 / current;
  buttons4 d1;
  mat4 d2;
  auto dgain = [&](int k) { return s.bpmmp(k) - ci * (s.bpmpm(k) * s.sv + s.bppmm(k) * s.sh); };
  auto d2gain = [&](int n, int k) { return -(ci * (s.bpmpm(n) * s.bppmm(k) + s.bppmm(n) * s.bpmpm(k))); };
  // Cross derivative by c and gain k: the product term's derivative by gain k, divided by current
  // instead of multiplied by c / current.
  auto d2cg = [&](int k) { return -(inv * (s.bpmpm(k) * s.sv + s.bppmm(k) * s.sh)); };
  for (int k = 1; k <= 4; ++k) d1(k) = dgain(k);
  for (int n = 1; n <= 4; ++n)
    for (int k = 1; k <= 4; ++k) d2(n)(k) = d2gain(n, k);
  if (by_const) {
    // With by_const the first parameter is c: dR/dc = -(1/current) x Sh x Sv, and d2R/dc2 = 0
    // since R is linear in c.
    d1(1) = -(inv * s.sh) * s.sv;
    for (int k = 2; k <= 4; ++k) {
      d2(1)(k) = d2cg(k);
      d2(k)(1) = d2cg(k);
    }
    d2(1)(1) = 0.0;
  }
  const double alpha = chi(gain, c, but, current);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) d2y_da2(j)(i) = 2 * (d1(j) * d1(i) + 2 * alpha * d2(j)(i));
  // y is the square of the full residual, weight term included; alpha above is the same residual.
  const double r = chi(gain, c, but, current);
  y = r * r;
}

}  // namespace

void second_derivative(const buttons4& gain, double c, const buttons4& but, double current, double& y,
                       mat4& d2y_da2) {
  second_derivative_any(gain, c, but, current, y, d2y_da2, true);
}

void second_derivative_gains(const buttons4& gain, double c, const buttons4& but, double current, double& y,
                             mat4& d2y_da2) {
  second_derivative_any(gain, c, but, current, y, d2y_da2, false);
}

void chi_square(const buttons4& g, double c, double& chis, vec5& dc_dg) {
  const int nv = std::clamp(nvar, 0, 5);
  chis = 0.0;
  for (int l = 1; l <= nv; ++l) dc_dg(l) = 0.0;
  vec5 dyda;
  // Since orbit_count never exceeds norbits, every call of derivative here takes the data branch.
  for (int i = 1; i <= orbit_count(); ++i) {
    const const_orbit_ref o = store()(i);
    const buttons4& but = o.detector(bpm).button;
    const double r = chi(g, c, but, o.current);
    chis = r * r + chis;
    double y = 0.0;
    derivative(g, c, but, o.current, y, dyda, i);
    // Adds the derivatives of the residual, not of its square, in the order (g1..g4, c).
    for (int l = 1; l <= nv; ++l) dc_dg(l) = dc_dg(l) + dyda(l);
  }
}

// The matrix is in the order (c, g2, g3, g4) of second_derivative, unlike the (g1..g4, c) order of
// chi_square.
void h_matrix(const buttons4& g, double c, double& chis, mat5& d2c_dg2) {
  const int nv = std::clamp(nvar, 0, 5);
  chis = 0.0;
  for (int n = 1; n <= nv; ++n)
    for (int m = 1; m <= nv; ++m) d2c_dg2(n)(m) = 0.0;
  for (int i = 1; i <= orbit_count(); ++i) {
    const const_orbit_ref o = store()(i);
    const buttons4& but = o.detector(bpm).button;
    const double r = chi(g, c, but, o.current);
    chis = r * r + chis;
    double y = 0.0;
    mat4 m4;
    second_derivative(g, c, but, o.current, y, m4);
    mat5 work;  // fifth row and column zero
    for (int n = 1; n <= 4; ++n)
      for (int m = 1; m <= 4; ++m) work(n)(m) = m4(n)(m);
    for (int n = 1; n <= nv; ++n)
      for (int m = 1; m <= nv; ++m) d2c_dg2(n)(m) = d2c_dg2(n)(m) + work(n)(m);
  }
}

void chi_square_num(const buttons4& g, double c, double& chis, buttons4& dc_dg_sum) {
  const int nv = std::clamp(nvar, 0, 4);
  chis = 0.0;
  for (int l = 1; l <= nv; ++l) {
    dc_dg_sum(l) = 0.0;
    // dc_dg_sum1 is file-scope, so it is cleared at each call before the sums start.
    dc_dg_sum1(l) = 0.0;
  }
  buttons4 dc_dg;
  vec5 dyda;
  for (int i = 1; i <= orbit_count(); ++i) {
    const const_orbit_ref o = store()(i);
    const buttons4& but = o.detector(bpm).button;
    const double r = chi(g, c, but, o.current);
    chis = r * r + chis;
    buttons4 gp = g, gm = g;
    for (int j = 2; j <= 4; ++j) {
      gp(j) = g(j) + delta;
      gm(j) = g(j) - delta;
      const double rp = chi(gp, c, but, o.current), rm = chi(gm, c, but, o.current);
      // Derivative of the squared residual: (r(g+delta)^2 - r(g-delta)^2) / (2 delta); gp and gm
      // are restored after each gain, so each step moves one gain alone.
      dc_dg(j) = ((rp * rp - rm * rm) * 0.5) / delta;
      gp(j) = g(j);
      gm(j) = g(j);
    }
    double y = 0.0;
    // The residual derivatives from derivative are printed beside the squared-residual ones for
    // comparison.
    derivative(g, c, but, o.current, y, dyda, i);
    std::string l29 = support::fmt_i(i, 12);
    for (int j = 2; j <= 4; ++j) l29 += support::fmt_e(dc_dg(j), 14, 6);
    l29 += " ";
    for (int j = 2; j <= 4; ++j) l29 += support::fmt_e(dyda(j), 14, 6);
    // Slot 29 gets one line per orbit: the orbit number, the three numerical derivatives, then the
    // three from derivative.
    support::unit_write_line(29, l29);
    for (int j = 2; j <= 4; ++j) {
      dc_dg_sum(j) = dc_dg_sum(j) + dc_dg(j);
      dc_dg_sum1(j) = dc_dg_sum1(j) + dyda(j);
    }
    std::string l30 = support::fmt_i(i, 12) + " dc_dg= ";
    for (int j = 2; j <= 4; ++j) l30 += support::fmt_e(dc_dg_sum(j), 14, 6);
    l30 += " dc_dg_sum1(2:4)= ";
    for (int j = 2; j <= 4; ++j) l30 += support::fmt_e(dc_dg_sum1(j), 14, 6);
    // Slot 30 gets the running sums after each orbit.
    support::unit_write_line(30, l30);
  }
  std::string out = "dc_dg_sum";
  for (int j = 2; j <= 4; ++j) out += support::fmt_e(dc_dg_sum(j), 14, 6);
  out += " dc_dg_sum1";
  for (int j = 2; j <= 4; ++j) out += support::fmt_e(dc_dg_sum1(j), 14, 5);
  std::cout << out << '\n';
}

void slope(const buttons4& g, double& c, double& k) {
  double sum1 = 0, sum2 = 0, sum3 = 0, sum4 = 0, sum5 = 0;
  for (int i = 1; i <= orbit_count(); ++i) {
    const const_orbit_ref o = store()(i);
    buttons4 but;
    for (int j = 1; j <= 4; ++j) but(j) = o.detector(bpm).button(j) / f_scale;
    const double cur = o.current;
    buttons4 bpmmp, bpmpm, bppmm;
    bvecs(but, bpmmp, bpmpm, bppmm);
    double s = 0.0;
    // The normalising sum uses the module's gain, while the sums below use g.
    for (int j = 1; j <= 4; ++j) s = s + gain(j) * but(j);
    if (s == 0.0) continue;  // an orbit without signal takes no part
    for (int j = 1; j <= 4; ++j) {
      bpmmp(j) = bpmmp(j) / s;
      bpmpm(j) = bpmpm(j) / s;
      bppmm(j) = bppmm(j) / s;
    }
    double t1 = 0.0, h = 0.0, v = 0.0;
    for (int j = 1; j <= 4; ++j) t1 = t1 + g(j) * bpmmp(j);
    for (int j = 1; j <= 4; ++j) h = h + g(j) * bpmpm(j);
    for (int j = 1; j <= 4; ++j) v = v + g(j) * bppmm(j);
    const double t2 = ((1 / cur) * h) * v;
    sum1 = sum1 + t1 * t2;
    sum2 = sum2 + t2 * t2;
    sum3 = sum3 + t2;
    sum4 = sum4 + t1;
    sum5 = sum5 + 1;
  }
  // Least squares of t1 = x1 x t2 + x2. Example: (t2, t1) = (1, 3) and (2, 5) give sum2 = 5, sum3
  // = 3, sum5 = 2, det = 1, sum1 = 13, sum4 = 8, so x1 = 2 and x2 = 1.
  const double m11 = sum2, m12 = sum3, m21 = sum3, m22 = sum5;
  const double det = m11 * m22 - m12 * m21;
  // With no orbit taking part sum5 = 0 and det = 0 as well.
  if (det == 0.0) {  // fewer than two distinct abscissae: no line
    c = 0.0;
    k = 0.0;
    return;
  }
  const double i11 = m22 / det, i12 = -(m12 / det), i21 = -(m21 / det), i22 = m11 / det;
  const double x1 = 0.0 + i11 * sum1 + i12 * sum4;
  const double x2 = 0.0 + i21 * sum1 + i22 * sum4;
  c = x1 / f_scale;
  k = x2 * f_scale;
}

void get_avg_std(vec3& avg, vec3& std, vec3& b_max, vec3& b_min) {
  vec3 sum_b;
  for (int k = 1; k <= 3; ++k) {
    sum_b(k) = 0.0;
    std(k) = 0.0;
    b_min(k) = big_start;
    b_max(k) = -big_start;
  }
  const int n = orbit_count();
  // With no orbits b_max and b_min are left at their start values.
  if (n == 0) {  // no orbits: no spread and no mean
    for (int k = 1; k <= 3; ++k) avg(k) = 0.0;
    return;
  }
  auto combos_of = [&](int i) {
    const combos s = combine(gain, store()(i).detector(bpm).button);
    vec3 b;
    b(1) = s.sd;
    b(2) = s.sh;
    b(3) = s.sv;
    return b;
  };
  for (int i = 1; i <= n; ++i) {
    const vec3 b = combos_of(i);
    for (int k = 1; k <= 3; ++k) {
      sum_b(k) = sum_b(k) + b(k);
      b_max(k) = std::max(b_max(k), b(k));
      b_min(k) = std::min(b_min(k), b(k));
    }
  }
  for (int k = 1; k <= 3; ++k) avg(k) = sum_b(k) / n;
  // A second pass over the orbits, with the mean known, sums the squared deviations; the square
  // root of their mean is the population deviation.
  for (int i = 1; i <= n; ++i) {
    const vec3 b = combos_of(i);
    for (int k = 1; k <= 3; ++k) std(k) = std(k) + (b(k) - avg(k)) * (b(k) - avg(k));
  }
  for (int k = 1; k <= 3; ++k) std(k) = std::sqrt(std(k) / n);
}

// Copies the four gains only; a(5) and ind are left alone.
void gain_to_a(const buttons4& gain_in, vec5& a, int) {
  for (int i = 1; i <= 4; ++i) a(i) = gain_in(i);
}

void a_to_gain(buttons4& gain_out, const vec5& a, int) {
  for (int i = 1; i <= 4; ++i) gain_out(i) = a(i);
}

}  // namespace gain_fit
