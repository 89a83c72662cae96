// State of one run of the program, process-wide for the whole run: what the
// acquisition left, the BPM choice, and what the per-BPM loop gathers for
// the gain plot.
#pragma once
#include <string>
#include <vector>

#include "gain_fit/model.hpp"
#include "reports/button_gain_table.hpp"
#include "reports/table_io.hpp"
#include "support/farray.hpp"

namespace morvelin {

struct run_state {
  std::string directory = std::string(16, ' ');  // output directory, trailing blank
  std::string answer = " ";                      // data source letter, later the fitted-gains answer
  int max_nonlin_positions = 0;
  reports::rd_file_list rd_files;  // names of the turn-by-turn files read (20 characters)
  int files_so_far = 0;
  int n_so_far = 0;
  int norbits_save = 0;            // orbits in the store after acquisition
  int bpm_count = -1;              // highest BPM number of the loop; -1: no loop
  bool just_one = false;
  std::string type = std::string(100, ' ');     // correction wording of the summary table
  std::string out_file = std::string(100, ' ');  // shown after " Data written to file "
  // Stored orbits: the BPM numbers with a signal in the orbits read, in
  // increasing order; the BPM question takes these.
  std::vector<int> stored_bpms;

  // Expert only: gains from a button gain table file.
  std::vector<gain_fit::buttons4> fit_gain;  // by BPM number 0..5000 when read
  std::vector<reports::button_gain_struct> table0_bpm_data, table1_bpm_data;
  std::string fit_gain_file = std::string(100, ' ');
  std::vector<std::string> old_comments_list;
};

// Columns of the gain plot: one per fitted BPM, 1..j.
struct plot_columns {
  int j = 0;
  double bpm_max = 0.0;
  double bpm_min = 100.0;
  // Columns 1..j, one per BPM fitted: up to 5001, one for each BPM number
  // 0..5000 (stored orbits may give a signal to every one).
  support::farray<gain_fit::buttons4, 0, 5001> bpm_gain;  // normalised 1/gain per button
  support::farray<gain_fit::buttons4, 0, 5001> bpm_mat;   // the BPM number, per button
};

run_state& run();
plot_columns& plot();

// Back to the state at program start (tests).
void reset_run_state();

}  // namespace morvelin
