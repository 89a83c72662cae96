// The classic edit descriptors and free-format (list-directed) output and
// input that the tables, echoes and data files of the program use.
//
//   fmt_i(v, w)      Iw    integer right-aligned in w columns (w = 0: no padding)
//   fmt_f(v, w, d)   Fw.d  fixed point, d decimals
//   fmt_e(v, w, d)   Ew.d  0.dddd mantissa, "E", exponent sign and two digits
//   fmt_es(v, w, d)  ESw.d d.dddd mantissa, exponent as for Ew.d
//   fmt_a(s, w)      Aw    text right-aligned in w columns, or its first w characters
//
// A value that does not fit its field is written as w asterisks. An exponent
// of three digits takes the place of the letter E ("0.1234+100").
#pragma once
#include <functional>
#include <ostream>
#include <istream>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "support/line_input.hpp"  // fatal_input_error, the lines of list_read_v

namespace support {

std::string fmt_i(long long v, int w);
std::string fmt_f(double v, int w, int d);
std::string fmt_e(double v, int w, int d);
std::string fmt_es(double v, int w, int d);
std::string fmt_a(std::string_view s, int w);

// ---------------------------------------------------------------------------
// Free-format output: every record starts with one blank; texts are written
// unchanged, integers right-aligned in 12 columns (the leading blank or a
// separating blank included), reals with 17 significant digits in 25 columns
// behind a separating blank (fixed point followed by 5 blanks when the
// magnitude lies in 0.1 .. 1e17, else "1.0000000000000001E-005"), logicals as
// T or F behind a blank; a blank separates a number from a neighbouring text,
// adjacent texts are joined. An item that would pass column 80 goes to a new
// line, which again starts with a blank; an item longer than a line is not
// split.
// No item at all gives an empty line.
class list_writer {
 public:
  list_writer& operator<<(std::string_view text);
  list_writer& operator<<(const char* text) { return *this << std::string_view(text); }
  list_writer& operator<<(const std::string& text) { return *this << std::string_view(text); }
  list_writer& operator<<(int v) { return *this << static_cast<long long>(v); }
  list_writer& operator<<(long v) { return *this << static_cast<long long>(v); }
  list_writer& operator<<(unsigned v) { return *this << static_cast<long long>(v); }
  list_writer& operator<<(unsigned long v) { return *this << static_cast<long long>(v); }
  list_writer& operator<<(char c) { return *this << std::string_view(&c, 1); }
  list_writer& operator<<(long long v);
  list_writer& operator<<(double v);
  // A single-precision value: 9 significant digits in 16 columns ("1.50000000",
  // "9.99999975E-06").
  list_writer& operator<<(float v);
  list_writer& operator<<(bool v);
  // The finished record(s), each ended by a line feed.
  std::string str() const;

 private:
  std::string done_;   // finished lines
  std::string line_;   // line being built
  bool last_was_text_ = false;
  void put(const std::string& item, bool is_text);
};

// Writes one free-format record to `os`: write_list(std::cout, "n =", n);
template <class... A>
void write_list(std::ostream& os, const A&... items) {
  list_writer w;
  if constexpr (sizeof...(A) > 0) (w << ... << items);
  os << w.str();
}

// ---------------------------------------------------------------------------
// Free-format input. Values are separated by blanks or commas; "/" ends the
// list and leaves the remaining targets unchanged; an empty value between two
// commas leaves its target unchanged; "r*v" repeats v r times; texts may be
// quoted with ' or "; an unquoted text ends at a blank, comma or slash.
enum class list_status { ok, end_of_file, bad_value };

// A target is a text of fixed length: its std::string keeps its size
// (the value padded or cut), as a character variable would.
using list_target = std::variant<int*, long long*, double*, float*, bool*, std::string*>;

// Reads values for `targets` from `line` alone (an internal read).
// end_of_file: the line ran out before every target got a value or a "/".
list_status list_read_line_v(std::string_view line, std::span<const list_target> targets);

// Reads values from `is`, continuing on further lines when one line holds
// too few values (lines holding no value are passed over); values beyond
// those needed on the last line read are ignored. Lines are taken as typed
// answers (read_answer_line).
list_status list_read_v(std::istream& is, std::span<const list_target> targets);

// Reads from any source of records: `next_line` gives the next record and
// returns false at the end.
list_status list_read_lines_v(const std::function<bool(std::string&)>& next_line,
                              std::span<const list_target> targets);

template <class... T>
list_status list_read_line(std::string_view line, T&... targets) {
  const list_target t[] = {list_target(&targets)...};
  return list_read_line_v(line, t);
}
template <class... T>
list_status list_read(std::istream& is, T&... targets) {
  const list_target t[] = {list_target(&targets)...};
  return list_read_v(is, t);
}

}  // namespace support
