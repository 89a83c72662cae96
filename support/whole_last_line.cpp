#include "support/whole_last_line.hpp"

namespace support {

namespace {

bool separator(char c) { return c == ' ' || c == '\t' || c == ','; }

// The field of value n of `line` (from the end of value n - 1, or the
// line's start, to the end of value n) and whether any character follows
// it; false when the line holds fewer than n values.
bool value_field(std::string_view line, int n, std::size_t& width, bool& more) {
  std::size_t i = 0, from = 0;
  for (int k = 1; k <= n; ++k) {
    from = i;
    while (i < line.size() && separator(line[i])) ++i;
    if (i == line.size()) return false;
    while (i < line.size() && !separator(line[i])) ++i;
  }
  width = i - from;
  more = i < line.size();
  return true;
}

}  // namespace

void last_value_width::note(std::string_view line) {
  std::size_t width = 0;
  bool more = false;
  if (!value_field(line, values_, width, more)) return;
  if (narrowest_ == 0 || width < narrowest_) narrowest_ = width;
}

bool last_value_width::whole(std::string_view line) const {
  std::size_t width = 0;
  bool more = false;
  if (!value_field(line, values_, width, more)) return false;
  return more || (narrowest_ > 0 && width >= narrowest_);
}

}  // namespace support
