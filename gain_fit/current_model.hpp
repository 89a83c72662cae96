// The current model of one BPM in one orbit:
//   residual = Sd - (c / current) x Sh x Sv + weight x (g1^2 + g2^2 + g3^2 + g4^2 - 1)
// with Sd, Sh, Sv the gain-weighted diagonal, horizontal and vertical
// combinations of the buttons. `chi` is the residual shown in the fitted-data
// table; the other routines (derivatives, sums over the orbits, line fit,
// statistics) are diagnostics built on it.
#pragma once
#include <span>

#include "gain_fit/model.hpp"
#include "support/farray.hpp"
#include "support/numkit.hpp"

namespace gain_fit {

using vec5 = support::farray<double, 1, 5>;
using vec3 = support::farray<double, 1, 3>;
using mat4 = support::farray<support::farray<double, 1, 4>, 1, 4>;  // (row)(column)
using mat5 = support::farray<support::farray<double, 1, 5>, 1, 5>;  // (row)(column)

// Residual of one orbit; changes nothing but depends on `weight`.
double chi(const buttons4& gain, double c, const buttons4& but, double current);

// Value and derivatives of term `iterm`: a data term (iterm <= norbits) gives
// chi and its five central-difference derivatives by (g1..g4, c); a penalty
// term gives weight x sum (g - 1)^2 and the derivatives of the three gains
// other than gain `ind` in positions 2..4, dyda(1) = 0, dyda(5) untouched.
void derivative(const buttons4& gain, double c, const buttons4& but, double current, double& y, vec5& dyda,
                int iterm);

// Model procedure over (g1..g4, c) for the minimiser; sets the module's gain
// and const_ from a.
void mrqmin_funcs(std::span<const double> x, std::span<const double> a, std::span<double> yfit,
                  support::dmat_view dyda);

// Squared residual and its second-derivative matrix over (c, g2, g3, g4),
// respectively over (g1, g2, g3, g4).
void second_derivative(const buttons4& gain, double c, const buttons4& but, double current, double& y,
                       mat4& d2y_da2);
void second_derivative_gains(const buttons4& gain, double c, const buttons4& but, double current, double& y,
                             mat4& d2y_da2);

// Sums over orbits 1..norbits of BPM `bpm`.
void chi_square(const buttons4& g, double c, double& chis, vec5& dc_dg);
void h_matrix(const buttons4& g, double c, double& chis, mat5& d2c_dg2);
// Numerical check: lines to file slots 29 and 30 and a summary line on
// standard output.
void chi_square_num(const buttons4& g, double c, double& chis, buttons4& dc_dg_sum);

// Straight-line fit of the normalised diagonal combination against the
// normalised product term: constant c and intercept k. With fewer than two
// distinct abscissae (a singular fit) c = k = 0.
void slope(const buttons4& g, double& c, double& k);

// Mean, standard deviation, largest and smallest of (Sd, Sh, Sv) over the
// orbits with the module's gain. With no orbits avg = std = 0.
void get_avg_std(vec3& avg, vec3& std, vec3& b_max, vec3& b_min);

void gain_to_a(const buttons4& gain, vec5& a, int ind);
void a_to_gain(buttons4& gain, const vec5& a, int ind);

}  // namespace gain_fit
