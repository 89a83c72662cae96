/*
 * Text helpers for blank-padded fields and for numbers typed as text. string_trim and
 * upcase_string prepare the words that match_word compares when it looks a word up among names,
 * whole or abbreviated. is_real and is_integer check a number's form before converting it.
 */
#include "support/strings.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "support/fixed_text.hpp"
#include "support/options.hpp"

namespace support {

namespace {

bool is_white(char c) { return c == ' ' || c == '\t'; }

// ASCII letters only; every other byte passes unchanged.
char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char low(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Copies src into dst position by position, keeping dst's length (an empty
// dst takes src's length). Each position is read before it is written, so
// dst and src may be the same text.
template <class F>
void case_copy(std::string& dst, std::string_view src, F conv) {
  if (dst.empty()) {
    std::string tmp(src);
    for (char& c : tmp) c = conv(c);
    dst = std::move(tmp);
    return;
  }
  const std::size_t n_src = src.size();
  for (std::size_t k = 0; k < dst.size(); ++k) {
    // Past src's end dst is blanked, and src beyond dst's length is dropped: dst "xxxxx", src "ab"
    // and up give "AB   ".
    dst[k] = k < n_src ? conv(src[k]) : ' ';
  }
}

}  // namespace

// Leading blanks and tabs are skipped and len_out characters are taken from there; word_len counts
// the first word inside that output. Example: "  ab cd" into an empty output gives "ab cd  " and
// word_len 2.
void string_trim(std::string_view in_string, std::string& out_string, int& word_len) {
  // An empty out_string takes the length of in_string.
  const std::size_t len_out = out_string.empty() ? in_string.size() : out_string.size();
  std::size_t i = 0;
  while (i < in_string.size() && is_white(in_string[i])) ++i;
  if (i == in_string.size()) {
    out_string.assign(len_out, ' ');
    word_len = 0;
    return;
  }
  // Copy first: in_string may view out_string itself.
  std::string temp(in_string.substr(i, len_out));
  temp.resize(len_out, ' ');
  out_string = std::move(temp);
  std::size_t w = 0;
  while (w < out_string.size() && !is_white(out_string[w])) ++w;
  word_len = static_cast<int>(w);
}

void str_upcase(std::string& dst, std::string_view src) { case_copy(dst, src, up); }

void str_downcase(std::string& dst, std::string_view src) { case_copy(dst, src, low); }

void upcase_string(std::string& string) {
  for (char& c : string) c = up(c);
}

std::string downcase(std::string_view str_in) {
  std::string out(str_in.size(), ' ');
  str_downcase(out, str_in);
  return out;
}

// ---------------------------------------------------------------------------

void match_word(std::string_view string, std::span<const std::string> names, int& ix, bool exact_case,
                bool can_abbreviate, std::string* matched_name) {
  constexpr std::size_t max_len = 60;
  enum class state { none, exact, abbrev, multiple_abbrev };

  const bool exact = exact_case;
  const bool can_abbrev = can_abbreviate;
  // Only the first word of string and of each entry is compared, upper-cased unless exact_case. ix
  // ends as 0 for no match or a blank word, the 1-based index of the match, or negative when
  // ambiguous: minus the first of two exact matches, or minus the first of several abbreviations.
  ix = 0;

  // matched_name gets the entry of a positive ix, else an empty view; a non-empty matched_name is
  // filled through fassign.
  auto set_matched = [&]() {
    if (!matched_name) return;
    const std::string_view val =
        ix > 0 ? std::string_view(names[static_cast<std::size_t>(ix - 1)]) : std::string_view();
    if (matched_name->empty()) {
      *matched_name = std::string(val);
    } else {
      fassign(*matched_name, val);
    }
  };

  std::string str(std::min(string.size(), max_len), ' ');
  int ixs = 0;
  {
    std::string t(string.size(), ' ');
    string_trim(string, t, ixs);
    str = ftext(t, max_len);
    ixs = std::min(ixs, static_cast<int>(max_len));
  }
  if (!exact) upcase_string(str);
  if (ixs == 0) {
    set_matched();
    return;
  }

  state st = state::none;
  // Example with abbreviation allowed: names APPLE, APRICOT, AP and the word "ap" give ix 1, then
  // -1, then 3, since AP matches exactly.
  for (std::size_t i = 1; i <= names.size(); ++i) {
    const std::string& entry = names[i - 1];
    if (len_trim(entry) == 0) continue;
    std::string t(entry.size(), ' ');
    int ixm = 0;
    string_trim(entry, t, ixm);
    std::string name = ftext(t, max_len);
    ixm = std::min(ixm, static_cast<int>(max_len));
    // Without abbreviation the word's length must equal len_trim of the entry.
    if (!can_abbrev && static_cast<std::size_t>(ixs) != len_trim(name)) continue;
    if (!exact) upcase_string(name);
    if (str.compare(0, static_cast<std::size_t>(ixs), name, 0, static_cast<std::size_t>(ixs)) != 0) continue;
    // An exact match replaces any earlier abbreviation, even an ambiguous one; a second exact
    // match returns at once with a negative ix.
    if (ixm == ixs) {
      if (st == state::exact) {
        ix = -ix;
        set_matched();
        return;
      }
      st = state::exact;
      ix = static_cast<int>(i);
    } else if (st == state::abbrev) {
      st = state::multiple_abbrev;
      ix = -ix;
    } else if (st == state::none) {
      st = state::abbrev;
      ix = static_cast<int>(i);
    }
  }
  set_matched();
}

// ---------------------------------------------------------------------------

bool is_real(std::string_view string, bool ignore, double* real_num) {
  // Accepts leading blanks, an optional sign, digits with at most one point, then an optional
  // exponent letter E, e, D or d with optional sign and digits. A blank ends the number; unless
  // ignore is set only blanks may follow it, so "1.5 x" passes only with ignore.
  const std::size_t n = string.size();
  std::size_t i = 0;
  while (i < n && string[i] == ' ') ++i;
  if (i == n) return false;

  // The value is read from the text up to the blank that ends the number.
  auto finish = [&](std::size_t end) {
    if (!real_num) return true;
    std::string t(string.substr(0, end));
    for (char& c : t) {
      if (c == 'd' || c == 'D') c = 'e';
    }
    // A number beyond the range of a double is refused rather than
    // handed back as infinity.
    const double v = std::strtod(t.c_str(), nullptr);
    if (!std::isfinite(v)) return false;
    *real_num = v;
    return true;
  };
  auto rest_ok = [&](std::size_t from) {
    if (ignore) return true;
    for (std::size_t k = from; k < n; ++k) {
      if (string[k] != ' ') return false;
    }
    return true;
  };

  if (string[i] == '+' || string[i] == '-') {
    ++i;
    if (i == n) return false;
  }
  bool digit = false, point = false, exp_letter = false;
  for (; i < n; ++i) {
    const char c = string[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.') {
      if (point) return false;
      point = true;
    } else if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
      exp_letter = true;
      ++i;
      break;
    } else if (c == ' ') {
      break;
    } else {
      return false;
    }
  }
  if (!exp_letter && i == n) {
    return digit ? finish(n) : false;
  }
  // ".", "-" followed by blanks, and "e5" all fail here or above for want of a mantissa digit.
  if (!digit) return false;
  if (exp_letter) {
    if (i == n) return false;
    if (string[i] == '+' || string[i] == '-') {
      ++i;
      if (i == n) return false;
    }
    bool exp_digit = false;
    for (; i < n; ++i) {
      const char c = string[i];
      if (c >= '0' && c <= '9') {
        exp_digit = true;
      } else if (c == ' ') {
        break;
      } else {
        return false;
      }
    }
    if (i == n) return exp_digit ? finish(n) : false;
    if (!exp_digit) return false;
  }
  // string[i] is the blank that ended the number.
  if (!rest_ok(i)) return false;
  return finish(i + 1);
}

// Blanks may surround an optional sign and digits; values outside 32-bit int range, such as
// 3000000000, fail and leave int_num untouched.
bool is_integer(std::string_view string, int* int_num) {
  std::size_t i = 0;
  const std::size_t n = string.size();
  while (i < n && string[i] == ' ') ++i;
  std::size_t e = n;
  while (e > i && string[e - 1] == ' ') --e;
  if (i == e) return false;
  std::size_t j = i;
  if (string[j] == '+' || string[j] == '-') ++j;
  if (j == e) return false;
  for (std::size_t k = j; k < e; ++k) {
    if (string[k] < '0' || string[k] > '9') return false;
  }
  const std::string t(string.substr(i, e - i));
  errno = 0;
  const long long v = std::strtoll(t.c_str(), nullptr, 10);
  if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  if (int_num) *int_num = static_cast<int>(v);
  return true;
}

// The first word decides, upper-cased and trimmed: " .true. x" gives true, and an empty word sets
// err.
bool eval_logical(std::string_view word, bool& err) {
  std::string w(word.size() + 8, ' ');
  str_upcase(w, word);
  int ix = 0;
  string_trim(w, w, ix);
  const std::string_view first = std::string_view(w).substr(0, static_cast<std::size_t>(ix));
  err = false;
  if (first == ".TRUE." || first == "TRUE" || first == "T") return true;
  if (first == ".FALSE." || first == "FALSE" || first == "F") return false;
  err = true;
  return false;
}

}  // namespace support
