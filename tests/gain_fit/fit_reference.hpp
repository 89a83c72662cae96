// A second, deliberately plain computation of the per-BPM gain fit, against
// which the path of the program's fit is checked.
//
// It is written from the formulas alone and shares no code with gain_fit/:
//   - the residual of one orbit: S = sum g(i) b(i); H, V, D the gain-weighted
//     sums of the signed buttons divided by S; r = c1 (sin(c2 HV) +
//     c3 sin(2 c2 HV) + c4 sin(2 c2 HV)) - D;
//   - its eight derivatives by central differences with the step 1e-4 held
//     in single precision (9.999999747378752e-05), absolute for every
//     parameter;
//   - Levenberg-Marquardt steps with a mask of fitted parameters, the
//     curvature matrix and gradient kept packed in the order of the mask
//     of the evaluation that last improved chi-square, solved by Gauss-Jordan
//     elimination with full pivoting (the first of equal magnitudes, column
//     by column, wins);
//   - the per-BPM driver: four passes, pass p holding gain p in its main
//     phase; each pass opens one fit and moves its two-gain mask through the
//     pairs (p, p+1), (p+1, p+2), (p+2, p+3), (p+3, p) (cyclically) without
//     closing it, closes it, then fits all but gain p until the damping
//     leaves 1e-21..100, the chi-square falls below 1.2e-11 or 101 tries
//     are made.
// Every sum runs in the order the formulas write it, with no fused
// multiply-add, so the reference repeats the program's rounding: the two
// agree to the last bit unless one of them computes something else.
#pragma once
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace fit_reference {

using vec = std::vector<double>;
using orbit = std::array<double, 4>;  // buttons 1..4

// Derivative step: 1e-4 in single precision, used in double arithmetic.
inline const double step = static_cast<double>(1e-4f);

// Residual of one orbit; p holds g1..g4, c1..c4.
inline double residual(const double* p, const orbit& b) {
  static const double sd[4] = {1, -1, -1, 1}, sh[4] = {1, -1, 1, -1}, sv[4] = {1, 1, -1, -1};
  double s = 0;
  for (int i = 0; i < 4; ++i) s = s + p[i] * b[static_cast<std::size_t>(i)];
  double h = 0, v = 0, d = 0;
  for (int i = 0; i < 4; ++i) h = h + p[i] * (b[static_cast<std::size_t>(i)] * sh[i] / s);
  for (int i = 0; i < 4; ++i) v = v + p[i] * (b[static_cast<std::size_t>(i)] * sv[i] / s);
  for (int i = 0; i < 4; ++i) d = d + p[i] * (b[static_cast<std::size_t>(i)] * sd[i] / s);
  const double arg = h * v;
  return p[4] * ((std::sin(p[5] * arg) + p[6] * std::sin(2 * p[5] * arg)) + p[7] * std::sin(2 * p[5] * arg)) - d;
}

// Residuals r(j) and derivatives dr(j)(k) of every data point at p.
using model_fn = std::function<void(const vec& p, vec& r, std::vector<vec>& dr)>;

// The button-signal model over the orbits of one BPM.
inline model_fn button_model(const std::vector<orbit>& orbits) {
  return [&orbits](const vec& p, vec& r, std::vector<vec>& dr) {
    r.assign(orbits.size(), 0);
    dr.assign(orbits.size(), vec(p.size(), 0.0));
    for (std::size_t j = 0; j < orbits.size(); ++j) {
      for (std::size_t k = 0; k < p.size(); ++k) {
        vec q = p;
        q[k] = p[k] + step;
        const double up = residual(q.data(), orbits[j]);
        q[k] = p[k] - step;
        const double down = residual(q.data(), orbits[j]);
        dr[j][k] = (up - down) * 0.5 / step;
      }
      r[j] = residual(p.data(), orbits[j]);
    }
  };
}

// n x n matrix, row-major, 0-based.
struct square {
  int n = 0;
  vec v;
  explicit square(int size = 0) : n(size), v(static_cast<std::size_t>(size * size), 0.0) {}
  double& operator()(int r, int c) { return v[static_cast<std::size_t>(r * n + c)]; }
};

// Gauss-Jordan elimination with full pivoting of a.x = b (one right-hand
// side): a becomes its inverse, b the solution. The pivot is the eligible
// element of largest magnitude, searched column by column and, within a
// column, row by row; a later element replaces it only when strictly larger.
// Rows are scaled by the reciprocal of the pivot. Returns false at a zero
// pivot.
inline bool gauss_jordan(square& a, vec& b) {
  const int n = a.n;
  std::vector<int> used(static_cast<std::size_t>(n), 0), rowof(static_cast<std::size_t>(n)),
      colof(static_cast<std::size_t>(n));
  for (int step_no = 0; step_no < n; ++step_no) {
    int prow = -1, pcol = -1;
    double big = 0;
    for (int c = 0; c < n; ++c) {
      if (used[static_cast<std::size_t>(c)]) continue;
      for (int r = 0; r < n; ++r) {
        if (used[static_cast<std::size_t>(r)]) continue;
        const double m = std::fabs(a(r, c));
        if (prow < 0 || m > big) {
          big = m;
          prow = r;
          pcol = c;
        }
      }
    }
    used[static_cast<std::size_t>(pcol)] = 1;
    if (prow != pcol) {
      for (int c = 0; c < n; ++c) std::swap(a(prow, c), a(pcol, c));
      std::swap(b[static_cast<std::size_t>(prow)], b[static_cast<std::size_t>(pcol)]);
    }
    rowof[static_cast<std::size_t>(step_no)] = prow;
    colof[static_cast<std::size_t>(step_no)] = pcol;
    if (a(pcol, pcol) == 0.0) return false;
    const double inv = 1.0 / a(pcol, pcol);
    a(pcol, pcol) = 1.0;
    for (int c = 0; c < n; ++c) a(pcol, c) = a(pcol, c) * inv;
    b[static_cast<std::size_t>(pcol)] = b[static_cast<std::size_t>(pcol)] * inv;
    vec f(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) f[static_cast<std::size_t>(r)] = a(r, pcol);
    for (int r = 0; r < n; ++r) a(r, pcol) = 0.0;
    a(pcol, pcol) = inv;
    for (int r = 0; r < n; ++r) {
      if (r == pcol) continue;
      const double fr = f[static_cast<std::size_t>(r)];
      for (int c = 0; c < n; ++c) a(r, c) = a(r, c) - fr * a(pcol, c);
      b[static_cast<std::size_t>(r)] = b[static_cast<std::size_t>(r)] - fr * b[static_cast<std::size_t>(pcol)];
    }
  }
  for (int l = n - 1; l >= 0; --l)
    for (int r = 0; r < n; ++r) std::swap(a(r, rowof[static_cast<std::size_t>(l)]), a(r, colof[static_cast<std::size_t>(l)]));
  return true;
}

// One Levenberg-Marquardt fit with zero targets and unit deviations, so
// chi-square is the plain sum of squared residuals. The curvature and
// gradient are kept packed (fitted parameters in their order); a call whose
// mask differs from that of the last improving evaluation uses them as they
// are, for the positions of its own mask.
class lm_fit {
 public:
  using mask_t = std::vector<bool>;
  lm_fit(model_fn model, int ma) : model_(std::move(model)), ma_(ma), curv_(ma), grad_(static_cast<std::size_t>(ma), 0.0) {}

  // One call: lambda < 0 opens (and steps), lambda == 0 closes, otherwise
  // steps. a and chisq are updated as the minimiser's caller sees them. The
  // closing call leaves in covar (when given) the inverse of the curvature
  // in full parameter order, zero for held parameters.
  void call(vec& a, const mask_t& mask, double& chisq, double& lambda, square* covar = nullptr) {
    int mfit = 0;
    for (bool m : mask) mfit += m ? 1 : 0;
    if (lambda < 0) {
      lambda = 0.001;
      evaluate(a, mask, curv_, grad_, chisq);
      best_ = chisq;
    }
    square damped(mfit);
    vec da(static_cast<std::size_t>(mfit));
    for (int r = 0; r < mfit; ++r) {
      for (int c = 0; c < mfit; ++c) damped(r, c) = curv_(r, c);
      damped(r, r) = damped(r, r) * (1.0 + lambda);
      da[static_cast<std::size_t>(r)] = grad_[static_cast<std::size_t>(r)];
    }
    gauss_jordan(damped, da);
    std::vector<int> fitted;
    for (int l = 0; l < ma_; ++l)
      if (mask[static_cast<std::size_t>(l)]) fitted.push_back(l);
    if (lambda == 0.0) {  // closing: a and chisq stay
      if (covar) {
        *covar = square(ma_);
        for (int r = 0; r < mfit; ++r)
          for (int c = 0; c < mfit; ++c)
            (*covar)(fitted[static_cast<std::size_t>(r)], fitted[static_cast<std::size_t>(c)]) = damped(r, c);
      }
      return;
    }
    vec trial = a;
    for (int j = 0; j < mfit; ++j)
      trial[static_cast<std::size_t>(fitted[static_cast<std::size_t>(j)])] += da[static_cast<std::size_t>(j)];
    square tcurv;
    vec tgrad;
    evaluate(trial, mask, tcurv, tgrad, chisq);
    if (chisq < best_) {
      lambda = 0.1 * lambda;
      best_ = chisq;
      curv_ = tcurv;
      grad_ = tgrad;
      a = trial;
    } else {
      lambda = 10.0 * lambda;
      chisq = best_;
    }
  }

 private:
  void evaluate(const vec& p, const mask_t& mask, square& curv, vec& grad, double& chisq) {
    vec r;
    std::vector<vec> dr;
    model_(p, r, dr);
    std::vector<std::size_t> fitted;
    for (std::size_t l = 0; l < mask.size(); ++l)
      if (mask[l]) fitted.push_back(l);
    const int mfit = static_cast<int>(fitted.size());
    // Packed into the leading block of an ma x ma matrix, as a later call
    // with a different mask reads it.
    curv = square(ma_);
    grad.assign(static_cast<std::size_t>(ma_), 0.0);
    for (int jj = 0; jj < mfit; ++jj) {
      const std::size_t l = fitted[static_cast<std::size_t>(jj)];
      for (int kk = 0; kk <= jj; ++kk) {
        const std::size_t m = fitted[static_cast<std::size_t>(kk)];
        double s = 0;
        for (std::size_t i = 0; i < r.size(); ++i) s = s + dr[i][l] * dr[i][m];
        curv(jj, kk) = s;
        curv(kk, jj) = s;
      }
      double g = 0;
      for (std::size_t i = 0; i < r.size(); ++i) g = g + (0.0 - r[i]) * dr[i][l];
      grad[static_cast<std::size_t>(jj)] = g;
    }
    double c = 0;
    for (std::size_t i = 0; i < r.size(); ++i) c = c + (0.0 - r[i]) * (0.0 - r[i]);
    chisq = c;
  }

  model_fn model_;
  int ma_;
  square curv_;
  vec grad_;
  double best_ = 0;
};

// One minimiser call as the trace shows it.
struct call_record {
  double chisq;
  vec a;  // gains 1..4, c1..c4
  double lambda;
};

struct pass_record {
  std::vector<call_record> warm_up, main;  // the calls that print a line
  vec gains_after_warm_up;                 // a(1..4) after the closing call
  vec final_a;                             // gains and coefficients at the end
  double final_chisq = 0;
};

// The four passes of the per-BPM fit.
inline std::array<pass_record, 4> fit(const std::vector<orbit>& orbits) {
  const double c1 = static_cast<double>(0.19467656f), c2 = static_cast<double>(10.404831f);
  const double c3 = static_cast<double>(-0.011293941f), c4 = static_cast<double>(0.0030660552f);
  std::array<pass_record, 4> out;
  for (int p = 1; p <= 4; ++p) {
    pass_record& rec = out[static_cast<std::size_t>(p - 1)];
    vec a{1, 1, 1, 1, c1, c2, c3 / c1, c4 / c1};
    double chisq = 0, lambda = -1;
    lm_fit warm(button_model(orbits), 8);
    lm_fit::mask_t pair;
    for (int i = 0; i <= 3; ++i) {
      const int j1 = (p + i - 1) % 4 + 1, j2 = j1 % 4 + 1;
      pair.assign(8, false);
      pair[static_cast<std::size_t>(j1 - 1)] = pair[static_cast<std::size_t>(j2 - 1)] = true;
      warm.call(a, pair, chisq, lambda);
      rec.warm_up.push_back({chisq, a, lambda});
    }
    lambda = 0;
    warm.call(a, pair, chisq, lambda);
    rec.gains_after_warm_up.assign(a.begin(), a.begin() + 4);

    lm_fit::mask_t mask(8, true);
    mask[static_cast<std::size_t>(p - 1)] = false;
    lm_fit main_fit(button_model(orbits), 8);
    lambda = -1;
    bool last = false;
    for (int tries = 0;; ++tries) {
      if (tries > 0 && (lambda < static_cast<double>(1e-21f) || lambda > 100 || tries > 100 ||
                        chisq < static_cast<double>(1.2e-11f))) {
        lambda = 0;
        last = true;
      }
      main_fit.call(a, mask, chisq, lambda);
      rec.main.push_back({chisq, a, lambda});
      if (last) break;
    }
    rec.final_a = a;
    rec.final_chisq = chisq;
  }
  return out;
}

}  // namespace fit_reference
