// Position fit: grid search for a start, then Levenberg-Marquardt refinement.
#include "nonlin_bpm/nonlin_bpm_minimize_mod.hpp"

#include <cmath>
#include <iostream>

#include "nonlin_bpm/nonlin_mrqmin_mod.hpp"
#include "support/err_exit.hpp"
#include "support/fortran_format.hpp"
#include "support/matrix.hpp"

namespace nonlin_bpm {

// With a = (x, y, q) the table is interpolated at scale 1; phi and the x and y slopes are
// multiplied by q, and the slope by q is the unscaled response. derivs is indexed from 1.
void mrq_func(std::span<const double> a, std::span<double> phi, support::dmat_view derivs) {
  vec3 pos;
  pos(1) = a[0];
  pos(2) = a[1];
  pos(3) = 1.0;
  interp_out d;
  nonlin_bpm_interpolate(pos, d);
  const double q = a[2];
  for (int k = 1; k <= 4; ++k) {
    phi[static_cast<std::size_t>(k - 1)] = q * d(k, 0, 0);
    derivs(k, 1) = q * d(k, 1, 0);
    derivs(k, 2) = q * d(k, 0, 1);
    derivs(k, 3) = d(k, 0, 0);
  }
}

fit_status nonlin_bpm_minimize(int i_bpm, const vec4& but_in, vec3& x, double* chi2_out) {
  nonlin_bpm_set_pointers(i_bpm);
  // BPM numbers outside 1..n_bpm_calib have no calibration entry and are treated as having no dead
  // button.
  const int ix_bad_button = (i_bpm >= 1 && i_bpm <= n_bpm_calib) ? bpm_calib(i_bpm).ix_bad_button : 0;
  const table_struct& tab = *func_bpm;
  if (!tab.allocated()) {
    support::write_list(std::cout, "nonlin_bpm_minimize: Table for BPM #", i_bpm, " has not been allocated");
    support::write_list(std::cout, "nonlin_bpm_minimize: Perhaps you should call nonlin_bpm_init first");
    support::err_exit();
  }

  vec4 but = but_in;
  if (ix_bad_button != 0) but(ix_bad_button) = 0;

  // Sum of the squared signals in single precision.
  float fsum = 0.0f;
  for (int k = 1; k <= 4; ++k) {
    const float b = static_cast<float>(but(k));
    fsum = fsum + b * b;
  }
  // chisq_factor is the chi-square of a zero model; chisq_min starts at twice it, so any grid
  // point that passes its checks can become the start.
  const double chisq_factor = static_cast<double>(fsum);
  double chisq_min = 2.0 * chisq_factor;
  const double f_lim = 0.5;
  // The strongest measured button; on a tie the lower number wins.
  int ix_max_but = 1;
  for (int k = 2; k <= 4; ++k)
    if (but(k) > but(ix_max_but)) ix_max_but = k;

  // ---- grid search ----
  const int nx = tab.nx(), ny = tab.ny();
  // 1e-10 in single precision, widened; points whose predicted signals are all near zero are
  // skipped so q is never a division by almost nothing.
  const double tiny_sum = static_cast<double>(1e-10f);
  vec3 param{};
  grid_struct grid2;
  // Only inner grid points are tried, so the neighbours at i-1, i+1, j-1 and j+1 used to limit the
  // step exist.
  for (int i = 2; i <= nx - 1; ++i)
    for (int j = 2; j <= ny - 1; ++j) {
      const grid_struct* g = &tab.grid(i, j);
      if (ix_bad_button == 0) {
        // With every button working, only points where the strongest measured button is also the
        // largest or second largest of the table there are tried.
        if (ix_max_but != g->ix_max_phi && ix_max_but != g->ix_max2_phi) continue;
      } else {
        // With a dead button, the point's normal matrix is rebuilt without that button and its
        // inverse copied into a local copy's response_mat; a singular matrix skips the point.
        grid2 = *g;
        grid2.b(ix_bad_button) = button_struct{};
        double mat[9];
        grid_normal_matrix(grid2, mat);
        double inv[9];
        bool ok = false;
        support::mat_inverse(3, mat, inv, &ok, false);
        if (!ok) continue;  // no linearised solution at this point
        for (int r = 1; r <= 3; ++r)
          for (int s = 1; s <= 3; ++s) grid2.response_mat(r)(s) = inv[(s - 1) * 3 + (r - 1)];
        g = &grid2;
      }

      // Linearised fit at the point: vec projects the signals onto phi and its x and y slopes,
      // response_mat turns that into ans, and ans[1]/ans[0], ans[2]/ans[0] are the position step.
      double vec[3] = {0, 0, 0};
      for (int k = 1; k <= 4; ++k) {
        vec[0] += but(k) * g->b(k).phi;
        vec[1] += but(k) * g->b(k).dphi_dx;
        vec[2] += but(k) * g->b(k).dphi_dy;
      }
      double ans[3];
      for (int r = 1; r <= 3; ++r) {
        double s = 0;
        for (int c = 1; c <= 3; ++c) s += g->response_mat(r)(c) * vec[c - 1];
        ans[r - 1] = s;
      }
      if (ans[0] == 0.0) continue;

      double dx = ans[1] / ans[0];
      // The step is held to half the gap to the neighbour on each side; with x = 1.0, 1.2, 1.5
      // around i, dx stays within -0.1..0.15.
      if (dx > f_lim * (tab.x(i + 1) - tab.x(i))) dx = f_lim * (tab.x(i + 1) - tab.x(i));
      if (dx < f_lim * (tab.x(i - 1) - tab.x(i))) dx = f_lim * (tab.x(i - 1) - tab.x(i));
      double dy = ans[2] / ans[0];
      if (dy > f_lim * (tab.y(j + 1) - tab.y(j))) dy = f_lim * (tab.y(j + 1) - tab.y(j));
      if (dy < f_lim * (tab.y(j - 1) - tab.y(j))) dy = f_lim * (tab.y(j - 1) - tab.y(j));

      double phi[4];
      bool too_far = false;
      for (int k = 1; k <= 4; ++k) {
        const double dphi = dx * g->b(k).dphi_dx + dy * g->b(k).dphi_dy;
        // If the linear change of any button exceeds half its phi at the point, the linearisation
        // is not trusted and the point is dropped.
        if (std::fabs(dphi) > 0.5 * g->b(k).phi) too_far = true;
        phi[k - 1] = g->b(k).phi + dphi;
      }
      if (too_far) continue;
      double sum1 = 0, sum2 = 0;
      for (int k = 1; k <= 4; ++k) sum1 += but(k) * phi[k - 1];
      for (int k = 1; k <= 4; ++k) sum2 += phi[k - 1] * phi[k - 1];
      if (sum2 < tiny_sum) continue;
      // q is the least-squares scale of phi to the signals, sum(but*phi)/sum(phi^2); a later point
      // with equal chi-square replaces the earlier one.
      const double q = sum1 / sum2;
      double chisq = 0;
      for (int k = 1; k <= 4; ++k) {
        const double dbut = q * phi[k - 1] - but(k);
        chisq += dbut * dbut;
      }
      if (chisq > chisq_min) continue;
      chisq_min = chisq;
      param(1) = tab.x(i) + dx;
      param(2) = tab.y(j) + dy;
      param(3) = q;
    }

  // A start must fit better than a zero model; with no signal at all (every
  // used button 0) there is nothing to fit.
  if (!(chisq_factor > 0.0) || chisq_min / chisq_factor > 1.0) {
    support::write_list(std::cout, "nonlin_bpm_minimize: could not compute initial guess");
    return fit_status::no_start;
  }

  // ---- refinement ----
  const bool maska[3] = {true, true, true};
  const double sig[4] = {1.0, 1.0, 1.0, 1.0};
  double covar_s[9] = {}, alpha_s[9] = {};
  support::dmat_view covar{covar_s, 3, 3, 1, 3}, alpha{alpha_s, 3, 3, 1, 3};
  double alamda = -1.0;
  double chisq = 0;
  double p[3] = {param(1), param(2), param(3)};
  double p2[3] = {0, 0, 0};
  const double conv = static_cast<double>(1e-6f);
  for (int n = 1; n <= 50; ++n) {
    // Convergence is tested only from the sixth step, and only against the previous step's values;
    // after 50 steps without it the last values count as ok.
    if (n > 5 && std::fabs(p[0] - p2[0]) < conv && std::fabs(p[1] - p2[1]) < conv) {
      // The test on q is relative and signed: any decrease passes.
      const bool q_done = p[2] != 0.0 ? (p[2] - p2[2]) / p[2] < conv : p2[2] == 0.0;
      if (q_done) break;
    }
    p2[0] = p[0];
    p2[1] = p[1];
    p2[2] = p[2];
    nonlin_mrqmin(std::span<const double>(but.data(), 4), sig, p, maska, covar, alpha, chisq, mrq_func, alamda);
    // An error ends the loop; the result is then (0, 0, 0) with chi-square -1.
    if (nonlin_mrqmin_error) {
      support::write_list(std::cout, "Bad data at BPM", i_bpm);
      break;
    }
  }
  const bool failed = nonlin_mrqmin_error;
  if (!failed) {
    x(1) = p[0];
    x(2) = p[1];
    x(3) = p[2];
    if (chi2_out) *chi2_out = chisq;
  } else {
    x(1) = 0;
    x(2) = 0;
    x(3) = 0;
    if (chi2_out) *chi2_out = -1.0;
  }
  // One more call with alamda 0 after the result is stored; this function makes no further use of
  // the p and chisq it leaves.
  alamda = 0.0;
  nonlin_mrqmin(std::span<const double>(but.data(), 4), sig, p, maska, covar, alpha, chisq, mrq_func, alamda);
  return failed ? fit_status::fit_failed : fit_status::ok;
}

}  // namespace nonlin_bpm
