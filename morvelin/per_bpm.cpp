#include "morvelin/per_bpm.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "gain_fit/fit_gains.hpp"
#include "gain_fit/gain_fit_mod.hpp"
#include "morvelin/output_directory.hpp"
#include "morvelin/run_state.hpp"
#include "reports/fitted_data.hpp"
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
}  // namespace

void reset_per_bpm_state() {
  i1 = i2 = 0;
  plot() = plot_columns{};
}

void xy_position(int bpm, const std::array<long long, 4>& det, double& h, double& v) {
  const double s = static_cast<double>(det[0] + det[1] + det[2] + det[3]);
  const long long dh = det[1] + det[3] - det[0] - det[2];
  const long long dv = det[2] + det[3] - det[0] - det[1];
  float kx = 0.0259f, ky = 0.0198f;
  if (bpm == 48 || bpm == 51) {
    kx = ky = 0.0287f;
  } else if (bpm == 49 || bpm == 50) {
    kx = ky = 0.035f;
  } else if (bpm == 1 || bpm == 7 || bpm == 93 || bpm == 110) {
    kx = 0.0102f;
    ky = 0.0104f;
  }
  h = static_cast<double>(kx * static_cast<float>(dh)) / s;
  v = static_cast<double>(ky * static_cast<float>(dv)) / s;
}

bool process_bpm(int m) {
  run_state& r = run();
  plot_columns& pc = plot();
  const gf::orbit_store& store = gf::orbit_data;  // reads allocate nothing

  if (!r.just_one) gf::bpm = m;
  const int b = gf::bpm;

  if (all_zero(store(1).detector(b).button)) {
    support::write_list(std::cout, " no data for bpm ", b);
    return r.just_one;
  }

  // Keep the orbits in which the BPM has a signal, packed from orbit 1.
  gf::bpm_struct* block = gf::orbit_data.bpm_block_for_write(b);
  int good = 0;
  for (int i = 1; i <= r.norbits_save; ++i) {
    if (all_zero(block[i - 1].button)) {
      std::cout << " No data for bpm " << ' ' << support::fmt_i(b, 10) << ' ' << " on orbit " << ' '
                << support::fmt_i(i, 10) << '\n';
      continue;
    }
    ++good;
    if (good != i) block[good - 1] = block[i - 1];
  }
  gf::norbits = good;
  std::cout << support::fmt_i(gf::norbits, 10) << ' ' << " orbits for BPM " << ' ' << support::fmt_i(b, 10) << '\n';
  if (good == 0) {
    // Possible only when the acquisition left no orbit count: nothing to average or fit.
    std::cout << " BPM " << b << " not fitted: no orbits" << '\n';
    return r.just_one;
  }

  if (gf::expert && r.just_one) {
    std::string yn(1, ' ');
    support::read_string(" Swap ? ", "N", yn);
    support::upcase_string(yn);
    if (yn[0] == 'Y') {
      std::cout << " Pair to swap (i.e. 2,3) " << std::flush;
      if (support::list_read(std::cin, i1, i2) != support::list_status::ok)
        support::fatal_input_error("Two button numbers expected", "");
      if (i1 < 1 || i1 > 4 || i2 < 1 || i2 > 4) i1 = i2 = 0;
    }
  }

  // A BPM the data source left without a name (stored orbits) is named by
  // its number, so that its tables do not replace those of another BPM.
  if (support::len_trim(blank_padded_name(b)) == 0) gf::bpm_names(b) = support::ftext(std::to_string(b), 16);
  std::string name = blank_padded_name(b);
  std::cout << support::fmt_i(b, 12) << name << '\n';
  write_file_list_line("BPM_" + reports::name_word(name) + ".dat");
  write_unit11_bpm(b);

  double h_max = -99.0, v_max = -99.0, h_min = 99.0, v_min = 99.0;
  const double current = 1.0;
  for (int i = 1; i <= gf::norbits; ++i) {
    gf::bpm_struct& d = block[i - 1];
    if (i1 != 0) std::swap(d.button(i1), d.button(i2));
    if (r.answer == "Y" && !r.fit_gain.empty()) {
      const gf::buttons4& fg = r.fit_gain[static_cast<std::size_t>(b)];
      if (fg(1) != 0.0 && fg(2) != 0.0 && fg(3) != 0.0 && fg(4) != 0.0)
        for (int k = 1; k <= 4; ++k) d.button(k) /= fg(k);
    }
    std::array<long long, 4> det{};
    for (int k = 1; k <= 4; ++k) det[static_cast<std::size_t>(k - 1)] = truncated(d.button(k));
    const gf::buttons4 but = d.button;
    const bool nonzero = det[0] != 0 && det[1] != 0 && det[2] != 0 && det[3] != 0;
    // Buttons whose integer sum or whose sum is zero give no position.
    const bool has_sum = det[0] + det[1] + det[2] + det[3] != 0 && but(1) + but(2) + but(3) + but(4) != 0.0;
    if (nonzero && has_sum) {
      double horz = 0, vert = 0;
      xy_position(b, det, horz, vert);
      d.x = horz;
      d.y = vert;
      h_max = std::max(horz, h_max);
      h_min = std::min(horz, h_min);
      v_max = std::max(vert, v_max);
      v_min = std::min(vert, v_min);
      write_unit11_buttons(but);
      reports::write_bpm_raw_data(r.directory, m, name, i, but, r.rd_files, r.files_so_far, current);
    }
  }

  double sx = 0.0, sy = 0.0;
  for (int i = 1; i <= gf::norbits; ++i) {
    sx += block[i - 1].x;
    sy += block[i - 1].y;
  }
  write_orbit_row(b, sx / gf::norbits, sy / gf::norbits);

  if (const int k = dead_button(block, gf::norbits); k != 0) {
    std::cout << " BPM " << b << " not fitted: button " << k << " has no signal (0 in all " << gf::norbits
              << " orbits)" << '\n';
    return r.just_one;
  }

  gf::pass_values chis_save;
  gf::pass_table gain_save, coeff_save;
  gf::pass_covariance covar_save;
  gf::fit_gains(chis_save, gain_save, coeff_save, covar_save);

  const int n = reports::accepted_passes(gain_save);
  if (n == 0) {
    std::cout << " BPM " << b << " not fitted: no fit pass ended with four non-zero gains" << '\n';
    return r.just_one;
  }
  gf::buttons4 coeff;
  for (int p = 1; p <= 4; ++p)
    if (reports::pass_accepted(gain_save, p))
      for (int k = 1; k <= 4; ++k) coeff(k) += coeff_save(p)(k);
  for (int k = 1; k <= 4; ++k) coeff(k) /= n;

  gf::pass_values const_save;
  for (int p = 1; p <= 5; ++p) const_save(p) = coeff_save(p)(1);
  double bpppp = 0.0, bpppp2 = 0.0;
  reports::write_bpm_fitted_data(r.directory, m, name, gain_save, chis_save, const_save, covar_save, bpppp, bpppp2,
                                 h_max, h_min, v_max, v_min, current);

  // Mean over the accepted passes.
  gf::buttons4 g;
  for (int p = 1; p <= 4; ++p)
    if (reports::pass_accepted(gain_save, p))
      for (int k = 1; k <= 4; ++k) g(k) += gain_save(p)(k);
  for (int k = 1; k <= 4; ++k) gf::gain(k) = g(k) / n;

  const double chis = 0.25 * (chis_save(1) + chis_save(2) + chis_save(3) + chis_save(4));

  // Gain of button 1 over the gain of each button, mean and spread over the
  // accepted passes.
  gf::vec5 average_gain, rms_gain;
  for (int bt = 1; bt <= 4; ++bt) {
    double s = 0.0, s2 = 0.0;
    for (int p = 1; p <= 4; ++p) {
      if (!reports::pass_accepted(gain_save, p)) continue;
      const double q = gain_save(p)(1) / gain_save(p)(bt);
      s += q;
      s2 += q * q;
    }
    average_gain(bt) = s / n;
    rms_gain(bt) = std::sqrt(std::fabs(s2 - n * average_gain(bt) * average_gain(bt)));
  }

  reports::write_rd_out(r.directory, h_min, h_max, v_min, v_max, chis, bpppp, bpppp2, coeff, r.files_so_far,
                        r.rd_files, r.type);
  reports::write_rd_err(r.directory, gain_save, chis_save, average_gain, rms_gain, r.files_so_far, r.rd_files);

  pc.j += 1;
  const double bf = static_cast<double>(static_cast<float>(b));
  pc.bpm_max = std::max(bf, pc.bpm_max);
  pc.bpm_min = std::min(bf, pc.bpm_min);
  gf::buttons4& col = pc.bpm_gain(pc.j);
  double s1 = 0.0, s2 = 0.0;
  for (int k = 1; k <= 4; ++k) {
    col(k) = reports::ratio_or_zero(1.0, gf::gain(k));
    s1 += col(k);
    s2 += col(k) * col(k);
  }
  if (s2 != 0.0)
    for (int k = 1; k <= 4; ++k) col(k) = col(k) * s1 / s2;
  for (int k = 1; k <= 4; ++k) pc.bpm_mat(pc.j)(k) = static_cast<double>(b);

  return r.just_one;
}

}  // namespace morvelin
