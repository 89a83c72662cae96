/*
 * Checks the numeric kit: the assert_eq forms that return a common size or end the program with a
 * tagged message, swap over row and column views and plain vectors, outer products, scaling a
 * diagonal, and covsrt spreading a packed covariance block. Matrices are indexed from 1 as m(row,
 * col). Calls that end the process run in a child via run_child or in a death test, so their
 * output and exit status can be checked.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/numkit.hpp"
#include "tests/support/run_child.hpp"

using namespace support;

TEST(NumKit, AssertEqReturnsTheCommonSize) {
  // Each form returns the shared value, whether given two values, three, or a list.
  EXPECT_EQ(assert_eq(3, 3, "two"), 3);
  EXPECT_EQ(assert_eq(5, 5, 5, "three"), 5);
  EXPECT_EQ(assert_eq({7, 7, 7, 7, 7, 7}, "list"), 7);
}

TEST(NumKit, AssertEqStopsWithTheTagAndTheForm) {
  struct fail_case {
    void (*call)();
    const char* want;
  };
  // The last line of each message names the form that stopped: assert_eq2, assert_eq3 or
  // assert_eqn for the list.
  const fail_case cases[] = {
      {[] { assert_eq(1, 2, "tagA"); },
       " nrerror: an assert_eq failed with this tag:tagA\n program terminated by assert_eq2\n"},
      {[] { assert_eq(4, 4, 5, "gaussj"); },
       " nrerror: an assert_eq failed with this tag:gaussj\n program terminated by assert_eq3\n"},
      {[] { assert_eq({8, 8, 8, 7, 8, 8}, "mrqmin: ma"); },
       " nrerror: an assert_eq failed with this tag:mrqmin: ma\n program terminated by assert_eqn\n"},
  };
  // The message is on standard output: run each failure in a child and
  // read what it wrote.
  for (const auto& c : cases) {
    const auto r = test_support::run_child(c.call);
    EXPECT_GT(r.exit_code, 0);  // ended by exit with a non-zero status
    EXPECT_EQ(r.out, c.want);
  }
}

TEST(NumKit, SwapExchangesStridedVectorsAndLeavesSelfAlone) {
  dmatrix m(2, 3);  // rows (1 2 3), (4 5 6)
  for (int c = 1; c <= 3; ++c) {
    m(1, c) = c;
    m(2, c) = c + 3;
  }
  // Rows 1 and 2 have the same length, so the swap exchanges them element by element: row 1
  // becomes (4 5 6).
  swap(m.view().row(1), m.view().row(2));
  EXPECT_EQ(m(1, 1), 4);
  EXPECT_EQ(m(1, 3), 6);
  EXPECT_EQ(m(2, 2), 2);
  // Swapping a column with itself leaves it as it was.
  swap(m.view().col(1), m.view().col(1));
  EXPECT_EQ(m(1, 1), 4);
  EXPECT_EQ(m(2, 1), 1);
  std::vector<double> a{1, 2}, b{3, 4};
  swap(a, b);
  EXPECT_EQ(a, (std::vector<double>{3, 4}));
  EXPECT_EQ(b, (std::vector<double>{1, 2}));
  // A row of 3 and a column of 2 differ in length, so the swap ends the program with status 1.
  EXPECT_EXIT(swap(m.view().row(1), m.view().col(1)), testing::ExitedWithCode(1), "");
}

TEST(NumKit, OuterProductsAndDiagonal) {
  double x[] = {1.0 / 3.0, 2.0}, y[] = {3.0, 0.1, -1.0};
  // The result has one row per element of x and one column per element of y, with p(r, c) = x[r-1]
  // * y[c-1].
  const dmatrix p = outerprod(dvec_view(x, 2), dvec_view(y, 3));
  ASSERT_EQ(p.rows(), 2);
  ASSERT_EQ(p.cols(), 3);
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(p(r, c), x[r - 1] * y[c - 1]);
  const bool pa[] = {true, false, true}, qa[] = {true, true};
  // o(i, j) is pa[i-1] && qa[j-1]; o(2, 1) is false because pa[1] is false.
  const bmatrix o = outerand(pa, qa);
  EXPECT_TRUE(o(1, 2));
  EXPECT_FALSE(o(2, 1));
  EXPECT_TRUE(o(3, 1));
  dmatrix d(3, 2);
  d.fill(2.0);
  // Only the entries (1,1) and (2,2) of the 3x2 matrix are scaled, from 2.0 to 3.0.
  diagmult(d.view(), 1.5);
  EXPECT_EQ(d(1, 1), 3.0);
  EXPECT_EQ(d(2, 2), 3.0);
  EXPECT_EQ(d(3, 1), 2.0);
  EXPECT_EQ(d(1, 2), 2.0);
}

TEST(NumKit, CovsrtSpreadsThePackedBlockToTheFittedParameters) {
  // Parameters 2 and 4 of 4 fitted: packed (1,1)=a, (1,2)=(2,1)=b, (2,2)=c.
  const bool mask[] = {false, true, false, true};
  dmatrix m(4, 4);
  m.fill(9.0);  // stale values outside the packed block must not survive
  m(1, 1) = 11;
  m(1, 2) = 12;
  m(2, 1) = 21;
  m(2, 2) = 22;
  // Packed entry (i, j) moves to (k_i, k_j), where k lists the fitted parameters, here 2 and 4. So
  // 12 goes to (2,4) and 21 to (4,2), and rows and columns of unfitted parameters become zero.
  covsrt(m.view(), mask, 2);
  const double want[4][4] = {{0, 0, 0, 0}, {0, 11, 0, 12}, {0, 0, 0, 0}, {0, 21, 0, 22}};
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(m(r, c), want[r - 1][c - 1]) << r << "," << c;

  // All fitted: unchanged; first three of five: block stays, rest zero.
  const bool mask3[] = {true, true, true, false, false};
  dmatrix n(5, 5);
  for (int r = 1; r <= 5; ++r)
    for (int c = 1; c <= 5; ++c) n(r, c) = 10 * r + c;
  covsrt(n.view(), mask3, 3);
  for (int r = 1; r <= 5; ++r)
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(n(r, c), (r <= 3 && c <= 3) ? 10 * r + c : 0.0);
}
