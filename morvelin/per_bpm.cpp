#include "morvelin/per_bpm.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "gain_fit/fit_gains.hpp"
#include "gain_fit/gain_fit_mod.hpp"
#include "morvelin/output_directory.hpp"
#include "morvelin/run_state.hpp"
#include "nonlin_bpm/bpm_kind.hpp"
#include "reports/fitted_data.hpp"
#include "reports/pass_averages.hpp"
#include "reports/raw_data.hpp"
#include "reports/summary.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/prompts.hpp"
#include "support/strings.hpp"

namespace morvelin {

namespace gf = gain_fit;

namespace {
int i1 = 0, i2 = 0;  // expert only: buttons to exchange

bool all_zero(const gf::buttons4& b) { return b(1) == 0.0 && b(2) == 0.0 && b(3) == 0.0 && b(4) == 0.0; }

// A button value truncated toward zero to an integer. Values beyond the
// 32-bit range, which no data source gives, are held without overflow.
long long truncated(double v) {
  constexpr double lim = 9.0e18;
  if (!(std::fabs(v) < lim)) return 0;
  return static_cast<long long>(v);
}

// The first button (1..4) without signal in every one of the `n` orbits of a
// BPM's readings, 0 when each button has a signal. Such a button leaves the
// fit's normal equations singular in every pass: its gains mean nothing.
int dead_button(const gf::bpm_struct* readings, int n) {
  for (int k = 1; k <= 4; ++k) {
    bool dead = true;
    for (int i = 0; i < n && dead; ++i) dead = readings[i].button(k) == 0.0;
    if (dead) return k;
  }
  return 0;
}

std::string blank_padded_name(int b) {
  std::string n = gf::bpm_names(b);
  std::replace(n.begin(), n.end(), '\0', ' ');
  return support::ftext(n, 100);
}

// Extremes of the positions given to one BPM's orbits.
struct position_range {
  double h_max = -99.0, h_min = 99.0, v_max = -99.0, v_min = 99.0;
};

// What the four fit passes of one BPM leave.
struct fit_passes {
  gf::pass_values chis_save;
  gf::pass_table gain_save, coeff_save;
  gf::pass_covariance covar_save;
};

// Keeps the orbits in which BPM b has a signal, packed from orbit 1 of its
// block; returns how many were kept.
int filter_orbits(int b, gf::bpm_struct* block, int norbits_save) {
  int good = 0;
  for (int i = 1; i <= norbits_save; ++i) {
    if (all_zero(block[i - 1].button)) {
      std::cout << " No data for bpm " << ' ' << support::fmt_i(b, 10) << ' ' << " on orbit " << ' '
                << support::fmt_i(i, 10) << '\n';
      continue;
    }
    ++good;
    if (good != i) block[good - 1] = block[i - 1];
  }
  std::cout << support::fmt_i(good, 10) << ' ' << " orbits for BPM " << ' ' << support::fmt_i(b, 10) << '\n';
  return good;
}

// Expert only: asks for the pair of buttons to exchange in every orbit.
void ask_button_swap() {
  std::string yn(1, ' ');
  support::read_string(" Swap ? ", "N", yn);
  support::upcase_string(yn);
  if (yn[0] != 'Y') return;
  std::cout << " Pair to swap (i.e. 2,3) " << std::flush;
  if (support::list_read(std::cin, i1, i2) != support::list_status::ok)
    support::fatal_input_error("Two button numbers expected", "");
  if (i1 < 1 || i1 > 4 || i2 < 1 || i2 > 4) i1 = i2 = 0;
}

// The BPM's name line on the console, its file-list line and its heading in
// the unit-11 listing; returns the name, blank-padded to 100 characters.
std::string start_bpm_output(int b) {
  // A BPM the data source left without a name (stored orbits) is named by
  // its number, so that its tables do not replace those of another BPM.
  if (support::len_trim(blank_padded_name(b)) == 0) gf::bpm_names(b) = support::ftext(std::to_string(b), 16);
  std::string name = blank_padded_name(b);
  std::cout << support::fmt_i(b, 12) << name << '\n';
  write_file_list_line("BPM_" + reports::name_word(name) + ".dat");
  write_unit11_bpm(b);
  return name;
}

// Expert only: the button swap asked for, and the division by the gains of a
// button gain table.
void expert_corrections(gf::bpm_struct& d, int b, const run_state& r) {
  if (i1 != 0) std::swap(d.button(i1), d.button(i2));
  if (r.answer == "Y" && !r.fit_gain.empty()) {
    const gf::buttons4& fg = r.fit_gain[static_cast<std::size_t>(b)];
    if (fg(1) != 0.0 && fg(2) != 0.0 && fg(3) != 0.0 && fg(4) != 0.0)
      for (int k = 1; k <= 4; ++k) d.button(k) /= fg(k);
  }
}

// Every kept orbit whose four integer buttons are non-zero gets its
// difference-over-sum position, a line in the unit-11 listing and one in the
// raw-data table; the others keep their position and stay in the fit.
position_range store_positions(const run_state& r, int m, int b, std::string& name, gf::bpm_struct* block,
                               int norbits) {
  position_range pr;
  const double current = 1.0;
  for (int i = 1; i <= norbits; ++i) {
    gf::bpm_struct& d = block[i - 1];
    expert_corrections(d, b, r);
    std::array<long long, 4> det{};
    for (int k = 1; k <= 4; ++k) det[static_cast<std::size_t>(k - 1)] = truncated(d.button(k));
    const gf::buttons4 but = d.button;
    const bool nonzero = det[0] != 0 && det[1] != 0 && det[2] != 0 && det[3] != 0;
    // Buttons whose integer sum or whose sum is zero give no position.
    const bool has_sum = det[0] + det[1] + det[2] + det[3] != 0 && but(1) + but(2) + but(3) + but(4) != 0.0;
    if (!nonzero || !has_sum) continue;
    double horz = 0, vert = 0;
    xy_position(b, det, horz, vert);
    d.x = horz;
    d.y = vert;
    pr.h_max = std::max(horz, pr.h_max);
    pr.h_min = std::min(horz, pr.h_min);
    pr.v_max = std::max(vert, pr.v_max);
    pr.v_min = std::min(vert, pr.v_min);
    write_unit11_buttons(but);
    reports::write_bpm_raw_data(r.directory, m, name, i, but, r.rd_files, r.files_so_far, current);
  }
  return pr;
}

// The orbit-table row: the average position over the kept orbits.
void write_average_position(int b, const gf::bpm_struct* block, int norbits) {
  double sx = 0.0, sy = 0.0;
  for (int i = 1; i <= norbits; ++i) {
    sx += block[i - 1].x;
    sy += block[i - 1].y;
  }
  write_orbit_row(b, sx / norbits, sy / norbits);
}

// The fitted-data table, then the BPM's summary and error rows.
void write_result_tables(const run_state& r, int m, std::string& name, const fit_passes& f,
                         const reports::pass_averages& avg, const position_range& pr) {
  gf::pass_values const_save;
  for (int p = 1; p <= 5; ++p) const_save(p) = f.coeff_save(p)(1);
  const double current = 1.0;
  double bpppp = 0.0, bpppp2 = 0.0;
  reports::write_bpm_fitted_data(r.directory, m, name, f.gain_save, f.chis_save, const_save, f.covar_save, avg, bpppp,
                                 bpppp2, pr.h_max, pr.h_min, pr.v_max, pr.v_min, current);
  reports::write_rd_out(r.directory, pr.h_min, pr.h_max, pr.v_min, pr.v_max, avg.chis, bpppp, bpppp2, avg.coeff,
                        r.files_so_far, r.rd_files, r.type);
  reports::write_rd_err(r.directory, f.gain_save, f.chis_save, avg.average_gain, avg.rms_gain, r.files_so_far,
                        r.rd_files);
}

// The BPM's column of the gain plot: the inverse averaged gains, scaled by
// the least-squares factor that brings the four closest to 1.
void add_plot_column(plot_columns& pc, int b, const gf::buttons4& gain) {
  pc.j += 1;
  const double bf = static_cast<double>(static_cast<float>(b));
  pc.bpm_max = std::max(bf, pc.bpm_max);
  pc.bpm_min = std::min(bf, pc.bpm_min);
  gf::buttons4& col = pc.bpm_gain(pc.j);
  double s1 = 0.0, s2 = 0.0;
  for (int k = 1; k <= 4; ++k) {
    col(k) = reports::ratio_or_zero(1.0, gain(k));
    s1 += col(k);
    s2 += col(k) * col(k);
  }
  if (s2 != 0.0)
    for (int k = 1; k <= 4; ++k) col(k) = col(k) * s1 / s2;
  for (int k = 1; k <= 4; ++k) pc.bpm_mat(pc.j)(k) = static_cast<double>(b);
}
}  // namespace

void reset_per_bpm_state() {
  i1 = i2 = 0;
  plot() = plot_columns{};
}

void xy_position(int bpm, const std::array<long long, 4>& det, double& h, double& v) {
  const double s = static_cast<double>(det[0] + det[1] + det[2] + det[3]);
  const long long dh = det[1] + det[3] - det[0] - det[2];
  const long long dv = det[2] + det[3] - det[0] - det[1];
  float kx = 0.0259f, ky = 0.0198f;  // arc BPMs
  switch (nonlin_bpm::kind_of_bpm(bpm)) {
    case nonlin_bpm::bpm_kind::bpm_48:
      kx = ky = (bpm == 48 || bpm == 51) ? 0.0287f : 0.035f;
      break;
    case nonlin_bpm::bpm_kind::pellau:
      // Only the first and last BPM of each pellau stretch have their own
      // factors; the ones between take those of the arc.
      if (bpm == 1 || bpm == 7 || bpm == 93 || bpm == 110) {
        kx = 0.0102f;
        ky = 0.0104f;
      }
      break;
    case nonlin_bpm::bpm_kind::arc:
      break;
  }
  h = static_cast<double>(kx * static_cast<float>(dh)) / s;
  v = static_cast<double>(ky * static_cast<float>(dv)) / s;
}

readiness fit_readiness(int b, int norbits_save) {
  const gf::orbit_store& store = gf::orbit_data;
  const gf::bpm_struct* block = store.bpm_block(b);
  if (!block) return readiness::no_data;
  bool kept = false;
  std::array<bool, 4> signal{};
  for (int i = 0; i < norbits_save; ++i) {
    if (all_zero(block[i].button)) continue;
    kept = true;
    for (int k = 1; k <= 4; ++k) signal[static_cast<std::size_t>(k - 1)] |= block[i].button(k) != 0.0;
  }
  if (!kept) return readiness::no_data;
  // The loop takes a BPM without signal in the first orbit as without data.
  if (all_zero(block[0].button)) return readiness::late_signal;
  for (const bool s : signal)
    if (!s) return readiness::dead_button;
  return readiness::ready;
}

bool process_bpm(int m) {
  run_state& r = run();
  if (!r.just_one) gf::bpm = m;
  const int b = gf::bpm;
  const gf::orbit_store& store = gf::orbit_data;  // reads allocate nothing
  if (all_zero(store(1).detector(b).button)) {
    support::write_list(std::cout, " no data for bpm ", b);
    return r.just_one;
  }

  gf::bpm_struct* block = gf::orbit_data.bpm_block_for_write(b);
  gf::norbits = filter_orbits(b, block, r.norbits_save);
  if (gf::norbits == 0) {
    // Possible only when the acquisition left no orbit count: nothing to average or fit.
    std::cout << " BPM " << b << " not fitted: no orbits" << '\n';
    return r.just_one;
  }
  if (gf::expert && r.just_one) ask_button_swap();

  std::string name = start_bpm_output(b);
  const position_range pr = store_positions(r, m, b, name, block, gf::norbits);
  write_average_position(b, block, gf::norbits);

  if (const int k = dead_button(block, gf::norbits); k != 0) {
    std::cout << " BPM " << b << " not fitted: button " << k << " has no signal (0 in all " << gf::norbits
              << " orbits)" << '\n';
    return r.just_one;
  }

  fit_passes f;
  gf::fit_gains(f.chis_save, f.gain_save, f.coeff_save, f.covar_save);
  const reports::pass_averages avg = reports::average_passes(f.gain_save, f.chis_save, f.coeff_save);
  if (avg.n == 0) {
    std::cout << " BPM " << b << " not fitted: no fit pass ended with four non-zero gains" << '\n';
    return r.just_one;
  }
  write_result_tables(r, m, name, f, avg, pr);
  add_plot_column(plot(), b, avg.gain);
  return r.just_one;
}

}  // namespace morvelin
