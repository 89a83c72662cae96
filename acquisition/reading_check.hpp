// The one check every reader of the older text files, the simulated files
// and the stored orbits makes on a value it stores as a measurement (button
// signals, positions, true gains): it must be a finite number of magnitude
// at most `support::max_reading` (support/reading_limit.hpp, which says why
// that bound), or the read ends with a fatal input error that names the
// file, the line number and the line.
//
// The same readers pass over a file's last line that has no line end and
// whose values do not show they are whole (support/whole_last_line.hpp):
// the file's end may have cut its last number.
#pragma once

#include <string_view>

#include "support/whole_last_line.hpp"

namespace acquisition {

// `what` names the value in the message ("a button signal"); `line_no` is
// the line's number in the file (from 1), `line` its text.
void check_reading(double value, std::string_view what, int line_no, std::string_view line, std::string_view path);

// Whether data line `line` (number `line_no`) is the file's last line, read
// without a line end (`line_end` false), and its values, read from
// `values` (the line or the part of it that holds them), do not show they
// are whole against the data lines before it (`widths`). Then the line is
// not to be read, and standard output has the line
//   Warning: <kind> <path>, line <n>: file ends inside this data line, which is not read: "<line>"
// `kind` names the file ("turn-by-turn file", "simulated file", ...).
bool cut_last_line(const support::last_value_width& widths, bool line_end, std::string_view values,
                   std::string_view kind, int line_no, std::string_view line, std::string_view path);

}  // namespace acquisition
