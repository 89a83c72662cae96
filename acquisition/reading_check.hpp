// The one check every data reader makes on a value it stores as a
// measurement (button signals, positions, true gains): it must be a finite
// number of magnitude at most `max_reading`, or the read ends with a fatal
// input error that names the file, the line number and the line.
//
// Why 1e100: the orbit store holds up to 3000 orbits, and the readers scale
// a value by at most 10000 (first-generation text files), so a stored signal
// stays below 1e104, the sum of four buttons over every orbit below 1.2e108
// and its square below 1.5e216. The summary and fitted-data tables form such
// sums and squares, times fitted gains and coefficients; below the largest
// double (1.8e308) that leaves a factor of more than 1e90 for those, so no
// table shows Infinity or NaN from the readings, while every value a
// detector can give (ADC counts, currents, millimetres) lies far inside it.
#pragma once

#include <string_view>

namespace acquisition {

inline constexpr double max_reading = 1.0e100;

// `what` names the value in the message ("a button signal"); `line_no` is
// the line's number in the file (from 1), `line` its text.
void check_reading(double value, std::string_view what, int line_no, std::string_view line, std::string_view path);

}  // namespace acquisition
