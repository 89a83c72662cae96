#include "gain_fit/model.hpp"

#include <algorithm>
#include <cmath>

#include "gain_fit/gain_fit_mod.hpp"
#include "support/err_exit.hpp"

namespace gain_fit {

namespace {
const buttons4 spmmp = [] { buttons4 s; s(1) = 1; s(2) = -1; s(3) = -1; s(4) = 1; return s; }();
const buttons4 spmpm = [] { buttons4 s; s(1) = 1; s(2) = -1; s(3) = 1; s(4) = -1; return s; }();
const buttons4 sppmm = [] { buttons4 s; s(1) = 1; s(2) = 1; s(3) = -1; s(4) = -1; return s; }();

// Work values kept between calls, as the model procedure relies on for a
// data point past the last orbit (it repeats the point before it).
buttons4 kept_but;
params8 kept_dyda;
}  // namespace

void bvecs(const buttons4& but, buttons4& bpmmp, buttons4& bpmpm, buttons4& bppmm) {
  for (int i = 1; i <= 4; ++i) {
    bpmmp(i) = but(i) * spmmp(i);
    bpmpm(i) = but(i) * spmpm(i);
    bppmm(i) = but(i) * sppmm(i);
  }
}

// The residual as the formulas write it. This is the reference against
// which the structured evaluation below is pinned, bit for bit.
double chi1(const params8& param, const buttons4& but) {
  buttons4 gain_loc, bpmmp, bpmpm, bppmm;
  for (int i = 1; i <= 4; ++i) gain_loc(i) = param(i);
  bvecs(but, bpmmp, bpmpm, bppmm);
  double s = 0.0;
  for (int i = 1; i <= 4; ++i) s = s + gain_loc(i) * but(i);
  if (s == 0.0) return 0.0;  // no signal: the orbit says nothing
  for (int i = 1; i <= 4; ++i) {
    bpmmp(i) = bpmmp(i) / s;
    bpmpm(i) = bpmpm(i) / s;
    bppmm(i) = bppmm(i) / s;
  }
  double h = 0.0, v = 0.0, d = 0.0;
  for (int i = 1; i <= 4; ++i) h = h + gain_loc(i) * bpmpm(i);
  for (int i = 1; i <= 4; ++i) v = v + gain_loc(i) * bppmm(i);
  for (int i = 1; i <= 4; ++i) d = d + gain_loc(i) * bpmmp(i);
  const double arg = h * v;
  const double c1 = param(5), c2 = param(6), c3 = param(7), c4 = param(8);
  const double func_arg = c1 * (std::sin(c2 * arg) + c3 * std::sin(2 * c2 * arg) + c4 * std::sin(2 * c2 * arg));
  return func_arg - d;
}

void derivative1(const params8& param, const buttons4& but, params8& dyda, int iterm) {
  if (iterm > norbits) return;
  for (int k = 1; k <= 8; ++k) {
    params8 p = param;
    p(k) = param(k) + model_dx;
    const double yp = chi1(p, but);
    p(k) = param(k) - model_dx;
    const double ym = chi1(p, but);
    dyda(k) = (yp - ym) * 0.5 / model_dx;
  }
}

// ---------------------------------------------------------------------------
// Structured evaluation. Per orbit the residual splits into a part that
// depends on the gains and the buttons (S, then D and arg = H x V), the two
// sines, which depend on c2 and arg, and the sine series, which is cheap.
// A step in c1, c3 or c4 changes neither arg nor the sines, a step in c2 not
// arg, so those residuals reuse them: the same operations on the same
// operands, hence the same bits as chi1, with 22 sines per orbit instead
// of 51. The second and third sine terms share one argument and so one sine.

namespace {

struct shape {
  double d;    // normalised diagonal signal
  double arg;  // H x V
  bool null;   // S == 0
};

inline shape orbit_shape(double g1, double g2, double g3, double g4, const double* b) {
  double s = 0.0;
  s = s + g1 * b[0];
  s = s + g2 * b[1];
  s = s + g3 * b[2];
  s = s + g4 * b[3];
  if (s == 0.0) return {0.0, 0.0, true};
  // but x sign / S: the sign is exact, so (-b)/S = -(b/S) and g x (-q) =
  // -(g x q), and adding a negated term is subtracting it.
  const double p1 = g1 * (b[0] / s), p2 = g2 * (b[1] / s), p3 = g3 * (b[2] / s), p4 = g4 * (b[3] / s);
  const double h = (((0.0 + p1) - p2) + p3) - p4;
  const double v = (((0.0 + p1) + p2) - p3) - p4;
  const double d = (((0.0 + p1) - p2) - p3) + p4;
  return {d, h * v, false};
}

struct sines {
  double s1, s2;
};

inline sines orbit_sines(double c2, double arg) { return {std::sin(c2 * arg), std::sin(2 * c2 * arg)}; }

inline double series(double c1, double c3, double c4, sines s, const shape& sh) {
  if (sh.null) return 0.0;
  return c1 * (s.s1 + c3 * s.s2 + c4 * s.s2) - sh.d;
}

// Residual and eight derivatives of one orbit, the same bits as chi1 and
// derivative1. pp/pm: the parameters stepped up and down by model_dx.
inline void model_orbit(const double* p, const double* pp, const double* pm, const double* b, double& y, double* dyda,
                        const bool* need) {
  const double g1 = p[0], g2 = p[1], g3 = p[2], g4 = p[3];
  const double c1 = p[4], c2 = p[5], c3 = p[6], c4 = p[7];
  const shape sh = orbit_shape(g1, g2, g3, g4, b);
  const sines sn = orbit_sines(c2, sh.arg);
  // Gains.
  for (int k = 0; k < 4; ++k) {
    if (!need[k]) {
      dyda[k] = 0.0;
      continue;
    }
    double gu[4] = {g1, g2, g3, g4}, gd[4] = {g1, g2, g3, g4};
    gu[k] = pp[k];
    gd[k] = pm[k];
    const shape su = orbit_shape(gu[0], gu[1], gu[2], gu[3], b);
    const shape sd = orbit_shape(gd[0], gd[1], gd[2], gd[3], b);
    const double yu = series(c1, c3, c4, orbit_sines(c2, su.arg), su);
    const double yd = series(c1, c3, c4, orbit_sines(c2, sd.arg), sd);
    dyda[k] = (yu - yd) * 0.5 / model_dx;
  }
  // c1.
  dyda[4] = (series(pp[4], c3, c4, sn, sh) - series(pm[4], c3, c4, sn, sh)) * 0.5 / model_dx;
  // c2: new sines, same arg.
  if (!need[5])
    dyda[5] = 0.0;
  else
    dyda[5] = (series(c1, c3, c4, orbit_sines(pp[5], sh.arg), sh) - series(c1, c3, c4, orbit_sines(pm[5], sh.arg), sh)) *
            0.5 / model_dx;
  // c3, c4.
  dyda[6] = (series(c1, pp[6], c4, sn, sh) - series(c1, pm[6], c4, sn, sh)) * 0.5 / model_dx;
  dyda[7] = (series(c1, c3, pp[7], sn, sh) - series(c1, c3, pm[7], sn, sh)) * 0.5 / model_dx;
  y = series(c1, c3, c4, sn, sh);
}

}  // namespace

void mrqmin_funcs1(std::span<const double>, std::span<const double> a, std::span<double> yfit,
                   support::dmat_view dyda, const mrq_request& what) {
  if (a.size() < 8) support::nrerror("mrqmin_funcs1: fewer than 8 parameters");
  double p[8], pp[8], pm[8];
  for (int k = 0; k < 8; ++k) {
    p[k] = a[static_cast<std::size_t>(k)];
    pp[k] = p[k] + model_dx;
    pm[k] = p[k] - model_dx;
  }
  bool need[8];
  for (std::size_t k = 0; k < 8; ++k) need[k] = what.columns.empty() || (k < what.columns.size() && what.columns[k]);
  const bool derivs = what.derivatives;
  const int npts = std::min({nterms, static_cast<int>(yfit.size()), derivs ? dyda.nr : nterms});
  const int ncol = derivs ? std::min({nvar, 8, dyda.nc}) : 0;
  const int nreal = std::min({norbits, npts, max_orbits});
  const bpm_struct* blk = static_cast<const orbit_store&>(orbit_data).bpm_block(bpm);
  static const bpm_struct zero{};
  const double c1 = p[4], c2 = p[5], c3 = p[6], c4 = p[7];
  double y = 0.0, d[8];
  for (int j = 1; j <= nreal; ++j) {
    const bpm_struct& r = blk ? blk[j - 1] : zero;
    if (derivs) {
      model_orbit(p, pp, pm, r.button.data(), y, d, need);
      for (int l = 1; l <= ncol; ++l) dyda(j, l) = d[l - 1];
    } else {
      const shape sh = orbit_shape(p[0], p[1], p[2], p[3], r.button.data());
      y = series(c1, c3, c4, orbit_sines(c2, sh.arg), sh);
    }
    yfit[static_cast<std::size_t>(j - 1)] = y;
    if (j == nreal) {
      kept_but = r.button;
      if (derivs)
        for (int l = 1; l <= 8; ++l) kept_dyda(l) = d[l - 1];
    }
  }
  // Points past the last orbit repeat the buttons and the derivatives of
  // the point before them.
  if (npts > nreal) {
    params8 prm;
    for (int k = 1; k <= 8; ++k) prm(k) = p[k - 1];
    const double yk = chi1(prm, kept_but);
    for (int j = nreal + 1; j <= npts; ++j) {
      yfit[static_cast<std::size_t>(j - 1)] = yk;
      for (int l = 1; l <= ncol; ++l) dyda(j, l) = kept_dyda(l);
    }
  }
}

void chi1_square(double& chis) {
  if (norbits < 1) {
    chis = 0.0;
    return;
  }
  params8 param;
  for (int i = 1; i <= 4; ++i) {
    param(i) = gain(i);
    param(i + 4) = coefficients(i);
  }
  const auto& store = static_cast<const orbit_store&>(orbit_data);
  const int n = std::min(norbits, max_orbits);
  double sum = 0.0;
  for (int j = 1; j <= n; ++j) {
    const double r = chi1(param, store(j).detector(bpm).button);
    sum = sum + r * r;
  }
  chis = sum / norbits;
}

}  // namespace gain_fit
