/*
 * Appends one line per orbit to the table "BPM_<name>.dat" of the current BPM, keeping the file
 * open across calls while m stays the same. A new m closes the previous table, opens a fresh one
 * and writes its header: the file list, a "&button_sums" group with the true gains of orbit 1, the
 * current gain_fit::const_ and zero deltas, and two heading lines. close_bpm_raw_data closes the
 * last table and forgets m.
 */
#include "reports/raw_data.hpp"

#include "gain_fit/gain_fit_mod.hpp"
#include "support/file_slots.hpp"
#include "support/fortran_format.hpp"
#include "support/strings.hpp"

namespace reports {

namespace {
// Starting at -1 means the first call always opens a table.
int m_last = -1;  // the m of the open table; -1: none
int lun_open = 0;
}  // namespace

void close_bpm_raw_data() {
  if (lun_open != 0) support::unit_close(lun_open);
  lun_open = 0;
  m_last = -1;
}

void write_bpm_raw_data(const std::string& directory, int m, std::string& name, int orbit_num,
                        const gain_fit::buttons4& but, const rd_file_list& rd_files, int files_so_far,
                        double current) {
  using support::fmt_a;
  using support::fmt_i;
  using support::unit_write_line;
  namespace gf = gain_fit;
  const gf::orbit_store& store = gf::orbit_data;
  const int nb = gf::bpm;

  // Calls for one m must come one after another; returning to an earlier m reopens its table and
  // writes a new header.
  if (m != m_last) {
    close_bpm_raw_data();
    int word_len = 0;
    support::string_trim(name, name, word_len);
    const std::string path = table_path(directory, "BPM_" + name_word(name) + ".dat");
    lun_open = open_table("write_bpm_raw_data", path);
    write_file_list_header(lun_open, files_so_far, rd_files);
    unit_write_line(lun_open, "&button_sums");
    unit_write_line(lun_open, fmt_a(" BPM = ", 7) + fmt_i(nb, 5));
    const gf::buttons4& t = store(1).detector(nb).true_gain;
    std::string line = fmt_a(" true_gain = ", 13);
    for (int k = 1; k <= 4; ++k) line += e12(t(k));
    unit_write_line(lun_open, line);
    unit_write_line(lun_open, fmt_a(" const = ", 11) + e12(gf::const_));
    unit_write_line(lun_open, fmt_a(" delta_h =  0.  ", 18));
    unit_write_line(lun_open, fmt_a(" delta_v =  0.  ", 18));
    unit_write_line(lun_open, "#/");
    unit_write_line(lun_open, "");
    unit_write_line(lun_open, "");
    const std::string blank12(12, ' ');
    line = "#";
    // Places "Bpmpm.G X " in the sixth of eleven 12-character heading fields.
    for (int f = 1; f <= 11; ++f) line += f == 6 ? fmt_a("Bpmpm.G X ", 12) : blank12;
    unit_write_line(lun_open, line);
    line = "#";
    for (const char* label : {"x", "y", "Bpmmp.G", "Bpmpm.G", "Bppmm.G", "Bppmm.G/I", "I", "button 1", "button 2",
                              "button 3", "button 4"})
      line += fmt_a(label, 12);
    unit_write_line(lun_open, line);
    m_last = m;
  }

  gf::buttons4 pmmp, pmpm, ppmm;
  gf::bvecs(but, pmmp, pmpm, ppmm);
  const double sum_b = but(1) + but(2) + but(3) + but(4);
  // Each signed vector is divided by the button sum element by element and
  // then summed from 0 in button order (gain 1.0 on every button), so that
  // the columns round as the normalised signals of the fit model do.
  double p = 0.0, h = 0.0, v = 0.0;
  // A zero button sum leaves p, h and v at 0 instead of dividing by it.
  if (sum_b != 0.0) {
    for (int k = 1; k <= 4; ++k) {
      p = p + pmmp(k) / sum_b;
      h = h + pmpm(k) / sum_b;
      v = v + ppmm(k) / sum_b;
    }
  }
  // The position comes from orbit orbit_num, while the header's true gains come from orbit 1.
  const gf::bpm_struct& d = store(orbit_num).detector(nb);
  std::string line = e12(d.x) + e12(d.y) + e12(p) + e12(h) + e12(v) + e12(h * v / current) + e12(current);
  for (int k = 1; k <= 4; ++k) line += e12(but(k));
  unit_write_line(lun_open, line);
}

}  // namespace reports
