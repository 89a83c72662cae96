// Turn-by-turn acquisition: one request of the turn-by-turn path. Asks which
// measurement to read, resolves its file number through the turn-by-turn
// number file, decides the file's type, reads it (for raw data files the
// pair n, n - 1), and leaves the accepted turns in the orbit store from
// orbit 1 upward.
#pragma once
#include <string>

#include "tbt/tbt_mod.hpp"

namespace acquisition {

// One request of the dialogue. `directory` is the run's output directory,
// where "RDfiles_fitted.dat" lists the raw data files read;
// `max_nonlin_positions` is N, the number of turns per bunch that get a
// position from the nonlinear reconstruction.
void get_turn_by_turn(const std::string& directory, int max_nonlin_positions);

// Copies bunch `nbunch` (position in the record's bunch list) of a filled
// record into the orbit store, one orbit per accepted turn; `empty_bunch` is
// the pedestal bunch's position, 0 for none. Asks for the turn limit on the
// first call of the run.
void read_turn_by_turn_3(const tbt::tbt_all_data_struct& tbt, int nbunch, int empty_bunch);

// Lists raw data file `number` with the current orbit count in
// "RDfiles_fitted.dat" of `directory` (created on the first call of the run).
void write_rdfile_list(int number, const std::string& directory);
// Takes the last `count` entries back out of "RDfiles_fitted.dat" (the files
// of a request that the run refused to use).
void withdraw_rdfile_entries(int count);

// Back to the start of a run: no request made yet, turn limit not asked,
// file list not open. For tests.
void reset_turn_by_turn_state();

}  // namespace acquisition
