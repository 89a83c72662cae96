#include "reports/fitted_data.hpp"

#include "gain_fit/current_model.hpp"
#include "gain_fit/gain_fit_mod.hpp"
#include "gain_fit/model.hpp"
#include "reports/table_io.hpp"
#include "support/file_slots.hpp"
#include "support/fortran_format.hpp"
#include "support/strings.hpp"

namespace reports {

namespace {
namespace gf = gain_fit;
using support::fmt_a;
using support::fmt_i;
using support::unit_write_line;

const char* const routine = "write_bpm_fitted_data";
const std::string q = "\"";

double sum4(const gf::buttons4& w, const gf::buttons4& v) {
  double s = 0.0;
  for (int k = 1; k <= 4; ++k) s += w(k) * v(k);
  return s;
}

// The assignment lines up to "exit" and the "&button_sums" group: averaged
// gains g and constant c, true gains t, position spreads dh and dv.
void write_preamble(int lun, int bpm, const gf::buttons4& g, double c, const gf::buttons4& t, double dh, double dv,
                    double chis_deg) {
  std::string line = " gain = " + q;
  for (int k = 1; k <= 4; ++k) line += es12(g(k));
  unit_write_line(lun, line + q);
  line = " true_gain = " + q;
  for (int k = 1; k <= 4; ++k) line += es12(t(k));
  unit_write_line(lun, line + q);
  unit_write_line(lun, fmt_a(" delta_h = ", 11) + q + es12(dh) + q);
  unit_write_line(lun, fmt_a(" delta_v = ", 11) + q + es12(dv) + q);
  unit_write_line(lun, fmt_a(" const = ", 11) + q + e12(c) + q);
  unit_write_line(lun, fmt_a(" chis_deg = ", 20) + q + e12(chis_deg) + q);
  line = fmt_a("array gains[4] = ", 17) + "[";
  for (int k = 1; k <= 4; ++k) line += es12(g(k)) + (k < 4 ? "," : "]");
  unit_write_line(lun, line);
  line = fmt_a("array true_gains[4] = ", 22) + "[";
  for (int k = 1; k <= 4; ++k) line += es12(t(k)) + (k < 4 ? "," : "]");
  unit_write_line(lun, line);
  unit_write_line(lun, "exit");
  unit_write_line(lun, "&button_sums");
  unit_write_line(lun, fmt_a(" BPM = ", 7) + fmt_i(bpm, 5));
  line = fmt_a(" gain = ", 8);
  for (int k = 1; k <= 4; ++k) line += e12(g(k));
  unit_write_line(lun, line);
  line = fmt_a(" true_gain = ", 13);
  for (int k = 1; k <= 4; ++k) line += e12(t(k));
  unit_write_line(lun, line);
  unit_write_line(lun, fmt_a(" const = ", 11) + e12(c));
  unit_write_line(lun, fmt_a(" delta_h = ", 11) + e12(dh));
  unit_write_line(lun, fmt_a(" delta_v = ", 11) + e12(dv));
  unit_write_line(lun, "#/");
  unit_write_line(lun, "");
  unit_write_line(lun, "");
}

void write_column_headers(int lun) {
  unit_write_line(lun, "#" + std::string(60, ' ') + fmt_a("Bpmpm.G X", 12) + std::string(24, ' '));
  std::string line = "#";
  for (const char* label : {"x", "y", "Bpmmp.G", "Bpmpm.G", "Bppmm.G", "Bppmm.G/I", "I", "chis_1"})
    line += fmt_a(label, 12);
  unit_write_line(lun, line);
}

// One block per pass slot 1..5, then the two empty lines before the orbits.
void write_covariance_blocks(int lun, const gf::pass_table& gain_save, const gf::pass_values& chis_save,
                             const gf::pass_covariance& covar_save) {
  unit_write_line(lun, "covariance matrix");
  for (int p = 1; p <= 5; ++p) {
    unit_write_line(lun, "");
    std::string line = "ind= " + fmt_i(p, 10) + " chisq=" + es12(chis_save(p)) + " gain = ";
    for (int k = 1; k <= 4; ++k) line += es12(gain_save(p)(k));
    unit_write_line(lun, line);
    for (int r = 1; r <= 5; ++r) {
      line.clear();
      for (int col = 1; col <= 5; ++col) line += es12(p <= 4 ? covar_save(p)(r)(col) : 0.0);
      unit_write_line(lun, line);
    }
  }
  unit_write_line(lun, "");
  unit_write_line(lun, "");
}

// One line per orbit 1..norb of BPM bpm with the first pass's gains g1 and
// constant c1, and the sums of the gain-weighted button sum and its square.
void write_orbit_lines(int lun, int bpm, int norb, const gf::buttons4& g1, double c1, double current, double& bpppp,
                       double& bpppp2) {
  const gf::orbit_store& store = gf::orbit_data;  // read only: allocates nothing
  bpppp = 0.0;
  bpppp2 = 0.0;
  gf::buttons4 pmmp, pmpm, ppmm;
  for (int i = 1; i <= norb; ++i) {
    const gf::bpm_struct& d = store(i).detector(bpm);
    gf::bvecs(d.button, pmmp, pmpm, ppmm);
    const double s_pmmp = sum4(g1, pmmp);
    const double s_pmpm = sum4(g1, pmpm);
    const double s_ppmm = sum4(g1, ppmm);
    const double tsum = sum4(g1, d.button);
    bpppp += tsum;
    bpppp2 += tsum * tsum;
    const double residual = gf::chi(g1, c1, d.button, current);
    unit_write_line(lun, e12(d.x) + e12(d.y) + e12(s_pmmp) + e12(s_pmpm) + e12(s_ppmm) +
                             e12(c1 * s_pmpm * s_ppmm / current) + e12(current) + e12(residual));
  }
}
}  // namespace

void write_bpm_fitted_data(const std::string& directory, int /*m*/, std::string& name,
                           const gf::pass_table& gain_save, const gf::pass_values& chis_save,
                           const gf::pass_values& const_save, const gf::pass_covariance& covar_save,
                           const pass_averages& averages, double& bpppp, double& bpppp2, double h_max, double h_min,
                           double v_max, double v_min, double current) {
  int word_len = 0;
  support::string_trim(name, name, word_len);
  const std::string path = table_path(directory, "BPM_" + name_word(name) + ".dat_fit");
  const int lun = open_table(routine, path);

  // This table is where the run's gain and constant take their averaged values.
  gf::gain = averages.gain;
  gf::const_ = averages.coeff(1);

  const int nb = gf::bpm;
  const int norb = gf::norbits;
  const gf::orbit_store& store = gf::orbit_data;  // read only: allocates nothing
  const gf::buttons4& t = store(1).detector(nb).true_gain;
  // chis_save(1) per orbit; a BPM reaches this table only with orbits.
  const double chis_deg = norb > 0 ? chis_save(1) / norb : 0.0;
  write_preamble(lun, nb, averages.gain, averages.coeff(1), t, h_max - h_min, v_max - v_min, chis_deg);
  write_column_headers(lun);
  write_covariance_blocks(lun, gain_save, chis_save, covar_save);
  // The button sums that the summary table prints are formed here, with the lines.
  write_orbit_lines(lun, nb, norb, gain_save(1), const_save(1), current, bpppp, bpppp2);
  support::unit_close(lun);
}

}  // namespace reports
