#include "support/prompts.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <vector>

#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/strings.hpp"
#include "support/tokenizer.hpp"

namespace support {

namespace {

// One line of standard input; at end of input the program stops with an
// input error naming standard input.
std::string read_answer_or_stop() {
  std::string line;
  if (!read_answer_line(std::cin, line)) {
    fatal_input_error("end of input while waiting for an answer", "");
  }
  return line;
}

// Whether an answer is already waiting in a buffer, where polling the file
// descriptor would not see it: in the stream (a redirected buffer, or the
// end of input) or in the C library's buffer of stdin.
bool answer_buffered() {
  if (std::cin.rdbuf()->in_avail() != 0) return true;
#ifdef __GLIBC__
  return stdin->_IO_read_ptr < stdin->_IO_read_end;
#else
  return true;  // unknown: read at once, as without waiting
#endif
}

// Returns once standard input has something to read (an answer, its end or
// an error, all of which the read then sees), calling `idle` every period
// while nothing has come.
void wait_for_answer(const std::function<void()>& idle) {
  constexpr int period_ms = 100;
  if (answer_buffered()) return;
  pollfd p{fileno(stdin), POLLIN, 0};
  if (p.fd < 0) return;
  for (;;) {
    p.revents = 0;
    const int n = poll(&p, 1, period_ms);
    if (n > 0 || (n < 0 && errno != EINTR)) return;
    idle();
  }
}

}  // namespace

void read_string(std::string_view query_str, std::string_view default_string, std::string& string,
                 const std::function<void()>& while_waiting) {
  std::cout << query_str << std::flush;
  if (while_waiting) wait_for_answer(while_waiting);
  const std::string line = read_answer_or_stop();
  if (string.empty()) string.assign(100, ' ');
  fassign(string, line);
  int word_len = 0;
  string_trim(string, string, word_len);
  if (word_len == 0) fassign(string, default_string);
}

void strget(std::string_view prompt, std::string& gotstr) {
  // Position (1-based) of the first "@" and the visible length of the prompt.
  const std::size_t at = prompt.find('@');
  const std::size_t ix = at == std::string_view::npos ? 0 : at + 1;
  const std::size_t ixn = len_trim(prompt);
  std::string str_out;
  if (ix == ixn) {
    // The prompt shows its default; the text is composed at whatever length
    // it needs.
    str_out = std::string(prompt.substr(0, ix == 0 ? 0 : ix - 1));
    str_out += "<CR = ";
    str_out += trim_right(gotstr);
    str_out += ">:";
  } else {
    str_out = std::string(prompt);
  }
  std::cout << ' ' << trim_right(str_out) << ' ' << std::flush;

  // The previous value is kept whole, however long it is.
  const std::string oldstr = gotstr;
  std::string line;
  if (!read_answer_line(std::cin, line)) {
    gotstr = "EXIT";
    return;
  }
  const bool line_blank = len_trim(line) == 0;
  const bool old_usable = len_trim(oldstr) > 0 && oldstr[0] != '\0';
  gotstr = (line_blank && old_usable) ? oldstr : line;
}

void in4vec(std::string_view prompt, std::span<int> vec) {
  const int n = static_cast<int>(vec.size());
  std::vector<int> begs, ends, typs, ints;
  std::vector<float> vals;
  for (;;) {
    std::cout << ' ' << trim_right(prompt) << ' ' << std::flush;
    // The whole line is parsed, whatever its length or number of tokens.
    const std::string temp = read_answer_or_stop();
    int nt = 0, err = 0;
    parseme(temp, nt, begs, ends, typs, ints, vals, err);
    const int m = std::min(n, nt);
    if (err == 0) {
      for (int i = 1; i <= m; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        const auto b = static_cast<std::size_t>(begs[k] - 1);
        const char first = b < temp.size() ? temp[b] : ' ';
        if (typs[k] != tok_integer && first != '!') {
          err = i;
          break;
        }
      }
    }
    if (err == 0) {
      for (int i = 1; i <= m; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        if (typs[k] == tok_integer) vec[k] = ints[k];
      }
      return;
    }
    if (temp.starts_with("QUIT") && len_trim(temp) == 4) return;
    const auto last = static_cast<std::size_t>(std::max(ends[static_cast<std::size_t>(err - 1)], 0));
    std::string echo(1, ' ');
    echo.append(temp, 0, std::min(last, temp.size()));
    echo += "<- retry or QUIT";
    write_list(std::cout, echo);
  }
}

void in4get_v(std::string_view prompt, std::span<int* const> values) {
  const std::size_t nar = values.size();
  if (nar == 0) return;
  std::vector<int> v(nar);
  for (std::size_t i = 0; i < nar; ++i) v[i] = *values[i];
  in4vec(prompt, v);
  for (std::size_t i = 0; i < nar; ++i) *values[i] = v[i];
}

}  // namespace support
