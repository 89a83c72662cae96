// Fixed-length, blank-filled texts as the data files and tables use them:
// storing a shorter text pads it with blanks, a longer one is cut; the
// trimmed length leaves out trailing blanks.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace support {

// `s` padded with blanks or cut to exactly `n` characters.
std::string ftext(std::string_view s, std::size_t n);

// Store `src` into `dst` keeping dst's length (pad with blanks or cut).
void fassign(std::string& dst, std::string_view src);

// Length without trailing blanks (only ' ' counts, as in the data files).
std::size_t len_trim(std::string_view s);

// `s` without its trailing blanks.
std::string_view trim_right(std::string_view s);

// Comparison in which the shorter text counts as padded with blanks.
bool ftext_eq(std::string_view a, std::string_view b);

}  // namespace support
