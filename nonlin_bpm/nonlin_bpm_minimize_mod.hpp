// Position fit of the nonlinear reconstruction: a grid search over the BPM's
// table for a start, then at most 50 Levenberg-Marquardt steps on (x, y, q),
// where the signal of button k is modelled as q * phi_k(x, y).
#pragma once
#include <span>

#include "nonlin_bpm/nonlin_bpm_mod.hpp"
#include "support/numkit.hpp"

namespace nonlin_bpm {

enum class fit_status {
  ok,          // x = (x, y, q), chi2_out = chi-square
  no_start,    // "could not compute initial guess": x and chi2_out untouched
  fit_failed,  // "Bad data at BPM": x = (0, 0, 0), chi2_out = -1
};

// One complete fit of BPM i_bpm's four signals but_in.
fit_status nonlin_bpm_minimize(int i_bpm, const vec4& but_in, vec3& x, double* chi2_out = nullptr);

// The model of the fit: a = (x, y, q) -> phi(k) = q * phi_k(x, y) and its
// derivatives by x, y and q (the table and BPM chosen by nonlin_bpm_set_pointers).
void mrq_func(std::span<const double> a, std::span<double> phi, support::dmat_view derivs);

}  // namespace nonlin_bpm
