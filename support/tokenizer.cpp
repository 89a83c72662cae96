/*
 * Splits a typed answer into tokens and types each one. parseme marks token bounds at blanks,
 * control characters, unquoted commas and double quotes, then types each token by its first and
 * last characters or through typify. typify takes the highest character class in the token and
 * converts it with read_integer or read_real, refusing values beyond the type's range.
 */
#include "support/tokenizer.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace support {

namespace {

// Character classes: digits 2, signs 1, point 3, exponent letters 4, others 0.
constexpr std::array<int, 256> make_classes() {
  // typify keeps the highest class present, and 2, 3 and 4 equal tok_integer, tok_real and
  // tok_exponent; a sign with no other class gives a malformed token.
  std::array<int, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = 2;
  t['+'] = 1;
  t['-'] = 1;
  t['.'] = 3;
  t['E'] = 4;
  t['e'] = 4;
  return t;
}
constexpr std::array<int, 256> char_class = make_classes();

// Indexes char_class without a negative subscript for bytes above 127.
unsigned char uc(char c) { return static_cast<unsigned char>(c); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The text without leading and trailing blanks.
std::string_view strip_blanks(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

// [sign] digits
bool read_integer(std::string_view text, int& out) {
  const std::string_view s = strip_blanks(text);
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i == s.size()) return false;
  for (std::size_t k = i; k < s.size(); ++k) {
    if (!is_digit(s[k])) return false;
  }
  const std::string t(s);
  errno = 0;
  const long long v = std::strtoll(t.c_str(), nullptr, 10);
  if (errno == ERANGE || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  out = static_cast<int>(v);
  return true;
}

// [sign] digits [. digits] with at least one digit, then, when `with_exponent`,
// an exponent letter, [sign] and at least one digit.
bool read_real(std::string_view text, bool with_exponent, float& out) {
  // With with_exponent the exponent is required; without it nothing may follow the mantissa, so
  // "1.2.3" fails. Only E or e is an exponent letter here.
  const std::string_view s = strip_blanks(text);
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  bool digit = false, point = false;
  for (; i < s.size(); ++i) {
    if (is_digit(s[i])) {
      digit = true;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digit) return false;
  if (with_exponent) {
    if (i == s.size() || (s[i] != 'E' && s[i] != 'e')) return false;
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i) {
      if (!is_digit(s[i])) return false;
    }
  } else if (i != s.size()) {
    return false;
  }
  const std::string t(s);
  const float v = std::strtof(t.c_str(), nullptr);
  // Overflow, as in "1e39", gives infinity and is refused.
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace

void typify(std::string_view temp, int& typ, int& int_val, float& val) {
  std::string work(temp);
  int_val = 0;
  val = 0.0f;
  typ = tok_string;

  // Control characters read as blanks; once something visible has been
  // seen, the first later control character ends the text.
  bool seen = false;
  for (std::size_t k = 0; k < work.size(); ++k) {
    if (uc(work[k]) < 32) {
      if (seen) {
        work.resize(k);
        break;
      }
      work[k] = ' ';
    } else if (work[k] != ' ') {
      seen = true;
    }
  }

  // A leading "+" is dropped (looked for in the first ten positions).
  for (std::size_t k = 0; k < std::min<std::size_t>(10, work.size()); ++k) {
    if (work[k] == '+') {
      work[k] = ' ';
      break;
    }
    if (work[k] != ' ') break;
  }

  std::size_t fir_e = 0;
  int cls = 0;
  // The scan stops at '!' or at a class-0 character above ';', such as a letter other than E or e;
  // lower ones, such as blanks and commas, are skipped. So "12abc" is read as an integer and fails
  // as malformed. fir_e keeps the last exponent letter seen.
  for (std::size_t k = 0; k < work.size(); ++k) {
    const char c = work[k];
    if (c == '!') break;
    const int kc = char_class[uc(c)];
    if (kc == 0) {
      if (uc(c) > ';') break;
      continue;
    }
    cls = std::max(cls, kc);
    if (kc == 4) fir_e = k;
  }

  bool ok = true;
  switch (cls) {
    case 0:
      return;
    case 1:
      ok = false;
      break;
    case 2:
      ok = read_integer(work, int_val);
      if (ok) val = static_cast<float>(int_val);
      break;
    case 3:
      ok = read_real(work, false, val);
      break;
    case 4: {
      // "1E5" becomes "1.0E5" before reading.
      if (work.find('.') == std::string::npos) work.insert(fir_e, ".0");
      ok = read_real(work, true, val);
      if (ok) {
        // int_val is the value rounded, so 2.5E0 gives 3; a value outside int range, such as 1E10,
        // is malformed.
        const double r = std::round(static_cast<double>(val));  // halves away from zero
        if (r < std::numeric_limits<int>::min() || r > std::numeric_limits<int>::max()) {
          ok = false;
        } else {
          int_val = static_cast<int>(r);
        }
      }
      break;
    }
  }
  typ = ok ? cls : tok_malformed;
}

void parseme(std::string_view str, int& nt, std::vector<int>& begs, std::vector<int>& ends,
             std::vector<int>& typs, std::vector<int>& ints, std::vector<float>& vals, int& err) {
  // Only trailing spaces are dropped; positions are 1-based throughout.
  std::size_t n = str.size();
  while (n > 0 && str[n - 1] == ' ') --n;
  nt = 0;
  err = 0;
  std::vector<bool> surely_str;
  bool in_token = false, in_quote = false;

  // The vectors only grow, so elements past nt may hold older tokens; ends starts at beg - 1 for
  // an empty quoted token.
  auto new_token = [&](int beg) {
    ++nt;
    const auto need = static_cast<std::size_t>(nt);
    if (begs.size() < need) begs.resize(need, 0);
    if (ends.size() < need) ends.resize(need, 0);
    if (typs.size() < need) typs.resize(need, 0);
    if (ints.size() < need) ints.resize(need, 0);
    if (vals.size() < need) vals.resize(need, 0.0f);
    surely_str.resize(need, false);
    begs[need - 1] = beg;
    ends[need - 1] = beg - 1;
    typs[need - 1] = tok_string;
  };

  for (std::size_t j0 = 0; j0 < n; ++j0) {
    const int j = static_cast<int>(j0) + 1;
    const char c = str[j0];
    bool blank = (c == ' ') || (uc(c) < 32) || (c == ',' && !in_quote);
    // A closing quote ends the token even with no separator after it, so "ab"cd gives tokens ab
    // and cd; a quote inside a plain token also starts a new one.
    if (c == '"' && in_quote) {
      ends[static_cast<std::size_t>(nt - 1)] = j - 1;
      in_quote = false;
      in_token = false;
      continue;
    }
    if (c == '"') {
      new_token(j + 1);
      in_quote = true;
      in_token = false;
      surely_str[static_cast<std::size_t>(nt - 1)] = true;
    }
    // Inside quotes blanks and commas are text; an unclosed quote runs to the end.
    if (in_quote) {
      // The opening quote itself is not part of the token's text.
      if (c != '"') ends[static_cast<std::size_t>(nt - 1)] = j;
      continue;
    }
    if (blank) {
      in_token = false;
    } else {
      if (!in_token) {
        new_token(j);
        in_token = true;
      }
      ends[static_cast<std::size_t>(nt - 1)] = j;
    }
  }

  auto char_at = [&](int pos) -> char {
    return (pos >= 1 && static_cast<std::size_t>(pos) <= str.size()) ? str[static_cast<std::size_t>(pos - 1)] : ' ';
  };

  for (int j = 1; j <= nt; ++j) {
    const auto k = static_cast<std::size_t>(j - 1);
    const char c1 = char_at(begs[k]);
    const char c2 = char_at(ends[k]);
    // Tokens from the first one starting with '!' on are dropped, but nt stays at least 1, so a
    // leading comment remains as one string token.
    if (c1 == '!') {
      nt = std::max(j - 1, 1);
      typs[k] = tok_string;
      break;
    }
    // Tokens like <name>, or whose first character lies above '9', skip typify as strings unless
    // both first and last characters are E or e.
    if (c1 == '<' || c2 == '>') {
      typs[k] = tok_string;
      continue;
    }
    if (uc(c1) > uc('9') && !((c1 == 'E' || c1 == 'e') && (c2 == 'E' || c2 == 'e'))) {
      typs[k] = tok_string;
      continue;
    }
    // Quoted tokens are always strings, so a quoted 12 stays text.
    if (surely_str[k]) {
      typs[k] = tok_string;
    } else {
      const std::string_view text =
          ends[k] >= begs[k] ? str.substr(static_cast<std::size_t>(begs[k] - 1),
                                          static_cast<std::size_t>(ends[k] - begs[k] + 1))
                             : std::string_view();
      typify(text, typs[k], ints[k], vals[k]);
    }
    if (typs[k] < 0) err = j;
  }
}

}  // namespace support
