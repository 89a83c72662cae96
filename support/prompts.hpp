// Console prompts with defaults. Prompts are written to standard output
// without a line end; the answer is one whole line of standard input.
#pragma once
#include <iosfwd>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "support/line_input.hpp"  // read_answer_line, the answers read here

namespace support {

// Writes query_str, reads a line into `string` (kept at its length, 100 by
// default), removes leading blanks and TABs; an empty answer takes
// default_string. End of input ends the program with an input error.
// While no answer has come, `while_waiting` (when given) is called about every
// 100 ms: a window on screen is kept redrawn while the program waits.
void read_string(std::string_view query_str, std::string_view default_string, std::string& string,
                 const std::function<void()>& while_waiting = {});

// " " prompt " ", with "<CR = default>:" when the prompt ends in "@"; a blank
// answer keeps a non-blank previous value; end of input answers "EXIT".
// gotstr receives the answer as typed (its own length, not padded).
void strget(std::string_view prompt, std::string& gotstr);

// Up to nine integers on one line; the current values are the defaults.
// Values are separated by blanks, commas or TABs; "!" starts a comment; an
// answer that is exactly "QUIT" keeps every value; a word, real, quoted or
// malformed value in place of an integer is echoed with "<- retry or QUIT"
// and the prompt repeats. End of input ends the program with an input error.
void in4get_v(std::string_view prompt, std::span<int* const> values);
// The prompt-and-retry loop behind in4get, for vec.size() integers.
void in4vec(std::string_view prompt, std::span<int> vec);
template <class... I>
void in4get(std::string_view prompt, I&... values) {
  static_assert(sizeof...(I) >= 1 && sizeof...(I) <= 9, "in4get takes one to nine integers");
  int* const v[] = {&values...};
  in4get_v(prompt, v);
}

// Pauses and bell. A pause cut short by a signal is not resumed; a
// negative delay gives no pause.
void milli_sleep(int milli_sec);
void program_sleep(double delay);  // seconds
// The pause program_sleep asks of nanosleep: whole seconds and nanoseconds
// of `delay` seconds, each truncated; false for a delay that gives no pause
// (zero, negative or not a number).
struct pause_span {
  int seconds = 0;
  int nanoseconds = 0;
};
bool pause_length(double delay, pause_span& span);
void trv_bell();                   // the line " " and the bell character (code 7)

}  // namespace support
