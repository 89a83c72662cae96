// The two run-wide tables named after the current input name: the summary
// table ("<input>_out": position ranges, inverse gains, coefficients,
// chi-square, name, button mean and spread, true gains) and the error table
// ("<input>_err": relative gains and chi-square of every fit pass, their
// mean and spread). Each is opened with its header on its first call of the
// run and gets one line per fitted BPM.
#pragma once
#include <string>

#include "gain_fit/current_model.hpp"
#include "gain_fit/fit_gains.hpp"
#include "gain_fit/model.hpp"
#include "reports/table_io.hpp"

namespace reports {

// One line for BPM gain_fit::bpm. A zero gain has no inverse: it is written
// as 0. A button spread that rounding makes the root of a negative number is 0.
void write_rd_out(const std::string& directory, double h_min, double h_max, double v_min, double v_max, double chis,
                  double bpppp, double bpppp2, const gain_fit::buttons4& coeff, int files_so_far,
                  const rd_file_list& rd_files, const std::string& type);

// One line for BPM gain_fit::bpm. A relative gain of a pass whose gain of that
// button is zero (a pass the fit did not accept) is written as 0.
void write_rd_err(const std::string& directory, const gain_fit::pass_table& gain_save,
                  const gain_fit::pass_values& chis_save, const gain_fit::vec5& average_gain,
                  const gain_fit::vec5& rms_gain, int files_so_far, const rd_file_list& rd_files);

// Closes both tables (end of the run); a later call starts them anew.
void close_summary_tables();

// Quotient, or 0 when the divisor is 0 (a value the tables cannot show).
inline double ratio_or_zero(double a, double b) { return b != 0.0 ? a / b : 0.0; }

}  // namespace reports
