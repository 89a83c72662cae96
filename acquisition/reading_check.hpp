// The one check every reader of the older text files, the simulated files
// and the stored orbits makes on a value it stores as a measurement (button
// signals, positions, true gains): it must be a finite number of magnitude
// at most `support::max_reading` (support/reading_limit.hpp, which says why
// that bound), or the read ends with a fatal input error that names the
// file, the line number and the line.
#pragma once

#include <string_view>

namespace acquisition {

// `what` names the value in the message ("a button signal"); `line_no` is
// the line's number in the file (from 1), `line` its text.
void check_reading(double value, std::string_view what, int line_no, std::string_view line, std::string_view path);

}  // namespace acquisition
