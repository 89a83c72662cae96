/*
 * Holds the checks shared by the measurement readers. check_reading ends the run with a fatal
 * input error naming the path, line number and line when a value is not finite or its magnitude
 * exceeds support::max_reading. cut_last_line prints a warning and returns true for a last line
 * with no line end whose values the earlier lines' widths do not show as whole.
 */
#include "acquisition/reading_check.hpp"

#include <cmath>
#include <iostream>
#include <string>

#include "support/line_input.hpp"
#include "support/reading_limit.hpp"

namespace acquisition {

namespace {
// The bound as the message gives it.
static_assert(support::max_reading == 1.0e14, "the message names the bound: change both together");
constexpr const char* bound_text = "1e14";
}  // namespace

void check_reading(double value, std::string_view what, int line_no, std::string_view line, std::string_view path) {
  const std::string at = "line " + std::to_string(line_no) + ": " + std::string(what);
  const std::string quoted = ": \"" + std::string(line) + "\"";
  if (!std::isfinite(value)) support::fatal_input_error(at + " is not a finite number" + quoted, path);
  if (std::fabs(value) > support::max_reading)
    support::fatal_input_error(at + " is larger than " + bound_text + " in magnitude" + quoted, path);
}

bool cut_last_line(const support::last_value_width& widths, bool line_end, std::string_view values,
                   std::string_view kind, int line_no, std::string_view line, std::string_view path) {
  // A line that has its line end is read normally, and so is one whose values widths accepts as
  // whole; only a line failing both is dropped.
  if (line_end || widths.whole(values)) return false;
  std::cout << "Warning: " << kind << ' ' << path << ", line " << line_no
            << ": file ends inside this data line, which is not read: \"" << line << "\"\n";
  return true;
}

}  // namespace acquisition
