// Reader of one raw turn-by-turn data file into a turn-by-turn record.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "nonlin_bpm/nonlin_bpm_mod.hpp"
#include "support/err_exit.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/options.hpp"
#include "support/reading_limit.hpp"
#include "tbpmfio/api/tbpm_file_input.hpp"
#include "tbpmfio/api/tbpm_rawfile.hpp"
#include "tbt/tbt_mod.hpp"

namespace tbt {

namespace {

// The result array of the nonlinear reconstruction lives for the whole run.
nonlin_bpm::vec3 nonlin_x;

// A location name as the file gives it, without the trailing blanks, TABs
// and carriage returns that a line may carry.
std::string location_key(const std::string& name) {
  std::size_t n = name.size();
  while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\t' || name[n - 1] == '\r')) --n;
  return name.substr(0, n);
}

// First BPM index whose name equals the location; -1 for none. An index
// without a name (NUL characters) matches nothing.
int find_bpm_index(const tbt_all_data_struct& tbt, const std::string& key) {
  for (int k = 0; k <= max_tbt_bpm; ++k) {
    const std::string& nm = tbt.bpm(k).name;
    if (nm.empty() || nm[0] == '\0') continue;
    if (std::string(support::trim_right(nm)) == key) return k;
  }
  return -1;
}

// Number of turns with a non-zero difference, the first turn of the largest
// difference, and the largest difference.
struct mismatch {
  int count = 0;
  int first_max = 0;
  int max = 0;
};

// Turns whose row holds no measurement (or that the file does not hold),
// here or in the BPM the phases were taken from, have no phase and are not
// compared.
mismatch compare_phases(const tbpmfio::fview<std::int32_t>& fields, const tbpmfio::fview<std::uint8_t>& measured,
                        const alloc_array<tbt_shaker_phase_struct>& shaker, int n, bool horizontal) {
  mismatch m;
  for (int t = 1; t <= n; ++t) {
    if (t > measured.size() || t > fields.size() || measured(t) == 0 || !shaker(t).measured) continue;
    const double kept = horizontal ? shaker(t).a_phase : shaker(t).b_phase;
    const long d = std::labs(static_cast<long>(fields(t)) - std::lround(kept / f_rad));
    if (d != 0) ++m.count;
    if (m.first_max == 0 || d > m.max) {  // the first turn of the largest difference
      m.first_max = t;
      m.max = static_cast<int>(d);
    }
  }
  return m;
}

// The record's switches before a file is read; a fresh record also loses
// its shaker phases and gets the BPM name table.
void begin_record(tbt_all_data_struct& tbt, bool init_needed) {
  support::write_list(std::cout, "CORRECTING OFF-BY-ONE PROBLEM...");
  tbt.shake_at_reflection_tune_a = false;
  tbt.shake_at_reflection_tune_b = false;
  if (init_needed) {
    tbt.condx_number = -1;
    tbt.shaker.deallocate();
    tbt.resonance.deallocate();
    set_tbt_bpm_names(tbt);
    support::write_list(std::cout, "Note: Hard wired bpm names for south arc bpms. ");
  }
}

struct file_shape {
  int n_turn = 0;
  int n_bpm = 0;  // instruments in the file
  int n_bunch = 0;
};

// What the loaded file says of itself: conditions number, total current,
// time stamp and the bunches (with their RF buckets); a fresh record marks
// every BPM of every bunch as without data.
file_shape take_file_header(tbt_all_data_struct& tbt, bool init_needed) {
  file_shape f;
  tbt.condx_number = tbpmfio::tbpm_rawfile_condx_number();
  f.n_turn = tbpmfio::tbpm_rawfile_num_turns();
  f.n_bpm = tbpmfio::tbpm_rawfile_num_instruments();
  f.n_bunch = tbpmfio::tbpm_rawfile_num_bunches();
  tbt.total_current = static_cast<double>(tbpmfio::tbpm_rawfile_dara_current());

  if (!tbt.bunch.allocated() || tbt.bunch.size() != f.n_bunch) tbt.bunch.allocate(f.n_bunch);

  std::string stamp(24, ' ');
  tbpmfio::tbpm_rawfile_timestamp_f(stamp);
  tbt.time_stamp = stamp;

  const auto enabled = tbpmfio::tbpm_rawfile_bunches_enabled_ptr_f();
  for (int i = 1; i <= f.n_bunch; ++i) {
    auto& bunch = tbt.bunch(i);
    bunch.ix_bunch = i <= enabled.size() ? enabled(i) : 0;
    bunch.ix_rf_bucket = tbpmfio::tbpm_rawfile_rf_bucket(bunch.ix_bunch);
    if (init_needed)
      for (int k = 0; k <= max_tbt_bpm; ++k) bunch.bpm(k).data_ok = false;
  }
  return f;
}

// The shaker phases, the four buttons' raw values and the rows measured of
// one instrument. The arrays hold the rows the file held: rows behind them
// (a block or a file that ends early) are not measured.
struct instrument_arrays {
  tbpmfio::fview<std::int32_t> phase_a, phase_b;
  tbpmfio::fview<std::int32_t> raw[4];
  tbpmfio::fview<std::uint8_t> measured;
};

// Everything an instrument needs, before the record is touched: false when
// the library cannot hand complete arrays for it (arrays of the rows held).
bool get_instrument_arrays(const std::string& name, int n_turn_out, instrument_arrays& a) {
  a.measured = tbpmfio::tbpm_rawfile_measured_ptr_f(name);
  const int held = a.measured.size();
  a.phase_a = tbpmfio::tbpm_rawfile_phase_ptr_f(name, 0);
  a.phase_b = tbpmfio::tbpm_rawfile_phase_ptr_f(name, 1);
  const int phases = std::min(n_turn_out, held);
  // An instrument the lookup does not find (no such location, or one that
  // two instruments share) has no arrays at all, unlike one that holds no rows.
  bool complete = a.measured.associated() && a.phase_a.size() >= phases && a.phase_b.size() >= phases;
  for (int b = 1; b <= 4; ++b) {
    a.raw[b - 1] = tbpmfio::tbpm_rawfile_raw_ptr_f(name, ix_button(b));
    if (!a.raw[b - 1].associated() || a.raw[b - 1].size() < held) complete = false;
  }
  return complete;
}

// Shaker phases: taken from the first named BPM after the record's start,
// compared for every later one (BPM index k).
void take_or_compare_shaker_phases(tbt_all_data_struct& tbt, int k, const instrument_arrays& a, int n_turn_out) {
  if (tbt.shaker.allocated()) {
    const int n = std::min(n_turn_out, tbt.shaker.size());
    const mismatch ma = compare_phases(a.phase_a, a.measured, tbt.shaker, n, true);
    const mismatch mb = compare_phases(a.phase_b, a.measured, tbt.shaker, n, false);
    if (ma.count != 0 || mb.count != 0) {
      std::cout << "SHAKER PHASE MISMATCH!" << support::fmt_i(k, 6) << " :" << support::fmt_i(ma.count, 8)
                << support::fmt_i(ma.first_max, 8) << support::fmt_i(ma.max, 8) << " :"
                << support::fmt_i(mb.count, 8) << support::fmt_i(mb.first_max, 8) << support::fmt_i(mb.max, 8)
                << '\n';
    }
  } else {
    tbt.shaker.allocate(n_turn_out);
    tbt.resonance.allocate(n_turn_out);
    for (int t = 1; t <= n_turn_out; ++t) {
      const bool held = t <= a.measured.size() && t <= a.phase_a.size() && t <= a.phase_b.size();
      tbt.shaker(t).a_phase = held ? f_rad * a.phase_a(t) : 0.0;
      tbt.shaker(t).b_phase = held ? f_rad * a.phase_b(t) : 0.0;
      tbt.shaker(t).measured = held && a.measured(t) != 0;
    }
  }
}

// Nonlinear positions of the first m turns of BPM index k; a refused or
// failed fit gives no position rather than a stale one, and a turn without
// measurement none at all.
void first_turn_positions(tbt_bpm_struct& p, int k, int m, int n_turn_out) {
  for (int t = 1; t <= m && t <= n_turn_out; ++t) {
    if (!p.turn(t).measured) continue;
    nonlin_bpm::vec4 but;
    for (int b = 1; b <= 4; ++b) but(b) = std::abs(p.turn(t).button(b));
    const auto status = nonlin_bpm::nonlin_orbit(k, but, nonlin_x);
    p.turn(t).x = status == nonlin_bpm::orbit_status::ok ? nonlin_x(1) : 0.0;
    p.turn(t).y = status == nonlin_bpm::orbit_status::ok ? nonlin_x(2) : 0.0;
  }
}

// Turns of one instrument whose corrected signal lies beyond what the later
// steps can carry: the first button and calibration that gave one, and how
// many turns were lost.
struct beyond_reading {
  long turns = 0;
  int button = 0;
  double pedestal = 0;
  bool divided = false;  // corrected by the gain coefficient as well
  double gain = 0;
};

// A turn whose corrected signal lies beyond the reading bound (a pedestal or
// gain coefficient that no detector gives) is not measured: it holds no
// number a table could be computed from.
void drop_turns_beyond_reading(tbt_bpm_struct& p, int n_turns, int but_correct, beyond_reading& lost) {
  for (int t = 1; t <= n_turns; ++t) {
    if (!p.turn(t).measured) continue;
    for (int b = 1; b <= 4; ++b) {
      if (std::abs(p.turn(t).button(b)) <= support::max_reading) continue;
      if (lost.turns++ == 0) {
        lost.button = b;
        lost.pedestal = p.pedestal(b);
        lost.divided = but_correct == 3;
        lost.gain = p.gain(b);
      }
      p.turn(t).measured = false;
      break;
    }
  }
}

// One line per instrument that lost turns, naming its calibration.
void warn_beyond_reading(int inst, const std::string& name, const beyond_reading& lost) {
  if (lost.turns == 0) return;
  std::string path(1024, '\0');
  tbpmfio::tbpm_rawfile_full_filename_(path.data(), path.size());
  path.resize(std::strlen(path.c_str()));
  std::ostringstream line;
  line << "Warning: RD file " << path << ": instrument " << inst << " (" << name << "), button " << lost.button
       << ": pedestal " << lost.pedestal;
  if (lost.divided) line << ", gain coefficient " << lost.gain;
  line << ": corrected signal beyond " << support::max_reading << " in magnitude; " << lost.turns << " turn"
       << (lost.turns > 1 ? "s are" : " is") << " not measured\n";
  std::cout << line.str();
}

}  // namespace

void tbt_read_data_file(int tbt_file_num, int but_correct, bool init_needed, tbt_all_data_struct& tbt, bool& err,
                        std::optional<bool> use_last_turn_opt, std::optional<int> tbt_nturn_avg) {
  const bool use_last_turn = support::logic_option(true, use_last_turn_opt);
  begin_record(tbt, init_needed);

  err = true;
  const std::int32_t file_num = tbt_file_num;
  if (tbpmfio::tbpm_read_rawfile(&file_num) != 0) {
    support::write_list(std::cout, "Error opening TBT file: ", tbt_file_num);
    return;
  }

  const file_shape f = take_file_header(tbt, init_needed);
  const int n_turn = f.n_turn;
  const int n_bunch = f.n_bunch;
  const int n_turn_out = std::max(0, use_last_turn ? n_turn : n_turn - 1);
  const int n_nonlin = tbt_nturn_avg ? *tbt_nturn_avg : n_turn;

  for (int inst = 1; inst <= f.n_bpm; ++inst) {
    std::string name16(16, ' ');
    tbpmfio::tbpm_rawfile_inst_names_f(name16);
    const int k = find_bpm_index(tbt, location_key(name16));
    if (k < 0) {
      support::write_list(std::cout, "SKIPPING: UNKNOWN TBT BPM NAME: ", name16);
      continue;
    }
    const std::string name(support::trim_right(tbt.bpm(k).name));

    instrument_arrays arrays;
    if (!get_instrument_arrays(name, n_turn_out, arrays)) {
      std::cout << " SKIPPING: NO DATA FOR TBT BPM NAME: " << support::ftext(name, 16) << '\n';
      continue;
    }
    const auto& raw = arrays.raw;
    take_or_compare_shaker_phases(tbt, k, arrays, n_turn_out);

    beyond_reading lost;
    for (int i = 1; i <= n_bunch; ++i) {
      tbt_bpm_struct& p = tbt.bunch(i).bpm(k);
      int s = (i - 1) * n_turn + 1;
      if (!use_last_turn && k >= lag_bpm_ix) s = s + 1;
      // The turns of the rows the file holds: a header may announce more
      // turns than the file has rows, and those would never be measured.
      const int n_turn_bpm = std::clamp(arrays.measured.size() - s + 1, 0, n_turn_out);
      if (!p.turn.allocated() || p.turn.size() != n_turn_bpm) p.turn.allocate(n_turn_bpm);

      for (int b = 1; b <= 4; ++b) {
        p.gain(b) = static_cast<double>(tbpmfio::tbpm_rawfile_gain_factor_f(name, i, ix_button(b)));
        p.pedestal(b) = static_cast<double>(tbpmfio::tbpm_rawfile_pedestal_f(name, i, ix_button(b)));
      }
      for (int t = 1; t <= n_turn_bpm; ++t) {
        p.turn(t).measured = arrays.measured(s + t - 1) != 0;
        p.turn(t).x = 0.0;
        p.turn(t).y = 0.0;
      }
      for (int b = 1; b <= 4; ++b) {
        const auto& r = raw[b - 1];
        for (int t = 1; t <= n_turn_bpm; ++t) p.turn(t).button(b) = static_cast<double>(r(s + t - 1));
        switch (but_correct) {
          case 3:
            if (p.gain(b) == 0.0) p.gain(b) = 1.0;
            for (int t = 1; t <= n_turn_bpm; ++t) {
              double& v = p.turn(t).button(b);
              v = (v - p.pedestal(b)) / p.gain(b);
            }
            break;
          case 2:
            for (int t = 1; t <= n_turn_bpm; ++t) p.turn(t).button(b) -= p.pedestal(b);
            break;
          case 1:
            break;
          default:
            support::write_list(std::cout, "BAD BUT_CORRECT SWITCH!");
            support::err_exit();
        }
      }

      drop_turns_beyond_reading(p, n_turn_bpm, but_correct, lost);

      // A turn without measurement keeps no values: the correction would
      // make a signal of its pedestals.
      for (int t = 1; t <= n_turn_bpm; ++t)
        if (!p.turn(t).measured) p.turn(t).button.fill(0.0);

      // Positions of the first turns, before the one-turn move below so
      // that they move with their buttons.
      int m = std::min(n_nonlin, n_turn);
      if (!use_last_turn) m = m - 1;
      first_turn_positions(p, k, m, n_turn_bpm);

      // The upper BPM indexes record one turn late: their turn t is the
      // file's turn t + 1, and the last turn has no data.
      if (use_last_turn && k >= lag_bpm_ix && n_turn_bpm > 0) {
        for (int t = 1; t < n_turn_bpm; ++t) p.turn(t) = p.turn(t + 1);
        p.turn(n_turn_bpm) = tbt_turn_position_struct{};
      }
      p.data_ok = true;
    }
    warn_beyond_reading(inst, name, lost);
  }
  err = false;
}

}  // namespace tbt
