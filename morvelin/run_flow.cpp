#include "morvelin/run_flow.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "acquisition/fake_data.hpp"
#include "acquisition/turn_by_turn.hpp"
#include "gain_fit/gain_fit_mod.hpp"
#include "morvelin/gain_plot.hpp"
#include "morvelin/output_directory.hpp"
#include "morvelin/per_bpm.hpp"
#include "morvelin/run_state.hpp"
#include "reports/raw_data.hpp"
#include "reports/summary.hpp"
#include "support/file_slots.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/prompts.hpp"
#include "support/strings.hpp"

#if __has_include("acquisition/stored_orbit.hpp")
#include "acquisition/stored_orbit.hpp"
#define MORVELIN_HAS_STORED_ORBITS 1
#else
#define MORVELIN_HAS_STORED_ORBITS 0
#endif

namespace morvelin {

namespace gf = gain_fit;

namespace {

run_state the_run;
plot_columns the_plot;
gf::orbit_store orbit_data_save;  // orbits of the earlier turn-by-turn files

constexpr int tbt_bpm_count = 120;  // BPM numbers of the turn-by-turn loop

// One free-format value from standard input (empty lines passed over); end
// of input or a value of the wrong kind ends the run with an input error.
template <class T>
void read_value(T& v, const char* what) {
  const auto st = support::list_read(std::cin, v);
  if (st == support::list_status::end_of_file) support::fatal_input_error("End of input at the question", "");
  if (st != support::list_status::ok) support::fatal_input_error(what, "");
}

std::string read_line_or_stop() {
  std::string line;
  if (!support::read_answer_line(std::cin, line)) support::fatal_input_error("End of input at the question", "");
  return line;
}

std::string first20(const std::string& s) { return support::ftext(s, 20); }

void fake_path(run_state& r) {
  acquisition::get_fake_data();
  r.norbits_save = gf::norbits;
  r.files_so_far = 1;
  r.rd_files(1) = first20(gf::in_file_0);
  support::fassign(r.type, "fake");
  std::string truth = " truth = ", inverse = " inverse = ";
  for (int k = 1; k <= 4; ++k) {
    truth += reports::es12(reports::ratio_or_zero(gf::gain(k), gf::gain(1)));
    inverse += reports::es12(reports::ratio_or_zero(gf::gain(1), gf::gain(k)));
  }
  std::cout << truth << '\n' << inverse << '\n';
  r.bpm_count = gf::bpm;
  gf::bpm = -1;
}

void turn_by_turn_path(run_state& r) {
  r.n_so_far = 0;
  r.files_so_far = 0;
  bool another = true;
  while (another) {
    support::in4get(" Compute positions (x,y) using nonlin BPM for N orbits (def N=0) ", r.max_nonlin_positions);
    if (r.n_so_far > 0) save_orbits();
    acquisition::get_turn_by_turn(support::ftext(r.directory, 16), r.max_nonlin_positions);
    r.bpm_count = tbt_bpm_count;
    support::write_list(std::cout, " Norbits = ", gf::norbits);
    support::write_list(std::cout, " Number of orbits so far ", r.n_so_far + gf::norbits);
    if (r.n_so_far + gf::norbits > gf::max_orbits) {
      // The store holds 3000 orbits: this file is not used and not listed.
      std::cout << " ERROR: the orbits of " << support::trim_right(gf::in_file_0) << " would bring the total to "
                << r.n_so_far + gf::norbits << ", more than the " << gf::max_orbits
                << " orbits the store holds: file not used; going on with the " << r.n_so_far
                << " orbits read before it" << '\n';
      acquisition::withdraw_rdfile_entries(2);  // files n and n-1 of this request
      if (r.n_so_far > 0) {
        gf::orbit_data = orbit_data_save;
      } else {
        gf::orbit_data.clear();
      }
      break;
    }
    if (r.n_so_far > 0) merge_orbits(r.n_so_far, gf::norbits);
    r.files_so_far += 1;
    r.rd_files(r.files_so_far) = first20(gf::in_file_0);
    r.n_so_far += gf::norbits;
    r.norbits_save = r.n_so_far;
    std::cout << " Another RD file ? (y/n) " << std::flush;
    const std::string yn = read_line_or_stop();
    another = yn.empty() || yn[0] != 'n';
    if (another && r.files_so_far >= reports::max_rd_files) {
      std::cout << " ERROR: at most " << reports::max_rd_files
                << " turn-by-turn files can be read in one run: no further file is read" << '\n';
      another = false;
    }
  }
  orbit_data_save.clear();  // its memory is not needed any more
}

// The BPM numbers that hold a signal in one of orbits 1..norbits, in
// increasing order.
std::vector<int> bpms_with_signal(int norbits) {
  std::vector<int> found;
  const gf::orbit_store& store = gf::orbit_data;
  for (int b = 0; b <= gf::max_bpm; ++b) {
    const gf::bpm_struct* block = store.bpm_block(b);
    if (!block) continue;
    bool signal = false;
    for (int i = 0; i < norbits && !signal; ++i)
      for (int k = 1; k <= 4; ++k) signal = signal || block[i].button(k) != 0.0;
    if (signal) found.push_back(b);
  }
  return found;
}

void stored_orbit_path(run_state& r) {
#if MORVELIN_HAS_STORED_ORBITS
  acquisition::get_orbit_data();
  // This path names no input file of its own: the summary tables and the
  // plot copy are named after the command file, by its file part only, so
  // that they land in the output and working directories.
  std::string command_file(support::trim_right(gf::in_file));
  std::replace(command_file.begin(), command_file.end(), '\0', ' ');
  const std::string file_part = reports::input_table_name(command_file);
  gf::in_file_0 = file_part.size() < 100 ? support::ftext(file_part, 100) : file_part;
  // "All BPMs" are those with a signal in the stored orbits read, over every
  // orbit read.
  r.norbits_save = gf::norbits;
  r.stored_bpms = bpms_with_signal(gf::norbits);
  r.bpm_count = r.stored_bpms.empty() ? -1 : r.stored_bpms.back();
#else
  (void)r;
  std::cout << " ERROR: the stored-orbit input (O) is not available in this version of the program" << '\n';
  std::cout.flush();
  std::exit(1);
#endif
}

// " which bpm ? (-1 for all)" until the answer is -1 or one of `offered`
// (or 0, when `zero_for_all`); a refused answer shows `offered`, twenty
// numbers to a line.
void ask_bpm(const std::vector<int>& offered, bool zero_for_all) {
  while (true) {
    std::cout << " which bpm ? (-1 for all)" << std::flush;
    read_value(gf::bpm, "An integer BPM number was expected");
    if (gf::bpm == -1 || (zero_for_all && gf::bpm == 0)) return;
    if (std::find(offered.begin(), offered.end(), gf::bpm) != offered.end()) return;
    support::write_list(std::cout, " No data for bpm ", gf::bpm, "  choose another");
    support::write_list(std::cout, " Available bpms are: ");
    for (std::size_t k = 0; k < offered.size(); k += 20) {
      std::string s;
      for (std::size_t i = k; i < std::min(k + 20, offered.size()); ++i) s += support::fmt_i(offered[i], 4);
      std::cout << s << '\n';
    }
  }
}

// The BPM choice. Stored orbits offer the BPMs with a signal in the orbits
// read (the one chosen is fitted alone; -1 and 0 fit all of them); the
// other paths the first 100 entries of the list of BPMs with data, where an
// entry not filled holds 0 (which then fits all, as -1 does).
void choose_bpm(const run_state& r) {
  if (r.answer == "O") {
    ask_bpm(r.stored_bpms, true);
    return;
  }
  std::vector<int> first100;
  for (int k = 1; k <= 100; ++k) first100.push_back(gf::dets(k));
  ask_bpm(first100, false);
}

// Why no BPM of the loop can reach the fit; empty when one can.
std::string nothing_to_fit(const run_state& r) {
  if (r.norbits_save <= 0)
    return r.answer == "O" ? "the command file " + std::string(support::trim_right(gf::in_file)) + " lists no orbit"
                           : "no orbit was read";
  std::vector<int> loop;
  if (r.just_one) {
    loop.push_back(gf::bpm);
  } else {
    for (int m = 0; m <= r.bpm_count; ++m) loop.push_back(m);
  }
  bool dead = false, late = false;
  for (const int b : loop) {
    switch (fit_readiness(b, r.norbits_save)) {
      case readiness::ready: return "";
      case readiness::dead_button: dead = true; break;
      case readiness::late_signal: late = true; break;
      case readiness::no_data: break;
    }
  }
  // A BPM whose signal starts after the first orbit is taken as without
  // data: the reason says so rather than that it has none.
  if (r.just_one)
    return "BPM " + std::to_string(gf::bpm) +
           (dead ? " has a button without signal" : late ? " has no signal in the first orbit" : " has no data");
  if (dead && late) return "each BPM with data has a button without signal or no signal in the first orbit";
  if (dead) return "each BPM with data has a button without signal";
  return late ? "no BPM with data has a signal in the first orbit" : "no BPM has data";
}

void read_fitted_gains(run_state& r) {
  r.answer = "N";
  if (gf::expert) support::read_string(" Read fitted gains ", "N", r.answer);
  r.answer.resize(1, ' ');
  support::upcase_string(r.answer);
  if (r.answer != "Y") return;
  reports::read_tbpmii_button_gain(r.fit_gain_file, r.old_comments_list, r.table0_bpm_data, r.table1_bpm_data);
  r.fit_gain.assign(gf::max_bpm + 1, gf::buttons4{});
  const float limit = 0.3f;
  for (int m = 0; m <= tbt_bpm_count; ++m) {
    const auto& t = r.table0_bpm_data[static_cast<std::size_t>(m)];
    gf::buttons4& fg = r.fit_gain[static_cast<std::size_t>(m)];
    fg(1) = t.button(1).range(0);
    fg(2) = t.button(2).range(0);
    fg(3) = t.button(0).range(0);
    fg(4) = t.button(3).range(0);
    bool off = false;
    for (int k = 1; k <= 4; ++k) off = off || std::fabs(fg(k) - 1.0) > static_cast<double>(limit);
    if (off) fg.fill(1.0);
  }
}

}  // namespace

run_state& run() { return the_run; }
plot_columns& plot() { return the_plot; }

void reset_run_state() {
  the_run = run_state{};
  the_run.rd_files.fill(std::string(20, ' '));
  orbit_data_save.clear();
  reset_per_bpm_state();
}

void save_orbits() { orbit_data_save = gf::orbit_data; }

void merge_orbits(int n_so_far, int norbits_new) {
  const auto ns = static_cast<std::size_t>(n_so_far);
  const auto nn = static_cast<std::size_t>(norbits_new);
  for (int b = 0; b <= gf::max_bpm; ++b) {
    const gf::bpm_struct* saved = orbit_data_save.bpm_block(b);
    const gf::bpm_struct* fresh = gf::orbit_data.bpm_block(b);
    if (!saved && !fresh) continue;
    gf::bpm_struct* w = gf::orbit_data.bpm_block_for_write(b);
    // New orbits move up behind the saved ones (from the top: the ranges overlap).
    if (fresh) {
      std::copy_backward(w, w + nn, w + ns + nn);
    } else {
      std::fill(w + ns, w + ns + nn, gf::bpm_struct{});
    }
    if (saved) {
      std::copy(saved, saved + ns, w);
    } else {
      std::fill(w, w + ns, gf::bpm_struct{});
    }
  }
  for (int i = norbits_new; i >= 1; --i) gf::orbit_data(n_so_far + i).current = gf::orbit_data(i).current;
  const gf::orbit_store& saved_store = orbit_data_save;
  for (int i = 1; i <= n_so_far; ++i) gf::orbit_data(i).current = saved_store(i).current;
}

int run_morvelin() {
  reset_run_state();
  run_state& r = the_run;

  create_output_directory(r.directory);
  gf::expert = false;
  gf::const_ = 0.0;  // the constant the first raw-data table shows

  std::cout << " TBT data (T), Orbit data(O) or fake data (F) ? " << std::flush;
  read_value(r.answer, "A letter T, O or F was expected");
  support::upcase_string(r.answer);

  if (r.answer == "F") {
    fake_path(r);
  } else if (r.answer == "T") {
    turn_by_turn_path(r);
  } else if (r.answer == "O") {
    stored_orbit_path(r);
  } else {
    std::cout << " No data source " << r.answer << ": no data read" << '\n';
    r.norbits_save = 0;
    r.bpm_count = -1;
  }

  if (r.answer != "F") choose_bpm(r);
  r.just_one = gf::bpm > 0;

  // The summary table is written by the first BPM fitted: it is named only
  // when a BPM can reach the fit.
  std::string why_not = nothing_to_fit(r);
  if (why_not.empty()) {
    const std::string summary = reports::table_path(r.directory, reports::input_table_name(gf::in_file_0) + "_out");
    support::fassign(r.out_file, summary);
    std::cout << " Data written to file " << r.out_file << '\n';
  }

  switch (gf::gain_correct) {
    case 3: support::fassign(r.type, "gain_and_pedestal_correction"); break;
    case 2: support::fassign(r.type, "pedestal but no gain correction"); break;
    case 1: support::fassign(r.type, "no_gain_or_pedestal_correction"); break;
    default:
      if (r.answer != "F") support::fassign(r.type, "unknown_correction");
  }

  open_orbit_table(r.directory);

  {
    const gf::orbit_store& store = gf::orbit_data;
    std::string line = " morvelin,1,50 ";
    for (int k = 1; k <= 4; ++k) line += reports::es12(store(1).detector(50).button(k));
    std::cout << line << '\n';
  }
  gf::weight = 0.0;
  read_fitted_gains(r);

  the_plot.j = 0;
  open_file_list(r.directory);

  if (r.just_one) {
    process_bpm(0);
  } else {
    for (int m = 0; m <= r.bpm_count; ++m)
      if (process_bpm(m)) break;
  }

  close_file_list();
  close_orbit_table();
  // Every table and listing is complete on disk before the run says so and
  // before the plot, which may end the run when no window can be opened.
  // Each close is checked: a table or listing that could not be written
  // ends the run here, naming the file.
  reports::close_bpm_raw_data();
  reports::close_summary_tables();
  support::close_all_units(0, std::numeric_limits<int>::max());
  if (the_plot.j == 0) {
    // A run that fits no BPM has no result: it says why and fails.
    if (why_not.empty()) why_not = "no fit pass ended with four non-zero gains";
    std::cout << " ERROR: no BPM was fitted: " << why_not << '\n';
    std::cout.flush();
    return 1;
  }
  std::cout << "output written to directory " << support::trim_right(r.directory) << '\n';
  std::cout.flush();

  const plot_columns& pc = the_plot;
  plot_gains(pc.bpm_max, pc.bpm_min, pc.bpm_gain, pc.bpm_mat, pc.j);
  std::cout.flush();
  return 0;
}

}  // namespace morvelin
