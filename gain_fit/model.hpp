// The button-signal model of one BPM: for one orbit, the residual between the
// normalised diagonal signal and a sine series of the product of the
// normalised horizontal and vertical signals, under four trial button gains
// and four model coefficients; its central-difference derivatives; the model
// procedure handed to the minimiser; and the mean squared residual of a BPM.
//
// Parameter vector, elements 1..8: gains g1..g4, then c1 (amplitude), c2
// (scale of the sine argument), c3, c4 (weights of the two doubled-argument
// sine terms).
#pragma once
#include <span>

#include "gain_fit/mrqmin.hpp"
#include "support/farray.hpp"
#include "support/numkit.hpp"

namespace gain_fit {

using buttons4 = support::farray<double, 1, 4>;
using params8 = support::farray<double, 1, 8>;

// Derivative step: 1e-4 held in single precision.
constexpr double model_dx = 9.999999747378752e-05;

// The buttons times the sign patterns: bpmmp = but x (+1,-1,-1,+1),
// bpmpm = but x (+1,-1,+1,-1), bppmm = but x (+1,+1,-1,-1).
void bvecs(const buttons4& but, buttons4& bpmmp, buttons4& bpmpm, buttons4& bppmm);

// Residual of one orbit. An orbit whose gain-weighted button sum S is zero
// carries no position information: its residual is 0.
double chi1(const params8& param, const buttons4& but);

// Central-difference derivatives of chi1 by the eight parameters (step
// model_dx). iterm > norbits leaves dyda untouched.
void derivative1(const params8& param, const buttons4& but, params8& dyda, int iterm);

// Model procedure for the minimiser: yfit(j) = chi1 of orbit j of BPM `bpm`
// at a(1..8), dyda(j, l) its derivatives for l = 1..nvar, j = 1..nterms.
// x is read by nothing. Same bits as chi1/derivative1, computed faster.
// The request says what is wanted: the residuals alone (dyda untouched),
// or with the derivatives, where the columns of parameters not flagged in
// what.columns are set to 0 without evaluating them (the minimiser reads
// only those of fitted parameters). The default asks for everything.
void mrqmin_funcs1(std::span<const double> x, std::span<const double> a, std::span<double> yfit,
                   support::dmat_view dyda, const mrq_request& what = {});

// Mean squared residual of BPM `bpm` over orbits 1..norbits at the module's
// gain and coefficients; 0 when there are no orbits.
void chi1_square(double& chis);

}  // namespace gain_fit
