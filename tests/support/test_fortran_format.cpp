#include <gtest/gtest.h>

#include "support/fortran_format.hpp"

using namespace support;

struct edit_case {
  char kind;
  double v;
  int w, d;
  const char* want;
};

TEST(EditDescriptors, NumericFields) {
  const edit_case cases[] = {
      {'E', 1.234, 12, 4, "  0.1234E+01"},
      {'E', 0.99995, 12, 4, "  0.1000E+01"},  // rounding carries into the exponent
      {'E', 0.0, 12, 4, "  0.0000E+00"},
      {'E', -0.001234567, 12, 4, " -0.1235E-02"},
      {'E', 1.0e100, 12, 4, "  0.1000+101"},
      {'E', 1.0e-101, 12, 4, "  0.1000-100"},
      {'E', 1.0e-100, 12, 4, "  0.1000E-99"},
      {'E', -1.5, 10, 4, "-.1500E+01"},  // no room: leading zero dropped
      {'E', -1.5, 9, 4, "*********"},
      {'S', 1.234, 12, 4, "  1.2340E+00"},
      {'S', 0.0, 12, 4, "  0.0000E+00"},
      {'S', -99999.5, 12, 4, " -1.0000E+05"},
      {'S', 1.0e-300, 12, 4, "  1.0000-300"},
      {'F', 3.14159, 8, 3, "   3.142"},
      {'F', -0.5, 6, 2, " -0.50"},
      {'F', 0.5, 3, 2, ".50"},
      {'F', 1234.5, 5, 2, "*****"},
  };
  for (const auto& c : cases) {
    std::string got = c.kind == 'E' ? fmt_e(c.v, c.w, c.d) : c.kind == 'S' ? fmt_es(c.v, c.w, c.d) : fmt_f(c.v, c.w, c.d);
    EXPECT_EQ(got, c.want) << c.kind << " " << c.v;
  }
}

TEST(EditDescriptors, IntegerAndText) {
  EXPECT_EQ(fmt_i(42, 5), "   42");
  EXPECT_EQ(fmt_i(-42, 3), "-42");
  EXPECT_EQ(fmt_i(123456, 4), "****");
  EXPECT_EQ(fmt_i(7, 0), "7");
  EXPECT_EQ(fmt_a("ab", 4), "  ab");
  EXPECT_EQ(fmt_a("abcdef", 4), "abcd");
}
