// What the four fit passes of one BPM give together: the gains, model
// coefficients and relative gains averaged over the accepted passes, and the
// chi-square averaged over all four. Formed once per BPM; the driver, the
// fitted-data table and the summary tables all take them from here.
#pragma once
#include "gain_fit/current_model.hpp"
#include "gain_fit/fit_gains.hpp"
#include "gain_fit/model.hpp"

namespace reports {

// A fit pass counts when its four gains are all non-zero.
bool pass_accepted(const gain_fit::pass_table& gain_save, int pass);
int accepted_passes(const gain_fit::pass_table& gain_save);

struct pass_averages {
  int n = 0;                      // accepted passes among 1..4
  gain_fit::buttons4 gain{};      // fitted gains, mean over the accepted passes
  gain_fit::buttons4 coeff{};     // model coefficients, likewise; coeff(1) is the model constant
  double chis = 0.0;              // chi-square, mean over all four passes
  gain_fit::vec5 average_gain{};  // gain of button 1 over the gain of button b (1..4): mean over the accepted passes
  gain_fit::vec5 rms_gain{};      // its spread: root of |sum of squares - n mean^2|
};

// The averages of passes 1..4 (slot 5 is never considered). With no accepted
// pass nothing is divided by zero: n, gains, coefficients and relative gains
// are 0.
pass_averages average_passes(const gain_fit::pass_table& gain_save, const gain_fit::pass_values& chis_save,
                             const gain_fit::pass_table& coeff_save);

}  // namespace reports
