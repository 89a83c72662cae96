#include "acquisition/reading_check.hpp"

#include <cmath>
#include <string>

#include "support/fortran_format.hpp"

namespace acquisition {

void check_reading(double value, std::string_view what, int line_no, std::string_view line, std::string_view path) {
  const std::string at = "line " + std::to_string(line_no) + ": " + std::string(what);
  const std::string quoted = ": \"" + std::string(line) + "\"";
  if (!std::isfinite(value)) support::fatal_input_error(at + " is not a finite number" + quoted, path);
  if (std::fabs(value) > max_reading)
    support::fatal_input_error(at + " is larger than 1e100 in magnitude" + quoted, path);
}

}  // namespace acquisition
