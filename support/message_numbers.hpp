// Number fields in message text: a short edit descriptor between two
// backslashes ("\i0\", "\i\", "\es12.2\", "\3f8.2\", "\l\") that the message
// facility replaces by rendered numbers.
#pragma once
#include <span>
#include <string>
#include <string_view>

namespace support {

// Values for the number fields of a message, consumed in order across lines.
struct out_io_values {
  std::span<const double> r;
  std::span<const int> i;
  std::span<const bool> l;
};

struct number_field {
  bool found = false;
  int ix1 = 0;       // last position (1-based) before the opening backslash
  int ix2 = 0;       // first position (1-based) after the closing backslash
  std::string fmt;   // field text in upper case
  int n_prefix = 1;  // repeat count
  char descrip = ' ';
};

// First number field of `line`.
number_field find_format(std::string_view line);

// Values rendered under a field text (repeat count included), one after another.
std::string render_field_real(std::string_view fmt, std::span<const double> v);
std::string render_field_int(std::string_view fmt, std::span<const int> v);
std::string render_field_logical(std::string_view fmt, std::span<const bool> v);

// A single-number entry's line: its first field replaced by the value (the
// line unchanged when it has no field).
std::string fill_first_field(std::string_view line, double r_num);
std::string fill_first_field(std::string_view line, int i_num);
std::string fill_first_field(std::string_view line, bool l_num);

// One line of a multi-line message with its fields filled from `values`,
// the counters nr, ni, nl moved on past the values used.
std::string insert_numbers(int& nr, int& ni, int& nl, std::string_view line_in, const out_io_values& values);

}  // namespace support
