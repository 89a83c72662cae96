// Turns of one bunch of a turn-by-turn record into the orbit store, and the
// list of raw data files read ("RDfiles_fitted.dat").
#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "acquisition/turn_by_turn.hpp"
#include "acquisition/turn_by_turn_state.hpp"
#include "gain_fit/gain_fit_mod.hpp"
#include "support/file_slots.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/lunget.hpp"
#include "support/prompts.hpp"

namespace acquisition {

namespace {

// BPM numbers of the raw turn-by-turn data that reach the orbit store.
constexpr int last_tbt_bpm = 120;
// A turn is kept when each of its four pedestal-subtracted buttons is at
// least this large in magnitude.
constexpr double min_button_signal = 100.0;

struct rd3_state {
  bool first = true;
  int max_turns = 0;  // 0: no limit
};
rd3_state rd3;

struct rdfile_list_state {
  bool first = true;
  int lun = 0;
  int num_files = 0;
  std::string path;
  std::vector<std::pair<int, int>> entries;  // file number, orbits
};
rdfile_list_state rdlist;

int turns_of(const tbt::tbt_all_data_struct& tbt, int ib, int b) {
  const auto& p = tbt.bunch(ib).bpm(b);
  return p.data_ok ? p.turn.size() : 0;
}

}  // namespace

void reset_tbt_to_orbits_state() {
  if (!rdlist.first && support::unit_connected(rdlist.lun)) support::unit_close(rdlist.lun);
  rd3 = rd3_state{};
  rdlist = rdfile_list_state{};
}

void read_turn_by_turn_3(const tbt::tbt_all_data_struct& tbt, int nbunch, int empty_bunch) {
  using gain_fit::orbit_data;

  // The turn limit is asked once per run and holds for every later file.
  if (rd3.first) {
    rd3.max_turns = 0;
    int most = 0;
    for (int b = 0; b <= last_tbt_bpm; ++b) most = std::max(most, turns_of(tbt, nbunch, b));
    std::cout << support::fmt_i(most, 10) << " turns collected\n";
    support::in4get("Limit turns to: (CR use all)  ", rd3.max_turns);
    rd3.first = false;
  }

  for (int b = 0; b <= last_tbt_bpm; ++b) {
    auto& d = orbit_data(1).detector(b);
    d.true_gain.fill(1.0);
    d.button.fill(0.0);
  }

  // Accepted turns per BPM, so that orbits above a BPM's own count can be
  // cleared once the request's orbit count is known.
  int accepted[last_tbt_bpm + 1] = {};
  bool capped = false;
  int ndets = 0;
  for (gain_fit::bpm = 0; gain_fit::bpm <= last_tbt_bpm; ++gain_fit::bpm) {
    const int b = gain_fit::bpm;
    gain_fit::bpm_names(b) = support::ftext(tbt.bpm(b).name, 16);
    const auto& p = tbt.bunch(nbunch).bpm(b);
    if (!p.data_ok) continue;
    gain_fit::dets(++ndets) = b;

    int n_look = p.turn.size();
    if (rd3.max_turns != 0 && rd3.max_turns < n_look) n_look = rd3.max_turns;
    int k = 0;
    for (int t = 1; t <= n_look; ++t) {
      // A turn that was not measured is no beam passage, and neither is one
      // whose pedestal-bunch turn was not: its pedestal is unknown.
      if (!p.turn(t).measured) continue;
      support::farray<double, 1, 4> but_ped;  // zero without a pedestal bunch
      if (empty_bunch != 0) {
        const auto& ped = tbt.bunch(empty_bunch).bpm(b).turn;
        if (t > ped.size() || !ped(t).measured) continue;
        but_ped = ped(t).button;
      }
      support::farray<double, 1, 4> but;
      bool ok = true;
      for (int j = 1; j <= 4; ++j) {
        but(j) = p.turn(t).button(j) - but_ped(j);
        if (std::abs(but(j)) < min_button_signal) ok = false;
      }
      if (!ok) continue;
      if (k == gain_fit::max_orbits) {
        capped = true;
        break;
      }
      ++k;
      auto& d = orbit_data(k).detector(b);
      for (int j = 1; j <= 4; ++j) {
        // Scaled to integer units, halves away from zero (llround cannot
        // overflow where a 32-bit conversion of a wild value would).
        d.button(j) = static_cast<double>(std::llround(std::abs(but(j)) * 1000.0));
      }
      d.x = p.turn(t).x;
      d.y = p.turn(t).y;
      orbit_data(k).current = tbt.total_current;
    }
    accepted[b] = k;
  }

  // The request's orbit count is the largest count of any BPM, so that no
  // BPM loses accepted turns; below it, a BPM with fewer accepted turns must
  // not carry readings of an earlier request into the merged store.
  int n = 0;
  for (int b = 0; b <= last_tbt_bpm; ++b) n = std::max(n, accepted[b]);
  for (int b = 0; b <= last_tbt_bpm; ++b) {
    if (!orbit_data.has_bpm(b)) continue;
    for (int k = accepted[b] + 1; k <= n; ++k) {
      auto& d = orbit_data(k).detector(b);
      d.button.fill(0.0);
      d.x = 0;
      d.y = 0;
    }
  }
  gain_fit::norbits = n;

  if (capped) {
    std::cout << " WARNING: more accepted turns than the orbit store holds; only the first "
              << gain_fit::max_orbits << " of each BPM are kept\n";
  }
  if (n == 0) std::cout << " No turn of the bunch was accepted: this request adds no orbits\n";
}

namespace {

void write_rdfile_entry(int k, int number, int norbits) {
  const std::string num = support::fmt_i(number, 6);
  const std::string orbits = support::fmt_i(norbits, 6);
  if (k < 10) {
    const std::string iword = std::to_string(k);
    support::unit_write_line(rdlist.lun, "rdfile[" + iword + "] =\"" + num + "\"");
    support::unit_write_line(rdlist.lun, "norbits[" + iword + "] =\"" + orbits + "\"");
  } else {
    const std::string iword = support::fmt_i(k, 2);  // "**" from 100 on
    support::unit_write_line(rdlist.lun, "rdfile[" + iword + "] = \"" + num + " \"");
    support::unit_write_line(rdlist.lun, "norbits[" + iword + "] = \"" + orbits + " \"");
  }
}

}  // namespace

void write_rdfile_list(int number, const std::string& directory) {
  if (rdlist.first) {
    rdlist.lun = support::lunget();
    rdlist.path = std::string(support::trim_right(directory)) + "/RDfiles_fitted.dat";
    if (!support::unit_open(rdlist.lun, rdlist.path, support::unit_mode::replace)) {
      support::fatal_input_error("cannot create file", rdlist.path);
    }
    rdlist.num_files = 0;
    rdlist.entries.clear();
    rdlist.first = false;
  }
  ++rdlist.num_files;
  rdlist.entries.emplace_back(number, gain_fit::norbits);
  write_rdfile_entry(rdlist.num_files, number, gain_fit::norbits);
  // The list is the record of what a run used: keep it on disk even when
  // the run ends abnormally later.
  support::unit_flush(rdlist.lun);
}

void withdraw_rdfile_entries(int count) {
  if (rdlist.first || count <= 0) return;
  const int keep = std::max(0, rdlist.num_files - count);
  rdlist.entries.resize(static_cast<std::size_t>(keep));
  rdlist.num_files = keep;
  support::unit_close(rdlist.lun);
  if (!support::unit_open(rdlist.lun, rdlist.path, support::unit_mode::replace)) {
    support::fatal_input_error("cannot create file", rdlist.path);
  }
  for (int k = 1; k <= keep; ++k)
    write_rdfile_entry(k, rdlist.entries[static_cast<std::size_t>(k - 1)].first,
                       rdlist.entries[static_cast<std::size_t>(k - 1)].second);
  support::unit_flush(rdlist.lun);
}

}  // namespace acquisition
