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
const char* const routine = "write_bpm_fitted_data";

double sum4(const gain_fit::buttons4& w, const gain_fit::buttons4& v) {
  double s = 0.0;
  for (int k = 1; k <= 4; ++k) s += w(k) * v(k);
  return s;
}
}  // namespace

bool pass_accepted(const gain_fit::pass_table& gain_save, int pass) {
  for (int k = 1; k <= 4; ++k)
    if (gain_save(pass)(k) == 0.0) return false;
  return true;
}

int accepted_passes(const gain_fit::pass_table& gain_save) {
  int n = 0;
  for (int p = 1; p <= 4; ++p)
    if (pass_accepted(gain_save, p)) ++n;
  return n;
}

int write_bpm_fitted_data(const std::string& directory, int /*m*/, std::string& name,
                          const gain_fit::pass_table& gain_save, const gain_fit::pass_values& chis_save,
                          const gain_fit::pass_values& const_save, const gain_fit::pass_covariance& covar_save,
                          double& bpppp, double& bpppp2, double h_max, double h_min, double v_max, double v_min,
                          double current) {
  using support::fmt_a;
  using support::fmt_i;
  using support::unit_write_line;
  namespace gf = gain_fit;
  const gf::orbit_store& store = gf::orbit_data;  // read only: allocates nothing

  int word_len = 0;
  support::string_trim(name, name, word_len);
  const std::string path = table_path(directory, "BPM_" + name_word(name) + ".dat_fit");
  const int lun = open_table(routine, path);

  // Means over the accepted passes.
  gf::buttons4 g;
  double c = 0.0;
  int n = 0;
  for (int p = 1; p <= 4; ++p) {
    if (!pass_accepted(gain_save, p)) continue;
    for (int k = 1; k <= 4; ++k) g(k) += gain_save(p)(k);
    c += const_save(p);
    ++n;
  }
  if (n > 0) {
    for (int k = 1; k <= 4; ++k) g(k) /= n;
    c /= n;
  }
  gf::gain = g;
  gf::const_ = c;

  const int nb = gf::bpm;
  const int norb = gf::norbits;
  const gf::buttons4& t = store(1).detector(nb).true_gain;
  const double dh = h_max - h_min;
  const double dv = v_max - v_min;
  const std::string q = "\"";

  std::string line = " gain = " + q;
  for (int k = 1; k <= 4; ++k) line += es12(g(k));
  unit_write_line(lun, line + q);
  line = " true_gain = " + q;
  for (int k = 1; k <= 4; ++k) line += es12(t(k));
  unit_write_line(lun, line + q);
  unit_write_line(lun, fmt_a(" delta_h = ", 11) + q + es12(dh) + q);
  unit_write_line(lun, fmt_a(" delta_v = ", 11) + q + es12(dv) + q);
  unit_write_line(lun, fmt_a(" const = ", 11) + q + e12(c) + q);
  // chis_save(1) per orbit; a BPM reaches this table only with orbits.
  const double chis_deg = norb > 0 ? chis_save(1) / norb : 0.0;
  unit_write_line(lun, fmt_a(" chis_deg = ", 20) + q + e12(chis_deg) + q);
  line = fmt_a("array gains[4] = ", 17) + "[";
  for (int k = 1; k <= 4; ++k) line += es12(g(k)) + (k < 4 ? "," : "]");
  unit_write_line(lun, line);
  line = fmt_a("array true_gains[4] = ", 22) + "[";
  for (int k = 1; k <= 4; ++k) line += es12(t(k)) + (k < 4 ? "," : "]");
  unit_write_line(lun, line);
  unit_write_line(lun, "exit");
  unit_write_line(lun, "&button_sums");
  unit_write_line(lun, fmt_a(" BPM = ", 7) + fmt_i(nb, 5));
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
  const std::string blank12(12, ' ');
  unit_write_line(lun, "#" + std::string(60, ' ') + fmt_a("Bpmpm.G X", 12) + std::string(24, ' '));
  line = "#";
  for (const char* label : {"x", "y", "Bpmmp.G", "Bpmpm.G", "Bppmm.G", "Bppmm.G/I", "I", "chis_1"})
    line += fmt_a(label, 12);
  unit_write_line(lun, line);
  unit_write_line(lun, "covariance matrix");

  for (int p = 1; p <= 5; ++p) {
    unit_write_line(lun, "");
    line = "ind= " + fmt_i(p, 10) + " chisq=" + es12(chis_save(p)) + " gain = ";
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

  // One line per orbit with the first pass's gains and constant.
  const gf::buttons4& g1 = gain_save(1);
  const double c1 = const_save(1);
  bpppp = 0.0;
  bpppp2 = 0.0;
  gf::buttons4 pmmp, pmpm, ppmm;
  for (int i = 1; i <= norb; ++i) {
    const gf::bpm_struct& d = store(i).detector(nb);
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
  support::unit_close(lun);
  return n;
}

}  // namespace reports
