#include "support/fortran_format.hpp"
#include "support/prompts.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <algorithm>
#include <type_traits>
#include <cerrno>
#include <climits>
#include <iostream>
#include <string>

#include "support/fixed_text.hpp"

namespace support {

namespace {

std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

std::string right(const std::string& s, int w) {
  if (w <= 0) return s;
  if (static_cast<int>(s.size()) > w) return stars(w);
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

std::string non_finite(double v, int w) {
  std::string s;
  if (std::isnan(v)) {
    s = "NaN";
  } else {
    s = (w > 8 || w == 0) ? "Infinity" : "Inf";
    if (v < 0) s = "-" + s;
  }
  return right(s, w);
}

// snprintf into a text of the length the conversion needs (a value of 1e308
// in F form or many decimals need hundreds of characters).
std::string printed(const char* form, int prec, double v) {
  const int n = std::snprintf(nullptr, 0, form, prec, v);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0) + 1, '\0');
  std::snprintf(s.data(), s.size(), form, prec, v);
  s.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return s;
}

// Decimal digits of |v| rounded to `nd` significant digits, and the exponent
// e such that |v| = 0.d1d2... x 10^e.
void sig_digits(double v, int nd, std::string& digits, int& e) {
  const std::string s = printed("%.*e", nd - 1, std::fabs(v));
  const auto epos = s.find('e');
  digits.clear();
  for (std::size_t i = 0; i < epos; ++i)
    if (s[i] != '.') digits += s[i];
  e = std::atoi(s.c_str() + epos + 1) + 1;
}

std::string exponent_part(int e) {
  char buf[16];
  const int a = std::abs(e);
  if (a <= 99)
    std::snprintf(buf, sizeof buf, "E%c%02d", e < 0 ? '-' : '+', a);
  else
    std::snprintf(buf, sizeof buf, "%c%03d", e < 0 ? '-' : '+', a);
  return buf;
}

}  // namespace

std::string fmt_i(long long v, int w) { return right(std::to_string(v), w); }

std::string fmt_f(double v, int w, int d) {
  if (!std::isfinite(v)) return non_finite(v, w);
  std::string s = printed("%.*f", d, std::fabs(v));
  const bool neg = std::signbit(v);
  // A value below one may drop its leading zero to fit the field.
  if (w > 0 && s.size() + (neg ? 1 : 0) > static_cast<std::size_t>(w) && s.size() > 1 && s[0] == '0' &&
      s[1] == '.')
    s.erase(0, 1);
  if (d == 0 && s.find('.') == std::string::npos) s += '.';
  if (neg) s = "-" + s;
  return right(s, w);
}

std::string fmt_e(double v, int w, int d) {
  if (!std::isfinite(v)) return non_finite(v, w);
  std::string mant;
  int e = 0;
  if (v == 0.0) {
    mant = "0." + std::string(static_cast<std::size_t>(d), '0');
    e = 0;
  } else {
    std::string digits;
    sig_digits(v, d > 0 ? d : 1, digits, e);
    mant = "0." + digits.substr(0, static_cast<std::size_t>(d));
  }
  std::string s = mant + exponent_part(e);
  const bool neg = std::signbit(v);
  if (w > 0 && static_cast<int>(s.size()) + (neg ? 1 : 0) > w) s.erase(0, 1);  // drop leading "0"
  if (neg) s = "-" + s;
  return right(s, w);
}

std::string fmt_es(double v, int w, int d) {
  if (!std::isfinite(v)) return non_finite(v, w);
  std::string s;
  if (v == 0.0) {
    s = "0." + std::string(static_cast<std::size_t>(d), '0') + exponent_part(0);
  } else {
    std::string digits;
    int e = 0;
    sig_digits(v, d + 1, digits, e);
    s = digits.substr(0, 1) + "." + digits.substr(1) + exponent_part(e - 1);
  }
  if (std::signbit(v)) s = "-" + s;
  return right(s, w);
}

std::string fmt_a(std::string_view s, int w) {
  if (w <= 0) return std::string(s);
  if (static_cast<int>(s.size()) >= w) return std::string(s.substr(0, static_cast<std::size_t>(w)));
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + std::string(s);
}

// ---------------------------------------------------------------------------
// Free-format output

namespace {
constexpr std::size_t record_width = 80;

// A real in the list-directed form: `digits` significant digits in `w`
// columns, the fixed-point form for magnitudes 0.1 up to 10^digits (with
// blanks where the exponent would stand), else the exponent form with
// `exp_digits` exponent digits. Double precision: 17, 25, 3; single: 9, 16, 2.
std::string list_real(double v, int digits, int w, int exp_digits) {
  if (!std::isfinite(v)) return non_finite(v, w);
  const int tail = exp_digits + 2;
  if (v == 0.0) return right(printed("%.*f", digits - 1, v), w - tail) + std::string(static_cast<std::size_t>(tail), ' ');
  const std::string e = printed("%.*e", digits - 1, v);
  const std::size_t ep = e.find('e');
  const int e10 = std::atoi(e.c_str() + ep + 1);
  const int k = e10 + 1;
  if (k >= 0 && k <= digits) {
    std::string s = printed("%.*f", digits - k, v);
    if (k == digits) s += '.';
    return right(s, w - tail) + std::string(static_cast<std::size_t>(tail), ' ');
  }
  char ex[16];
  std::snprintf(ex, sizeof ex, "E%c%0*d", e10 < 0 ? '-' : '+', exp_digits, std::abs(e10));
  return right(e.substr(0, ep) + ex, w);
}
}  // namespace

void list_writer::put(const std::string& item, bool is_text) {
  const bool first = line_.empty();
  if (first) line_.assign(1, ' ');
  const bool sep = !first && !(is_text && last_was_text_);
  if (!first && line_.size() + (sep ? 1 : 0) + item.size() > record_width) {
    // The item goes to a new line, whose leading blank separates it. An item
    // longer than a whole line is not split (file names stay whole).
    done_ += line_;
    done_ += '\n';
    line_.assign(1, ' ');
  } else if (sep) {
    line_ += ' ';
  }
  line_ += item;
  last_was_text_ = is_text;
}

list_writer& list_writer::operator<<(std::string_view text) {
  put(std::string(text), true);
  return *this;
}

list_writer& list_writer::operator<<(long long v) {
  std::string s = std::to_string(v);
  if (s.size() < 11) s = right(s, 11);
  put(s, false);
  return *this;
}

list_writer& list_writer::operator<<(double v) {
  put(list_real(v, 17, 25, 3), false);
  return *this;
}

list_writer& list_writer::operator<<(float v) {
  put(list_real(v, 9, 16, 2), false);
  return *this;
}

list_writer& list_writer::operator<<(bool v) {
  put(v ? "T" : "F", false);
  return *this;
}

std::string list_writer::str() const {
  if (line_.empty()) return done_.empty() ? std::string("\n") : done_;
  return done_ + line_ + "\n";
}

// ---------------------------------------------------------------------------
// Free-format input

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_sep(char c) { return is_blank(c) || c == ',' || c == '/'; }

struct list_item {
  enum kind_t { value, null, slash, eof } kind = eof;
  std::string text;
  bool quoted = false;
  long long repeat = 1;
};

list_item item_of(list_item::kind_t k) {
  list_item it;
  it.kind = k;
  return it;
}

class list_reader {
 public:
  explicit list_reader(const std::function<bool(std::string&)>& next) : next_(next) {}

  list_item next_item() {
    for (;;) {
      if (!have_line_ && !fetch()) return list_item{};
      while (pos_ < line_.size() && is_blank(line_[pos_])) ++pos_;
      if (pos_ >= line_.size()) {
        have_line_ = false;  // the end of a record separates values like a blank
        continue;
      }
      const char c = line_[pos_];
      if (c == ',') {
        ++pos_;
        if (after_value_) {
          after_value_ = false;
          continue;
        }
        return item_of(list_item::null);
      }
      if (c == '/') return item_of(list_item::slash);
      return value();
    }
  }

 private:
  const std::function<bool(std::string&)>& next_;
  std::string line_;
  std::size_t pos_ = 0;
  bool have_line_ = false;
  bool after_value_ = false;

  bool fetch() {
    if (!next_(line_)) return false;
    pos_ = 0;
    have_line_ = true;
    return true;
  }

  list_item value() {
    list_item it = item_of(list_item::value);
    after_value_ = true;
    // "r*v" repeats v r times, "r*" gives r null values.
    std::size_t p = pos_;
    while (p < line_.size() && line_[p] >= '0' && line_[p] <= '9') ++p;
    if (p > pos_ && p < line_.size() && line_[p] == '*') {
      const std::string digits = line_.substr(pos_, p - pos_);
      it.repeat = digits.size() > 9 ? 1000000000LL : std::stoll(digits);
      pos_ = p + 1;
      if (pos_ >= line_.size() || is_sep(line_[pos_])) {
        it.kind = list_item::null;
        return it;
      }
    }
    const char q = line_[pos_];
    if (q == '\'' || q == '"') {
      it.quoted = true;
      ++pos_;
      for (;;) {
        if (pos_ >= line_.size()) {
          // A quoted text goes on in the next record.
          if (!fetch()) break;
          continue;
        }
        const char c = line_[pos_++];
        if (c == q) {
          if (pos_ < line_.size() && line_[pos_] == q) {
            it.text += q;
            ++pos_;
            continue;
          }
          break;
        }
        it.text += c;
      }
      return it;
    }
    const std::size_t start = pos_;
    while (pos_ < line_.size() && !is_sep(line_[pos_])) ++pos_;
    it.text = line_.substr(start, pos_ - start);
    return it;
  }
};

bool parse_integer(const std::string& t, long long lo, long long hi, long long& out) {
  std::size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  if (i >= t.size()) return false;
  unsigned long long v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + static_cast<unsigned>(t[i] - '0');
    if (v > static_cast<unsigned long long>(LLONG_MAX)) return false;
  }
  const long long sv = neg ? -static_cast<long long>(v) : static_cast<long long>(v);
  if (sv < lo || sv > hi) return false;
  out = sv;
  return true;
}

bool parse_real(const std::string& t, double& out) {
  std::string lower;
  for (char c : t) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view body(lower);
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  if (body == "inf" || body == "infinity" || body == "nan") {
    out = std::strtod(lower.c_str(), nullptr);
    return true;
  }
  // [sign] digits [. digits] [(e|d|q) [sign] digits | sign digits]
  std::string c;
  std::size_t i = 0;
  if (i < lower.size() && (lower[i] == '+' || lower[i] == '-')) c += lower[i++];
  int nd = 0;
  while (i < lower.size() && std::isdigit(static_cast<unsigned char>(lower[i]))) c += lower[i++], ++nd;
  if (i < lower.size() && lower[i] == '.') {
    c += lower[i++];
    while (i < lower.size() && std::isdigit(static_cast<unsigned char>(lower[i]))) c += lower[i++], ++nd;
  }
  if (nd == 0) return false;
  if (i < lower.size()) {
    if (lower[i] == 'e' || lower[i] == 'd' || lower[i] == 'q') ++i;
    c += 'e';
    if (i < lower.size() && (lower[i] == '+' || lower[i] == '-')) c += lower[i++];
    int ne = 0;
    while (i < lower.size() && std::isdigit(static_cast<unsigned char>(lower[i]))) c += lower[i++], ++ne;
    if (ne == 0 || i != lower.size()) return false;
  }
  out = std::strtod(c.c_str(), nullptr);
  return true;
}

bool parse_logical(const std::string& t, bool& out) {
  std::size_t i = 0;
  if (i < t.size() && t[i] == '.') ++i;
  if (i >= t.size()) return false;
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(t[i])));
  if (c != 'T' && c != 'F') return false;
  out = c == 'T';
  return true;
}

bool assign(const list_target& target, const list_item& it) {
  return std::visit(
      [&](auto* p) -> bool {
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_same_v<T, std::string>) {
          fassign(*p, it.text);
          return true;
        } else {
          if (it.quoted) return false;
          if constexpr (std::is_same_v<T, bool>) {
            return parse_logical(it.text, *p);
          } else if constexpr (std::is_same_v<T, int>) {
            long long v = 0;
            if (!parse_integer(it.text, INT_MIN, INT_MAX, v)) return false;
            *p = static_cast<int>(v);
            return true;
          } else if constexpr (std::is_same_v<T, long long>) {
            return parse_integer(it.text, LLONG_MIN, LLONG_MAX, *p);
          } else {
            double v = 0;
            if (!parse_real(it.text, v)) return false;
            *p = static_cast<T>(v);
            return true;
          }
        }
      },
      target);
}

}  // namespace

list_status list_read_lines_v(const std::function<bool(std::string&)>& next_line,
                              std::span<const list_target> targets) {
  list_reader r(next_line);
  list_item cur;
  long long left = 0;  // repeats of `cur` still to hand out
  for (const list_target& t : targets) {
    if (left == 0) {
      cur = r.next_item();
      if (cur.kind == list_item::eof) return list_status::end_of_file;
      if (cur.kind == list_item::slash) return list_status::ok;
      left = cur.repeat;
      if (left <= 0) return list_status::bad_value;
    }
    if (cur.kind == list_item::value && !assign(t, cur)) return list_status::bad_value;
    --left;
  }
  return list_status::ok;
}

list_status list_read_line_v(std::string_view line, std::span<const list_target> targets) {
  bool given = false;
  return list_read_lines_v(
      [&](std::string& l) {
        if (given) return false;
        given = true;
        l.assign(line);
        return true;
      },
      targets);
}

list_status list_read_v(std::istream& is, std::span<const list_target> targets) {
  return list_read_lines_v(
      [&](std::string& l) { return read_answer_line(is, l); },
      targets);
}

void fatal_input_error(std::string_view what, std::string_view file) {
  std::cout.flush();
  std::fflush(nullptr);
  std::string msg = "Fatal input error: " + std::string(what) + ", ";
  msg += file.empty() ? std::string("standard input") : "file " + std::string(file);
  std::cerr << msg << std::endl;
  std::_Exit(2);
}

}  // namespace support
