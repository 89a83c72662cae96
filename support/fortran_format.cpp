#include "support/fortran_format.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// Decimal digits of |v| rounded to `nd` significant digits, and the exponent
// e such that |v| = 0.d1d2... x 10^e.
void sig_digits(double v, int nd, std::string& digits, int& e) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*e", nd - 1, std::fabs(v));
  std::string s(buf);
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
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", d, std::fabs(v));
  std::string s(buf);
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

}  // namespace support
