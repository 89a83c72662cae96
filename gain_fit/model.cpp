#include "gain_fit/model.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gain_fit/gain_fit_mod.hpp"
#include "gain_fit/vector_clones.hpp"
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
// operands, hence the same bits as chi1, with at most 22 sines per orbit
// instead of 51. The second and third sine terms share one argument and so
// one sine.
//
// The orbits are taken in blocks, each quantity held as an array over the
// block's orbits, so that everything but the sines (which libm computes one
// at a time) runs as loops the compiler turns into vector instructions:
// each value still goes through its own operations in its own order, and no
// multiply-add is contracted, so vectors change no bit.

namespace {

constexpr int block = 64;  // orbits per block

// The buttons of a block of orbits, button by button.
struct block_buttons {
  alignas(64) double b1[block];
  alignas(64) double b2[block];
  alignas(64) double b3[block];
  alignas(64) double b4[block];
};

// The part of the residual that depends on the gains.
struct block_shape {
  alignas(64) double d[block];     // normalised diagonal signal D (0 without signal)
  alignas(64) double arg[block];   // H x V (0 without signal)
  alignas(64) double live[block];  // 1, or 0 where S == 0: no signal, residual 0
};

struct block_sines {
  alignas(64) double s1[block];  // sin(c2 x arg)
  alignas(64) double s2[block];  // sin(2 x c2 x arg)
};

using block_values = double[block];

inline void shape_of(double g1, double g2, double g3, double g4, const block_buttons& bb, int n, block_shape& out) {
  for (int j = 0; j < n; ++j) {
    const double b1 = bb.b1[j], b2 = bb.b2[j], b3 = bb.b3[j], b4 = bb.b4[j];
    double s = 0.0;
    s = s + g1 * b1;
    s = s + g2 * b2;
    s = s + g3 * b3;
    s = s + g4 * b4;
    const bool live = !(s == 0.0);
    const double sd = live ? s : 1.0;
    // but x sign / S: the sign is exact, so (-b)/S = -(b/S) and g x (-q) =
    // -(g x q), and adding a negated term is subtracting it.
    const double p1 = g1 * (b1 / sd), p2 = g2 * (b2 / sd), p3 = g3 * (b3 / sd), p4 = g4 * (b4 / sd);
    const double h = (((0.0 + p1) - p2) + p3) - p4;
    const double v = (((0.0 + p1) + p2) - p3) - p4;
    const double d = (((0.0 + p1) - p2) - p3) + p4;
    out.d[j] = live ? d : 0.0;
    out.arg[j] = live ? h * v : 0.0;
    out.live[j] = live ? 1.0 : 0.0;
  }
}

inline void sines_of(double c2, const block_shape& sh, int n, block_sines& out) {
  const double c2x2 = 2 * c2;
  for (int j = 0; j < n; ++j) {
    out.s1[j] = std::sin(c2 * sh.arg[j]);
    out.s2[j] = std::sin(c2x2 * sh.arg[j]);
  }
}

inline void series_of(double c1, double c3, double c4, const block_sines& sn, const block_shape& sh, int n,
               double* y) {
  for (int j = 0; j < n; ++j) {
    const double v = c1 * (sn.s1[j] + c3 * sn.s2[j] + c4 * sn.s2[j]) - sh.d[j];
    y[j] = sh.live[j] != 0.0 ? v : 0.0;
  }
}

// Central difference of the residuals stepped up (yu) and down (yd).
inline void difference_of(const double* yu, const double* yd, int n, double* dy) {
  for (int j = 0; j < n; ++j) dy[j] = (yu[j] - yd[j]) * 0.5 / model_dx;
}

// Residuals y of a block of n orbits at p; with `derivs` also the eight
// derivative columns dy (pp, pm: the parameters stepped up and down by
// model_dx), those not flagged in `need` set to 0. The same bits as chi1
// and derivative1. sh and sn: the block's shapes and sines at p, computed
// here unless `have_base` says they already are.
MORVELIN_VECTOR_CLONES void model_block(const double* p, const double* pp, const double* pm, const block_buttons& bb,
                                        int n, bool derivs, const bool* need, bool have_base, block_shape& sh,
                                        block_sines& sn, double* y, block_values* dy) {
  const double c1 = p[4], c2 = p[5], c3 = p[6], c4 = p[7];
  block_shape shs;
  block_sines sns;
  alignas(64) block_values yu, yd;
  if (!have_base) {
    shape_of(p[0], p[1], p[2], p[3], bb, n, sh);
    sines_of(c2, sh, n, sn);
  }
  series_of(c1, c3, c4, sn, sh, n, y);
  if (!derivs) return;
  // Gains: new shapes and sines.
  for (int k = 0; k < 4; ++k) {
    if (!need[k]) {
      std::fill(dy[k], dy[k] + n, 0.0);
      continue;
    }
    double g[4] = {p[0], p[1], p[2], p[3]};
    g[k] = pp[k];
    shape_of(g[0], g[1], g[2], g[3], bb, n, shs);
    sines_of(c2, shs, n, sns);
    series_of(c1, c3, c4, sns, shs, n, yu);
    g[k] = pm[k];
    shape_of(g[0], g[1], g[2], g[3], bb, n, shs);
    sines_of(c2, shs, n, sns);
    series_of(c1, c3, c4, sns, shs, n, yd);
    difference_of(yu, yd, n, dy[k]);
  }
  // c1.
  series_of(pp[4], c3, c4, sn, sh, n, yu);
  series_of(pm[4], c3, c4, sn, sh, n, yd);
  difference_of(yu, yd, n, dy[4]);
  // c2: new sines, same arg.
  if (!need[5]) {
    std::fill(dy[5], dy[5] + n, 0.0);
  } else {
    sines_of(pp[5], sh, n, sns);
    series_of(c1, c3, c4, sns, sh, n, yu);
    sines_of(pm[5], sh, n, sns);
    series_of(c1, c3, c4, sns, sh, n, yd);
    difference_of(yu, yd, n, dy[5]);
  }
  // c3, c4.
  series_of(c1, pp[6], c4, sn, sh, n, yu);
  series_of(c1, pm[6], c4, sn, sh, n, yd);
  difference_of(yu, yd, n, dy[6]);
  series_of(c1, c3, pp[7], sn, sh, n, yu);
  series_of(c1, c3, pm[7], sn, sh, n, yd);
  difference_of(yu, yd, n, dy[7]);
}

// The shapes and sines of the model's last call, block by block, with what
// they were computed from, for a call at the same point that asks for the
// derivatives (the minimiser's kept trial).
struct last_point {
  std::vector<block_shape> shapes;
  std::vector<block_sines> sines;
  double p[8] = {};
  int bpm = -1, nreal = -1;
  const bpm_struct* blk = nullptr;
  bool valid = false;
};
last_point last;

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
  block_buttons bb;
  alignas(64) block_values dy[8];
  const bool reuse = what.at_last_point && last.valid && last.bpm == bpm && last.nreal == nreal &&
                     last.blk == blk && std::memcmp(last.p, p, sizeof p) == 0;
  if (!reuse) {
    const std::size_t nblocks = static_cast<std::size_t>((nreal + block - 1) / block);
    last.valid = false;
    last.shapes.resize(nblocks);
    last.sines.resize(nblocks);
  }
  for (int j0 = 0; j0 < nreal; j0 += block) {
    const int n = std::min(block, nreal - j0);
    for (int j = 0; j < n; ++j) {
      const double* b = blk ? blk[j0 + j].button.data() : nullptr;
      bb.b1[j] = b ? b[0] : 0.0;
      bb.b2[j] = b ? b[1] : 0.0;
      bb.b3[j] = b ? b[2] : 0.0;
      bb.b4[j] = b ? b[3] : 0.0;
    }
    const std::size_t b = static_cast<std::size_t>(j0 / block);
    model_block(p, pp, pm, bb, n, derivs, need, reuse, last.shapes[b], last.sines[b], yfit.data() + j0, dy);
    if (derivs)
      for (int j = 0; j < n; ++j)
        for (int l = 1; l <= ncol; ++l) dyda(j0 + j + 1, l) = dy[l - 1][j];
    if (j0 + n == nreal) {
      kept_but(1) = bb.b1[n - 1];
      kept_but(2) = bb.b2[n - 1];
      kept_but(3) = bb.b3[n - 1];
      kept_but(4) = bb.b4[n - 1];
      if (derivs)
        for (int l = 1; l <= 8; ++l) kept_dyda(l) = dy[l - 1][n - 1];
    }
  }
  if (!reuse) {
    std::memcpy(last.p, p, sizeof p);
    last.bpm = bpm;
    last.nreal = nreal;
    last.blk = blk;
    last.valid = true;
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
