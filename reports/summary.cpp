/*
 * Writes the run-wide summary and error tables one BPM line at a time. Each writer opens its table
 * on its first call of the run, writes the file-list header and a column header, then appends the
 * line of the BPM numbered gain_fit::bpm. The two slot numbers below are the only state shared
 * with close_summary_tables, which closes both and sets them back to 0, so a later call creates
 * the file again. Gains, names and the orbit count are read from gain_fit at call time and must
 * already belong to the current BPM.
 */
#include "reports/summary.hpp"

#include <cmath>

#include "gain_fit/gain_fit_mod.hpp"
#include "support/file_slots.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"

namespace reports {

namespace {
int lun_out = 0;  // 0: not opened yet in this run
// Slot of the error table, kept the same way as lun_out.
int lun_err = 0;

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
}  // namespace

// A slot is closed only when it was opened; unit_close ends the run if a table's last buffered
// lines cannot reach its file.
void close_summary_tables() {
  if (lun_out != 0) support::unit_close(lun_out);
  if (lun_err != 0) support::unit_close(lun_err);
  lun_out = lun_err = 0;
}

void write_rd_out(const std::string& directory, double h_min, double h_max, double v_min, double v_max, double chis,
                  double bpppp, double bpppp2, const gain_fit::buttons4& coeff, int files_so_far,
                  const rd_file_list& rd_files, const std::string& type) {
  using support::fmt_a;
  using support::fmt_i;
  namespace gf = gain_fit;
  const gf::orbit_store& store = gf::orbit_data;

  // The file name is built from in_file_0 only here, so a later change of the input name goes into
  // the table already open.
  if (lun_out == 0) {
    const std::string path = table_path(directory, input_table_name(gf::in_file_0) + "_out");
    lun_out = open_table("write_rd_out", path);
    write_file_list_header(lun_out, files_so_far, rd_files);
    support::unit_write_line(lun_out, " gain_correct = " + blanks(1) + fmt_i(gf::gain_correct, 2) + "," + blanks(1) +
                                          std::string(support::trim_right(type)) + " to tbt data");
    std::string h = fmt_a("! BPM ", 7);
    for (const char* label : {"h_min", "h_max", "h_max-h_min", "v_min", "v_max", "v_max-v_min", " gain(1)",
                              " gain(2)", " gain(3)", " gain(4)", "coeff"})
      h += fmt_a(label, 12);
    h += blanks(18) + fmt_a("chis", 12) + blanks(18) + fmt_a("name", 12) + blanks(4) + fmt_a("button ave", 12) +
         fmt_a("rms but ave", 12) + blanks(18) + fmt_a(" true_gain", 12);
    support::unit_write_line(lun_out, h);
  }

  const int nb = gf::bpm;
  const int n = gf::norbits;
  // Only orbit 1's record is read for the true gains.
  const gf::buttons4& t = store(1).detector(nb).true_gain;
  std::string line = fmt_i(nb, 7) + es12(h_min) + es12(h_max) + es12(h_max - h_min) + es12(v_min) + es12(v_max) +
                     es12(v_max - v_min);
  for (int k = 1; k <= 4; ++k) line += es12(ratio_or_zero(1.0, gf::gain(k)));
  for (int k = 1; k <= 4; ++k) line += es12(coeff(k));
  line += es12(chis) + blanks(4) + name12(gf::bpm_names(nb)) + blanks(4);
  // Mean and population spread from the running sums: with n = 4, bpppp = 8 and bpppp2 = 20, mean
  // = 2 and var = (20 - 64/4)/4 = 1, so the rms is 1. With n = 0 both are written as 0.
  const double mean = ratio_or_zero(bpppp, n);
  const double var = ratio_or_zero(bpppp2 - ratio_or_zero(bpppp * bpppp, n), n);
  line += es12(mean) + es12(var > 0.0 ? std::sqrt(var) : 0.0);
  for (int k = 1; k <= 4; ++k) line += es12(t(k));
  support::unit_write_line(lun_out, line);
}

void write_rd_err(const std::string& directory, const gain_fit::pass_table& gain_save,
                  const gain_fit::pass_values& chis_save, const gain_fit::vec5& average_gain,
                  const gain_fit::vec5& rms_gain, int files_so_far, const rd_file_list& rd_files) {
  using support::fmt_a;
  using support::fmt_i;
  namespace gf = gain_fit;
  const gf::orbit_store& store = gf::orbit_data;

  if (lun_err == 0) {
    const std::string path = table_path(directory, input_table_name(gf::in_file_0) + "_err");
    lun_err = open_table("write_rd_err", path);
    write_file_list_header(lun_err, files_so_far, rd_files);
    std::string h = blanks(3) + fmt_a("bpm", 3);
    for (int p = 1; p <= 4; ++p) h += blanks(4) + blanks(24) + fmt_a("1/gain", 12) + blanks(12) + fmt_a("chis", 12);
    h += blanks(26) + fmt_a("average gain", 12) + blanks(36) + fmt_a("rms_gain", 12) + blanks(12) +
         fmt_a(" true_gain", 12);
    support::unit_write_line(lun_err, h);
  }

  const int nb = gf::bpm;
  const gf::buttons4& t = store(1).detector(nb).true_gain;
  std::string line = blanks(3) + fmt_i(nb, 4);
  for (int p = 1; p <= 4; ++p) {
    line += blanks(3);
    // Gains of pass p relative to button 1: gains (2, 4, 1, 2) give 1, 0.5, 2, 1. The first column
    // is 1 whenever button 1's gain is non-zero.
    for (int k = 1; k <= 4; ++k) line += es12(ratio_or_zero(gain_save(p)(1), gain_save(p)(k)));
    line += es12(chis_save(p));
  }
  line += blanks(4);
  for (int k = 1; k <= 4; ++k) line += es12(average_gain(k));
  for (int k = 1; k <= 4; ++k) line += es12(rms_gain(k));
  line += blanks(4) + name12(gf::bpm_names(nb));
  for (int k = 1; k <= 4; ++k) line += es12(t(k));
  support::unit_write_line(lun_err, line);
}

}  // namespace reports
