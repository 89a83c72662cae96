// Console prompts with defaults. Prompts are written to standard output
// without a line end; the answer is one whole line of standard input.
#pragma once
#include <span>
#include <string>
#include <string_view>

namespace support {

// Writes query_str, reads a line into `string` (kept at its length, 100 by
// default), removes leading blanks and TABs; an empty answer takes
// default_string. End of input ends the program with an input error.
void read_string(std::string_view query_str, std::string_view default_string, std::string& string);

// " " prompt " ", with "<CR = default>:" when the prompt ends in "@"; a blank
// answer keeps a non-blank previous value; end of input answers "EXIT".
void strget(std::string_view prompt, std::string& gotstr);

// Up to nine integers on one line; the current values are the defaults.
void in4get_v(std::string_view prompt, std::span<int* const> values);
template <class... I>
void in4get(std::string_view prompt, I&... values) {
  static_assert(sizeof...(I) >= 1 && sizeof...(I) <= 9, "in4get takes one to nine integers");
  int* const v[] = {&values...};
  in4get_v(prompt, v);
}

// Pauses and bell.
void milli_sleep(int milli_sec);
void trv_bell();

}  // namespace support
