#include "support/prompts.hpp"

#include <algorithm>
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

}  // namespace

bool read_answer_line(std::istream& is, std::string& line) {
  if (!std::getline(is, line)) return false;
  const std::size_t nul = line.find('\0');
  if (nul != std::string::npos) line.erase(nul);
  while (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void read_string(std::string_view query_str, std::string_view default_string, std::string& string) {
  std::cout << query_str << std::flush;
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
