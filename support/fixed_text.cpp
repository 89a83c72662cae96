/*
 * Implements the fixed-length text helpers: ftext cuts or blank-pads to n characters and fassign
 * keeps the destination's size. Trimming and equality look only at trailing ' ', so "ab" equals
 * "ab  ".
 */
#include "support/fixed_text.hpp"

#include <algorithm>

namespace support {

std::string ftext(std::string_view s, std::size_t n) {
  std::string out(s.substr(0, std::min(n, s.size())));
  out.resize(n, ' ');
  return out;
}

void fassign(std::string& dst, std::string_view src) { dst = ftext(src, dst.size()); }

std::size_t len_trim(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return n;
}

std::string_view trim_right(std::string_view s) { return s.substr(0, len_trim(s)); }

bool ftext_eq(std::string_view a, std::string_view b) { return trim_right(a) == trim_right(b); }

}  // namespace support
