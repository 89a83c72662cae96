// Raw-data table "BPM_<name>.dat": the files read, the BPM's true gains and
// the constant in force, then one line per orbit with its position, the three
// signed button combinations over the button sum, and the four buttons. The
// table of a BPM stays open for its orbits and is closed when the next BPM
// starts one.
#pragma once
#include <string>

#include "gain_fit/model.hpp"
#include "reports/table_io.hpp"

namespace reports {

// Appends the line of orbit `orbit_num` of BPM gain_fit::bpm; a change of `m`
// first closes the open table and starts the table of this BPM (removing the
// leading blanks and TABs of `name`). An orbit whose buttons sum to zero has
// no normalised combinations: they are written as 0.
void write_bpm_raw_data(const std::string& directory, int m, std::string& name, int orbit_num,
                        const gain_fit::buttons4& but, const rd_file_list& rd_files, int files_so_far,
                        double current);

// Closes the open table, if any (end of the run); the next call starts anew.
void close_bpm_raw_data();

}  // namespace reports
