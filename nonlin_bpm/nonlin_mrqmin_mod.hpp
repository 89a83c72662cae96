// Levenberg-Marquardt step routine of the nonlinear reconstruction, with its
// own Gauss-Jordan elimination. A singular matrix never stops the program: it
// sets `nonlin_mrqmin_error`, which every call clears first, and the call
// returns without a trial step.
#pragma once
#include <span>

#include "support/numkit.hpp"

namespace nonlin_bpm {

extern bool nonlin_mrqmin_error;

// Model: parameters a (ma) -> values ymod (ndata) and derivatives dyda
// (ndata x ma, entry (i, k) = d ymod_i / d a_k).
using mrq_model_func = void (*)(std::span<const double> a, std::span<double> ymod, support::dmat_view dyda);

// One call of the fit: alamda < 0 start call (creates the working state,
// alamda = 0.001, then one step), > 0 one damped step, exactly 0 closing call
// (covar becomes the covariance matrix; covar and alpha spread to full
// parameter order; working state released).
void nonlin_mrqmin(std::span<const double> y, std::span<const double> sig, std::span<double> a,
                   std::span<const bool> maska, support::dmat_view covar, support::dmat_view alpha, double& chisq,
                   mrq_model_func model_func, double& alamda);

// Gauss-Jordan elimination with full pivoting: a (n x n) becomes its inverse
// and b (n x m) the solutions. An exactly zero pivot sets nonlin_mrqmin_error
// and returns at once, leaving both partly eliminated.
void gaussj(support::dmat_view a, support::dmat_view b);

}  // namespace nonlin_bpm
