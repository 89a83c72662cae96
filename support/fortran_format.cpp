#include "support/fortran_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <algorithm>
#include <type_traits>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>

#include "support/fixed_text.hpp"

namespace support {

namespace {

// Characters of a number being put together: on the stack for the usual
// fields, on the heap for long ones (the F form of 1e308, many decimals).
class char_buf {
 public:
  explicit char_buf(std::size_t n) : p_(n <= sizeof local_ ? local_ : (heap_.reset(new char[n]), heap_.get())) {}
  char* data() { return p_; }

 private:
  char local_[128];
  std::unique_ptr<char[]> heap_;
  char* p_;
};

// A precision as C's printf takes it: a negative one stands for 6.
int printf_precision(int p) { return p < 0 ? 6 : p; }

// v in the "d.ddde+XX" form with `prec` decimals (as "%.*e"), correctly
// rounded, ties to even. Needs prec + 8 characters.
char* sci_chars(char* first, char* last, int prec, double v) {
  return std::to_chars(first, last, v, std::chars_format::scientific, prec).ptr;
}

// v in fixed point with `prec` decimals (as "%.*f"). Needs prec + 312 characters.
char* fixed_chars(char* first, char* last, int prec, double v) {
  return std::to_chars(first, last, v, std::chars_format::fixed, prec).ptr;
}

// The exponent of a text written by sci_chars: the number behind its 'e'.
int exponent_of(const char* first, const char* last, const char** e_pos) {
  const char* e = static_cast<const char*>(std::memchr(first, 'e', static_cast<std::size_t>(last - first)));
  *e_pos = e;
  int x = 0;
  for (const char* p = e + 2; p < last; ++p) x = x * 10 + (*p - '0');
  return e[1] == '-' ? -x : x;
}

// A text of `n` characters that `fill` writes, right-aligned in `w` columns:
// w asterisks when it is longer, the text alone when w <= 0.
template <class F>
std::string placed(int w, std::size_t n, F fill) {
  if (w <= 0) {
    std::string s(n, ' ');
    fill(s.data());
    return s;
  }
  const auto uw = static_cast<std::size_t>(w);
  if (n > uw) return std::string(uw, '*');
  std::string s(uw, ' ');
  fill(s.data() + (uw - n));
  return s;
}

std::string right(std::string_view s, int w) {
  return placed(w, s.size(), [&](char* p) { std::memcpy(p, s.data(), s.size()); });
}

std::string non_finite(double v, int w) {
  if (std::isnan(v)) return right("NaN", w);
  const bool long_form = w > 8 || w == 0;
  if (v < 0) return right(long_form ? "-Infinity" : "-Inf", w);
  return right(long_form ? "Infinity" : "Inf", w);
}

// The exponent as the E and ES forms write it: "E+05" for two digits, "+105"
// (the letter dropped) for three.
char* put_exponent(char* p, int e) {
  const int a = e < 0 ? -e : e;
  if (a <= 99) {
    *p++ = 'E';
    *p++ = e < 0 ? '-' : '+';
  } else {
    *p++ = e < 0 ? '-' : '+';
    *p++ = static_cast<char>('0' + a / 100);
  }
  *p++ = static_cast<char>('0' + a / 10 % 10);
  *p++ = static_cast<char>('0' + a % 10);
  return p;
}

// The first `n` significant digits of a > 0, correctly rounded (ties to
// even), into out[0..n); returns the decimal exponent of the first digit
// (a = d1.d2d3... x 10^result).
//
// Short mantissas of numbers of everyday size take a quick path: a times the
// power of ten that brings n digits before the point, formed with a single
// rounding (the power itself is exact up to 10^22). Rounding is monotonic and
// every half-integer below 2^52 is a double, so the product lies on the same
// side of each half-integer as the exact value, or on it: its nearest integer
// is the rounded mantissa unless it falls on a half-integer (a tie or nearly
// one), and then the exact conversion decides.
int significant_digits(double a, int n, char* out) {
  static constexpr double pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr int max_quick_digits = 15;  // 10^15 < 2^52
  // a x 10^s, rounded once; false when 10^s is not exact.
  const auto scaled = [&](int s, double& x) {
    if (s > 22 || s < -22) return false;
    x = s >= 0 ? a * pow10[s] : a / pow10[-s];
    return true;
  };
  if (n <= max_quick_digits) {
    std::uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const int e2 = static_cast<int>(bits >> 52 & 0x7ff) - 1023;  // 2^e2 <= a < 2^(e2+1) when a is normal
    int e10 = (e2 * 78913) >> 18;  // floor(e2 log10 2): the exponent of a or one less
    const double lo = pow10[n - 1], hi = pow10[n];
    double x = 0;
    bool quick = scaled(n - 1 - e10, x);
    if (quick && x >= hi) quick = scaled(n - 1 - ++e10, x);
    if (quick) {
      const double fl = std::floor(x);
      const double frac = x - fl;
      auto m = static_cast<std::uint64_t>(fl) + (frac > 0.5 ? 1 : 0);
      if (m == static_cast<std::uint64_t>(hi)) {  // rounding carried into the next power
        m /= 10;
        ++e10;
      }
      if (frac != 0.5 && m >= static_cast<std::uint64_t>(lo) && m < static_cast<std::uint64_t>(hi)) {
        for (int i = n - 1; i >= 0; --i, m /= 10) out[i] = static_cast<char>('0' + m % 10);
        return e10;
      }
    }
  }
  // The exact conversion.
  char_buf buf(static_cast<std::size_t>(n) + 16);
  char* end = sci_chars(buf.data(), buf.data() + n + 16, n - 1, a);
  const char* e_pos = nullptr;
  const int e10 = exponent_of(buf.data(), end, &e_pos);
  out[0] = buf.data()[0];
  if (n > 1) std::memcpy(out + 1, buf.data() + 2, static_cast<std::size_t>(n - 1));
  return e10;
}
}  // namespace

std::string fmt_i(long long v, int w) {
  char buf[24];
  const char* end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  return right(std::string_view(buf, static_cast<std::size_t>(end - buf)), w);
}

std::string fmt_f(double v, int w, int d) {
  if (!std::isfinite(v)) return non_finite(v, w);
  const int prec = printf_precision(d);
  const std::size_t cap = static_cast<std::size_t>(prec) + 320;
  char_buf buf(cap);
  const char* s = buf.data();
  std::size_t n = static_cast<std::size_t>(fixed_chars(buf.data(), buf.data() + cap, prec, std::fabs(v)) - s);
  const bool neg = std::signbit(v);
  // A value below one may drop its leading zero to fit the field.
  if (w > 0 && n + (neg ? 1 : 0) > static_cast<std::size_t>(w) && n > 1 && s[0] == '0' && s[1] == '.') ++s, --n;
  const bool point = d == 0;  // no decimals: the point stands alone at the end
  return placed(w, n + (neg ? 1 : 0) + (point ? 1 : 0), [&](char* p) {
    if (neg) *p++ = '-';
    std::memcpy(p, s, n);
    if (point) p[n] = '.';
  });
}

std::string fmt_e(double v, int w, int d) {
  if (!std::isfinite(v)) return non_finite(v, w);
  // Significant digits of |v| rounded to max(d, 1) places, and the exponent
  // e such that |v| = 0.d1d2... x 10^e.
  const int nd = d > 0 ? d : 1;
  char_buf digits(static_cast<std::size_t>(nd));
  std::size_t m = 0;  // mantissa digits shown
  int e = 0;
  if (v != 0.0) {
    e = significant_digits(std::fabs(v), nd, digits.data()) + 1;
    m = d > 0 ? static_cast<std::size_t>(d) : (d == 0 ? 0 : 1);
  } else {
    m = d > 0 ? static_cast<std::size_t>(d) : 0;
    std::memset(digits.data(), '0', m);
  }
  const bool neg = std::signbit(v);
  std::size_t n = 2 + m + 4;
  const bool drop_zero = w > 0 && n + (neg ? 1 : 0) > static_cast<std::size_t>(w);  // no leading "0"
  if (drop_zero) --n;
  return placed(w, n + (neg ? 1 : 0), [&](char* p) {
    if (neg) *p++ = '-';
    if (!drop_zero) *p++ = '0';
    *p++ = '.';
    std::memcpy(p, digits.data(), m);
    put_exponent(p + m, e);
  });
}

std::string fmt_es(double v, int w, int d) {
  if (!std::isfinite(v)) return non_finite(v, w);
  const bool neg = std::signbit(v);
  // One digit before the point and `prec` behind it.
  const int prec = v == 0.0 ? (d > 0 ? d : 0) : printf_precision(d);
  const auto n = static_cast<std::size_t>(prec) + 1;
  char_buf digits(n);
  int e = 0;
  if (v != 0.0)
    e = significant_digits(std::fabs(v), prec + 1, digits.data());
  else
    std::memset(digits.data(), '0', n);
  return placed(w, (neg ? 1 : 0) + n + 1 + 4, [&](char* p) {
    if (neg) *p++ = '-';
    *p++ = digits.data()[0];
    *p++ = '.';
    std::memcpy(p, digits.data() + 1, n - 1);
    put_exponent(p + (n - 1), e);
  });
}

std::string fmt_a(std::string_view s, int w) {
  if (w <= 0) return std::string(s);
  if (static_cast<int>(s.size()) >= w) return std::string(s.substr(0, static_cast<std::size_t>(w)));
  return right(s, w);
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
  char buf[128];
  // The fixed-point form right-aligned in w - tail columns, then blanks.
  const auto fixed_form = [&](int prec, bool point) {
    const char* end = fixed_chars(buf, buf + sizeof buf, prec, v);
    const auto n = static_cast<std::size_t>(end - buf);
    std::string s = placed(w - tail, n + (point ? 1 : 0), [&](char* p) {
      std::memcpy(p, buf, n);
      if (point) p[n] = '.';
    });
    s.append(static_cast<std::size_t>(tail), ' ');
    return s;
  };
  if (v == 0.0) return fixed_form(digits - 1, false);
  const char* end = sci_chars(buf, buf + sizeof buf, digits - 1, v);
  const char* e_pos = nullptr;
  const int e10 = exponent_of(buf, end, &e_pos);
  const int k = e10 + 1;
  if (k >= 0 && k <= digits) return fixed_form(digits - k, k == digits);
  // Mantissa as written, then "E", the sign and at least exp_digits digits.
  const auto mant = static_cast<std::size_t>(e_pos - buf);
  char ex[16];
  char* q = ex;
  *q++ = 'E';
  *q++ = e10 < 0 ? '-' : '+';
  char ed[8];
  const char* ed_end = std::to_chars(ed, ed + sizeof ed, e10 < 0 ? -e10 : e10).ptr;
  for (auto nd = ed_end - ed; nd < exp_digits; ++nd) *q++ = '0';
  q = std::copy(static_cast<const char*>(ed), ed_end, q);
  const auto nex = static_cast<std::size_t>(q - ex);
  return placed(w, mant + nex, [&](char* p) {
    std::memcpy(p, buf, mant);
    std::memcpy(p + mant, ex, nex);
  });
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

}  // namespace support
