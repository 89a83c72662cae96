// The number formatter as it was written before it moved to std::to_chars:
// every conversion through snprintf. Kept here only as the reference that the
// tests and the benchmark compare the program's formatter with.
#pragma once
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

// Inlined into its callers, the sizing call snprintf(nullptr, 0, ...) makes
// GCC guess at truncation that cannot happen.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"

namespace fortran_format_reference {

// A row of w asterisks, the fill for a field too narrow for its value; a zero or negative w gives
// an empty string.
inline std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

// A width of zero or less means free width and returns s unchanged; otherwise s is
// right-justified, e.g. right("12", 4) is "  12", and a string too long, right("12345", 4),
// becomes "****".
inline std::string right(const std::string& s, int w) {
  if (w <= 0) return s;
  if (static_cast<int>(s.size()) > w) return stars(w);
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// NaN never carries a sign; infinity is spelled in full only at free width or above 8 columns, so
// w = 3 with -inf gives "-Inf", which does not fit and becomes "***".
inline std::string non_finite(double v, int w) {
  std::string s;
  if (std::isnan(v)) {
    s = "NaN";
  } else {
    s = (w > 8 || w == 0) ? "Infinity" : "Inf";
    if (v < 0) s = "-" + s;
  }
  return right(s, w);
}

// Two passes: the first measures the text, the second writes into a buffer one byte longer for
// snprintf's terminator, which the resize then drops. A negative count gives an empty string. form
// must take an int precision and then a double.
inline std::string printed(const char* form, int prec, double v) {
  const int n = std::snprintf(nullptr, 0, form, prec, v);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0) + 1, '\0');
  std::snprintf(s.data(), s.size(), form, prec, v);
  s.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return s;
}

// nd significant digits of |v| without the point, and e, the C exponent plus one, which is the
// exponent for a 0.ddd mantissa: 1234.5 with nd = 3 prints "1.23e+03", giving "123" and e = 4.
inline void sig_digits(double v, int nd, std::string& digits, int& e) {
  const std::string s = printed("%.*e", nd - 1, std::fabs(v));
  const auto epos = s.find('e');
  digits.clear();
  for (std::size_t i = 0; i < epos; ++i)
    if (s[i] != '.') digits += s[i];
  e = std::atoi(s.c_str() + epos + 1) + 1;
}

// Up to two exponent digits: "E-05" for -5. Beyond 99 the letter gives way to a third digit:
// "+123".
inline std::string exponent_part(int e) {
  char buf[16];
  const int a = std::abs(e);
  if (a <= 99)
    std::snprintf(buf, sizeof buf, "E%c%02d", e < 0 ? '-' : '+', a);
  else
    std::snprintf(buf, sizeof buf, "%c%03d", e < 0 ? '-' : '+', a);
  return buf;
}

inline std::string fmt_i(long long v, int w) { return right(std::to_string(v), w); }

// The sign comes from signbit, so -0.0 keeps its minus. If sign and digits overflow w, the zero
// before the point is dropped: -0.5 with w = 4 and d = 2 gives "-.50".
inline std::string fmt_f(double v, int w, int d) {
  if (!std::isfinite(v)) return non_finite(v, w);
  std::string s = printed("%.*f", d, std::fabs(v));
  const bool neg = std::signbit(v);
  if (w > 0 && s.size() + (neg ? 1 : 0) > static_cast<std::size_t>(w) && s.size() > 1 && s[0] == '0' &&
      s[1] == '.')
    s.erase(0, 1);
  // %.0f prints no point, so 3.0 with d = 0 becomes "3.".
  if (d == 0 && s.find('.') == std::string::npos) s += '.';
  if (neg) s = "-" + s;
  return right(s, w);
}

// 1234.5 with w = 10 and d = 3 gives digits "123" and e = 4, so "0.123E+04", padded to "
// 0.123E+04".
inline std::string fmt_e(double v, int w, int d) {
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
  // Only the leading zero of "0." is dropped to make room.
  if (w > 0 && static_cast<int>(s.size()) + (neg ? 1 : 0) > w) s.erase(0, 1);
  if (neg) s = "-" + s;
  return right(s, w);
}

inline std::string fmt_es(double v, int w, int d) {
  if (!std::isfinite(v)) return non_finite(v, w);
  std::string s;
  if (v == 0.0) {
    s = "0." + std::string(static_cast<std::size_t>(d), '0') + exponent_part(0);
  } else {
    std::string digits;
    int e = 0;
    sig_digits(v, d + 1, digits, e);
    // d + 1 digits, one before the point; e - 1 turns the 0.ddd exponent back into the d.ddd one:
    // 1234.5 with d = 2 gives "1.23E+03".
    s = digits.substr(0, 1) + "." + digits.substr(1) + exponent_part(e - 1);
  }
  if (std::signbit(v)) s = "-" + s;
  return right(s, w);
}

// One list-directed real: double precision (17, 25, 3), single (9, 16, 2).
inline std::string list_real(double v, int digits, int w, int exp_digits) {
  if (!std::isfinite(v)) return non_finite(v, w);
  // tail is the width of "E", a sign and exp_digits digits. Fixed-form values are right-justified
  // in w - tail and followed by tail blanks.
  const int tail = exp_digits + 2;
  if (v == 0.0)
    return right(printed("%.*f", digits - 1, v), w - tail) + std::string(static_cast<std::size_t>(tail), ' ');
  const std::string e = printed("%.*e", digits - 1, v);
  const std::size_t ep = e.find('e');
  const int e10 = std::atoi(e.c_str() + ep + 1);
  // k counts the digits before the point. With digits = 9, 1234.5 gives e10 = 3 and k = 4, printed
  // with 5 decimals as "1234.50000". When k equals digits no decimals are left, so a point is
  // appended.
  const int k = e10 + 1;
  if (k >= 0 && k <= digits) {
    std::string s = printed("%.*f", digits - k, v);
    if (k == digits) s += '.';
    return right(s, w - tail) + std::string(static_cast<std::size_t>(tail), ' ');
  }
  char ex[16];
  // Values outside that range take the %e mantissa with an exponent padded to exp_digits digits.
  std::snprintf(ex, sizeof ex, "E%c%0*d", e10 < 0 ? '-' : '+', exp_digits, std::abs(e10));
  return right(e.substr(0, ep) + ex, w);
}

}  // namespace fortran_format_reference

#pragma GCC diagnostic pop
