// The formatter against the snprintf formatter it replaced, character for
// character, on values chosen to catch rounding faults: exact ties (rounded
// to even), powers of ten and their neighbours (where rounding carries into
// the exponent), the largest and smallest exponents, subnormals, signed
// zeros, NaN and infinities, and random bit patterns over all exponents.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/fortran_format.hpp"
#include "tests/support/fortran_format_reference.hpp"

namespace ref = fortran_format_reference;

namespace {

double from_bits(std::uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

std::string listed(double v) {
  support::list_writer w;
  w << v;
  return w.str();
}
std::string listed(float v) {
  support::list_writer w;
  w << v;
  return w.str();
}

// Counts the mismatches and reports the first few, so that one fault does not
// flood the log.
struct comparer {
  int failures = 0;
  long long compared = 0;
  void operator()(const std::string& got, const std::string& want, char kind, double v, int w, int d) {
    ++compared;
    if (got == want) return;
    if (++failures <= 20)
      ADD_FAILURE() << kind << w << "." << d << " of " << std::hexfloat << v << std::defaultfloat << " ("
                    << v << "): got \"" << got << "\", want \"" << want << "\"";
  }
  void all_forms(double v, int w, int d) {
    (*this)(support::fmt_e(v, w, d), ref::fmt_e(v, w, d), 'E', v, w, d);
    (*this)(support::fmt_es(v, w, d), ref::fmt_es(v, w, d), 'S', v, w, d);
    (*this)(support::fmt_f(v, w, d), ref::fmt_f(v, w, d), 'F', v, w, d);
  }
  // The exponent fields the tables and traces use, and free-format output.
  void exponent_forms(double v) {
    for (auto [w, d] : {std::pair{12, 4}, {14, 6}, {14, 5}, {12, 3}, {25, 16}}) {
      (*this)(support::fmt_e(v, w, d), ref::fmt_e(v, w, d), 'E', v, w, d);
      (*this)(support::fmt_es(v, w, d), ref::fmt_es(v, w, d), 'S', v, w, d);
    }
    (*this)(listed(v), " " + ref::list_real(v, 17, 25, 3) + "\n", 'L', v, 25, 17);
    const auto f = static_cast<float>(v);
    (*this)(listed(f), " " + ref::list_real(f, 9, 16, 2) + "\n", 'l', f, 16, 9);
  }
  // The same and fixed point.
  void table_forms(double v) {
    exponent_forms(v);
    for (auto [w, d] : {std::pair{12, 4}, {25, 16}}) (*this)(support::fmt_f(v, w, d), ref::fmt_f(v, w, d), 'F', v, w, d);
  }
};

// Values on the edges: zeros, extremes of the range, subnormals, non-finite.
std::vector<double> edge_values() {
  using lim = std::numeric_limits<double>;
  using flim = std::numeric_limits<float>;
  std::vector<double> v = {0.0,
                           lim::max(),
                           lim::min(),
                           lim::denorm_min(),
                           std::nextafter(lim::min(), 0.0),
                           2.2250738585072009e-308,
                           4.9406564584124654e-324 * 3,
                           flim::max(),
                           flim::min(),
                           flim::denorm_min(),
                           std::nextafter(flim::max(), lim::max()),
                           lim::infinity(),
                           lim::quiet_NaN(),
                           0.5, 1.5, 2.5, 0.125, 0.375, 9.5, 99.5, 999.5, 0.95, 0.995, 9.9995, 99999.5,
                           0.1, 0.2, 0.3, 1.0 / 3.0, 2.0 / 3.0, 1.0e15, 1.0e16, 1.0e17, 123456789.0,
                           static_cast<double>(1LL << 53), static_cast<double>((1LL << 53) - 1)};
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n; ++i) v.push_back(-v[i]);
  return v;
}

// Powers of ten from the smallest to the largest exponent, their neighbours,
// and the values just below the point where rounding to d digits carries
// into the next power (9.9995e-5 and the like).
std::vector<double> decade_values() {
  std::vector<double> v;
  for (int k = -324; k <= 308; ++k) {
    const double p = std::strtod(("1e" + std::to_string(k)).c_str(), nullptr);
    for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL)}) v.push_back(x);
    if (k % 7 == 0) {
      for (int d = 1; d <= 8; ++d) {
        const double below = p * (1.0 - 5.0 * std::pow(10.0, -d - 1));
        v.push_back(below);
        v.push_back(std::nextafter(below, 0.0));
        v.push_back(std::nextafter(below, HUGE_VAL));
      }
    }
  }
  return v;
}

}  // namespace

TEST(FormatterMatchesSnprintf, EdgeValuesInEveryWidthAndDecimals) {
  comparer cmp;
  for (double v : edge_values()) {
    cmp.table_forms(v);
    for (int w = 0; w <= 30; ++w)
      for (int d = 0; d <= 20; ++d) cmp.all_forms(v, w, d);
  }
  // Many decimals and fields of hundreds of characters (the F form of 1e308).
  for (double v : {1.0e308, -1.7976931348623157e308, 1.0e-320, 0.1, -2.5, 0.0})
    for (auto [w, d] : {std::pair{0, 40}, {0, 120}, {400, 4}, {0, 330}, {60, 50}, {0, 800}}) cmp.all_forms(v, w, d);
  EXPECT_EQ(cmp.failures, 0) << "of " << cmp.compared;
}

TEST(FormatterMatchesSnprintf, PowersOfTenAndRoundingCarries) {
  comparer cmp;
  // The long F forms of large and small powers for a sample of exponents.
  for (double v : decade_values()) {
    const bool fixed = std::fabs(std::log10(v)) < 25 || static_cast<int>(std::log10(v)) % 9 == 0;
    for (double s : {v, -v}) fixed ? cmp.table_forms(s) : cmp.exponent_forms(s);
    for (int d : {0, 1, 2, 5, 9}) {
      cmp(support::fmt_e(v, 0, d), ref::fmt_e(v, 0, d), 'E', v, 0, d);
      cmp(support::fmt_es(v, 0, d), ref::fmt_es(v, 0, d), 'S', v, 0, d);
      if (fixed) cmp(support::fmt_f(v, 0, d), ref::fmt_f(v, 0, d), 'F', v, 0, d);
    }
  }
  EXPECT_EQ(cmp.failures, 0) << "of " << cmp.compared;
}

// Exact ties: an odd multiple of 2^-j ends its decimal expansion in a 5, so
// rounding one digit earlier is a tie (to even); an odd multiple of 2^-(d+1)
// is a tie for d decimals in F form.
TEST(FormatterMatchesSnprintf, ExactTiesRoundToEven) {
  std::mt19937_64 rng(20240514);
  comparer cmp;
  int ties = 0;
  for (int i = 0; i < 5000; ++i) {
    const int j = static_cast<int>(rng() % 24);
    const std::uint64_t odd = (rng() >> (11 + rng() % 40)) | 1;
    const double v = std::ldexp(static_cast<double>(odd), -j) * ((i & 1) ? -1.0 : 1.0);
    // Significant digits of the exact expansion, leading zeros left out.
    const std::string exact = ref::printed("%.*e", 60, std::fabs(v));
    const std::size_t last = exact.find_last_not_of('0', exact.find('e') - 1);
    const int sig = static_cast<int>(last);  // digits before `last`, the point not counted, plus one
    if (exact[last] == '5' && sig >= 2) {
      ++ties;
      cmp(support::fmt_e(v, 0, sig - 1), ref::fmt_e(v, 0, sig - 1), 'E', v, 0, sig - 1);
      cmp(support::fmt_es(v, 0, sig - 2), ref::fmt_es(v, 0, sig - 2), 'S', v, 0, sig - 2);
      cmp(support::fmt_e(v, 12, sig - 1), ref::fmt_e(v, 12, sig - 1), 'E', v, 12, sig - 1);
    }
    if (j >= 1) cmp(support::fmt_f(v, 0, j - 1), ref::fmt_f(v, 0, j - 1), 'F', v, 0, j - 1);
    cmp.table_forms(v);
  }
  EXPECT_GT(ties, 2500);
  EXPECT_EQ(cmp.failures, 0) << "of " << cmp.compared;
}

// Decimal midpoints of short mantissas and their neighbours one and two
// units in the last place away, in the range of everyday exponents: whether
// such a value rounds up or down is decided beyond the 16th digit.
TEST(FormatterMatchesSnprintf, NearTiesOfShortMantissas) {
  std::mt19937_64 rng(5);
  comparer cmp;
  for (int n = 1; n <= 16; ++n) {
    const auto top = static_cast<std::uint64_t>(std::pow(10.0, n));
    for (int i = 0; i < 40; ++i) {
      // n digits (all nines once: the rounding carries), then a 5.
      const std::uint64_t digits = i == 0 ? top - 1 : top / 10 + rng() % (top - top / 10);
      const int e = static_cast<int>(rng() % 61) - 30;
      const double mid = std::strtod((std::to_string(digits) + "5e" + std::to_string(e - n)).c_str(), nullptr);
      double below = mid, above = mid;
      for (int k = 0; k < 2; ++k) {
        below = std::nextafter(below, 0.0);
        above = std::nextafter(above, HUGE_VAL);
      }
      for (double v : {mid, std::nextafter(mid, 0.0), std::nextafter(mid, HUGE_VAL), below, above}) {
        cmp(support::fmt_e(v, 0, n), ref::fmt_e(v, 0, n), 'E', v, 0, n);
        cmp(support::fmt_es(-v, 0, n - 1), ref::fmt_es(-v, 0, n - 1), 'S', -v, 0, n - 1);
      }
    }
  }
  EXPECT_EQ(cmp.failures, 0) << "of " << cmp.compared;
}

TEST(FormatterMatchesSnprintf, RandomBitPatterns) {
  std::mt19937_64 rng(7);
  comparer cmp;
  for (int i = 0; i < 6000; ++i) {
    const double v = from_bits(rng());
    cmp.exponent_forms(v);
    const int w = static_cast<int>(rng() % 32), d = static_cast<int>(rng() % 22);
    cmp.all_forms(v, w, d);
    // Magnitudes of everyday numbers, where the F form is short.
    const double u = std::ldexp(static_cast<double>(rng() >> 11), -53) * std::pow(10.0, static_cast<int>(rng() % 16) - 8);
    cmp.table_forms(i & 1 ? -u : u);
    cmp.all_forms(u, w, d);
  }
  EXPECT_EQ(cmp.failures, 0) << "of " << cmp.compared;
}

TEST(FormatterMatchesSnprintf, Integers) {
  std::mt19937_64 rng(11);
  comparer cmp;
  std::vector<long long> vals = {0, 1, -1, 9, 10, -10, 99999, -99999, LLONG_MAX, LLONG_MIN, INT_MAX, INT_MIN};
  for (int i = 0; i < 2000; ++i) vals.push_back(static_cast<long long>(rng()) >> (rng() % 63));
  for (long long v : vals)
    for (int w = 0; w <= 22; ++w) {
      cmp(support::fmt_i(v, w), ref::fmt_i(v, w), 'I', static_cast<double>(v), w, 0);
    }
  EXPECT_EQ(cmp.failures, 0) << "of " << cmp.compared;
}
