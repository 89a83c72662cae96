// Fitted-data table "BPM_<name>.dat_fit": the averaged gains and constant, the
// true gains, the covariance of every fit pass and one line per orbit with the
// gain-weighted button combinations of the first pass and the model residual.
#pragma once
#include <string>

#include "gain_fit/fit_gains.hpp"
#include "reports/pass_averages.hpp"

namespace reports {

// Writes the table of BPM gain_fit::bpm into `directory` (created or
// replaced), with the averaged gains and constant of `averages`. Leaves those
// averages in gain_fit::gain and gain_fit::const_, and sets bpppp, bpppp2 to
// the sums over the orbits of the first pass's gain-weighted button sum and
// of its square. Removes the leading blanks and TABs of `name`. The blocks
// under "covariance matrix" show, per pass, the leading 5 x 5 part (gains
// 1..4 and the amplitude c1) of the fit's own covariance; the fifth block, a
// slot no pass fills, is zero.
void write_bpm_fitted_data(const std::string& directory, int m, std::string& name,
                           const gain_fit::pass_table& gain_save, const gain_fit::pass_values& chis_save,
                           const gain_fit::pass_values& const_save, const gain_fit::pass_covariance& covar_save,
                           const pass_averages& averages, double& bpppp, double& bpppp2, double h_max, double h_min,
                           double v_max, double v_min, double current);

}  // namespace reports
