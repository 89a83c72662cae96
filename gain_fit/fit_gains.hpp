// The per-BPM gain fit: four passes of the Levenberg-Marquardt fit of the
// button-signal model, pass p holding the gain of button p, each opened by a
// pair-wise warm-up of the gains. Every minimiser call is traced on standard
// output.
#pragma once
#include "support/farray.hpp"

namespace gain_fit {

using pass_values = support::farray<double, 1, 5>;                           // (pass)
using pass_table = support::farray<support::farray<double, 1, 4>, 1, 5>;     // (pass)(button or coefficient)
using covariance8 = support::farray<support::farray<double, 1, 8>, 1, 8>;    // (row)(column)
using pass_covariance = support::farray<covariance8, 1, 4>;                 // (pass)(row)(column)

// Fits BPM `bpm` over orbits 1..norbits. On return, for passes p = 1..4:
// chis_save(p) the final chi-square, gain_save(p)(1..4) the gains,
// coeff_save(p)(1..4) the coefficients, covar_save(p) the 8 x 8 covariance
// of the parameters (gains 1..4, c1..c4; zero row and column for gain p).
// gain_save is zeroed on entry (row 5 stays 0); covar_save is fully written.
// Leaves gain, coefficients and const_ of pass 4 in the module state.
// With norbits < 1 nothing is fitted: a line says so and every result
// (chis_save, gain_save, coeff_save, covar_save) is 0.
void fit_gains(pass_values& chis_save, pass_table& gain_save, pass_table& coeff_save,
               pass_covariance& covar_save);

}  // namespace gain_fit
