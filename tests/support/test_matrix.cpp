#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/matrix.hpp"

using namespace support;

namespace {

struct inversion {
  std::vector<double> inv;
  bool ok = false;
  std::string printed;
};

// Inverts the n x n matrix given by columns, capturing standard output.
inversion invert(int n, const std::vector<double>& m, bool print_err) {
  inversion r;
  r.inv.assign(m.size(), -99.0);
  std::ostringstream out;
  std::streambuf* old = std::cout.rdbuf(out.rdbuf());
  mat_inverse(n, m.data(), r.inv.data(), &r.ok, print_err);
  std::cout.rdbuf(old);
  r.printed = out.str();
  return r;
}

}  // namespace

TEST(MatInverse, IdentityAndAGeneralMatrix) {
  const inversion id = invert(3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, true);
  EXPECT_TRUE(id.ok);
  EXPECT_EQ(id.inv, (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(id.printed, "");

  // Columns (4, 2, 0), (7, 6, 1), (2, 1, 3): the product with the inverse is the identity.
  const std::vector<double> a = {4, 2, 0, 7, 6, 1, 2, 1, 3};
  const inversion r = invert(3, a, true);
  ASSERT_TRUE(r.ok);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += a[static_cast<std::size_t>(i + 3 * k)] * r.inv[static_cast<std::size_t>(k + 3 * j)];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14) << i << "," << j;
    }
  }
  // Not symmetric, so a row/column mix-up would show: det = 4*17 - 7*6 + 2*2 = 30,
  // inverse(1,2) = -(7*3 - 2*1)/30.
  EXPECT_NEAR(r.inv[3], -19.0 / 30.0, 1e-15);
  EXPECT_EQ(r.printed, "");
}

TEST(MatInverse, SingularMatrix) {
  const std::vector<double> zero_row = {1, 0, 4, 2, 0, 5, 3, 0, 6};  // row 2 all zeros
  const inversion loud = invert(3, zero_row, true);
  EXPECT_FALSE(loud.ok);
  EXPECT_NE(loud.printed.find("[ERROR | "), std::string::npos) << loud.printed;
  EXPECT_NE(loud.printed.find("] mat_inverse:\n    SINGULAR MATRIX.\n"), std::string::npos) << loud.printed;

  const inversion quiet = invert(3, zero_row, false);
  EXPECT_FALSE(quiet.ok);
  EXPECT_EQ(quiet.printed, "");

  // Without ok and print_err the failure is silent.
  std::vector<double> inv(9);
  std::ostringstream out;
  std::streambuf* old = std::cout.rdbuf(out.rdbuf());
  mat_inverse(3, zero_row.data(), inv.data());
  std::cout.rdbuf(old);
  EXPECT_EQ(out.str(), "");
}

TEST(MatInverse, NearlySingularWarningAtTheSinglePrecisionThreshold) {
  const inversion near = invert(2, {1, 1, 1, 1 + 1e-15}, true);
  EXPECT_TRUE(near.ok);
  EXPECT_EQ(near.printed.rfind("[WARNING] mat_inverse:\n    NEARLY SINGULAR MATRIX.\n", 0), 0u) << near.printed;
  EXPECT_EQ(invert(2, {1, 1, 1, 1 + 1e-15}, false).printed, "");

  // For diag(1, e) the condition estimate is exactly e. The threshold is 1e-13
  // held in single precision (9.9999998245167e-14), so 1e-13 itself passes.
  struct tc {
    double e;
    bool warns;
  };
  for (const tc& c : {tc{1e-13, false}, tc{9.99999983e-14, false}, tc{9.9999998e-14, true}, tc{5e-14, true}}) {
    const inversion r = invert(2, {1, 0, 0, c.e}, true);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(!r.printed.empty(), c.warns) << c.e << ": " << r.printed;
    EXPECT_DOUBLE_EQ(r.inv[3], 1.0 / c.e);
  }
}
