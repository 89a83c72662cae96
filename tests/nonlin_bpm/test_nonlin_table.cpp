// Lookup table preparation and bicubic interpolation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <iostream>
#include <sstream>

#include "nonlin_bpm/nonlin_bpm_mod.hpp"
#include "nonlin_fixture.hpp"
#include "support/matrix.hpp"

using namespace nonlin_bpm;
using nonlin_test::test_dir;
using nonlin_test::write_file;

// Messages go to standard output; a death test matches standard error.
#define EXPECT_EXIT_OUT(stmt, code, regex) \
  EXPECT_EXIT({ std::cout.flush(); ::dup2(2, 1); stmt; }, ::testing::ExitedWithCode(code), regex)

namespace {

// A biquadratic: central differences are exact for it, so the bicubic
// interpolant of its table must reproduce it (and its derivatives) exactly.
double fq(double x, double y) { return 1.0 + 0.3 * x - 0.2 * y + 0.05 * x * x + 0.02 * x * y - 0.03 * y * y; }
double fq_x(double x, double y) { return 0.3 + 0.1 * x + 0.02 * y; }
double fq_y(double x, double y) { return -0.2 + 0.02 * x - 0.06 * y; }

// Table text of f on x = x0 + i*hx (i < nx), y = y0 + j*hy (j < ny).
template <class F>
std::string table_text(F f, int nx, int ny, double x0, double hx, double y0, double hy) {
  std::ostringstream s;
  s.precision(17);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      double x = x0 + i * hx, y = y0 + j * hy;
      s << x << " " << y << " " << f(x, y) << "\n";
    }
  return s.str();
}

// Reads a table text from a private file, the console output discarded.
void load(const std::string& text, table_struct& t, int sym_type = 1) {
  std::string path = test_dir() + "/table.txt";
  write_file(path, text);
  testing::internal::CaptureStdout();
  read_input_file(path, sym_type, t);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, " using input file\n");
}

// nx = 6 (x = 0..5, step 1), ny = 9 (y = 0..4, step 0.5).
const int qnx = 6, qny = 9;
const double qxmax = 5.0, qymax = 4.0;

}  // namespace

TEST(NonlinTable, BiquadraticTableIsReproducedWithDerivatives) {
  table_struct t;
  load(table_text(fq, qnx, qny, 0.0, 1.0, 0.0, 0.5), t);
  ASSERT_EQ(t.nx(), qnx);
  ASSERT_EQ(t.ny(), qny);
  func_bpm = &t;
  bpm_index_com = 5;
  // Inner cells span x(2)..x(nx-1), y(2)..y(ny-1): x in [1, 4], y in [0.5, 3.5].
  const double pts[][2] = {{1.0, 0.5}, {1.37, 2.21}, {2.5, 1.0}, {3.99, 3.49}, {2.0, 3.0}};
  const double scale = 2.5;
  for (auto& p : pts) {
    vec3 x;
    x(1) = p[0];
    x(2) = p[1];
    x(3) = scale;
    interp_out d;
    nonlin_bpm_interpolate(x, d);
    SCOPED_TRACE(testing::Message() << "at " << p[0] << ", " << p[1]);
    // Button 1 is the table, button 2 its mirror in x, 3 in y, 4 in both.
    const double xm = qxmax - p[0], ym = qymax - p[1];
    const double tol = 1e-12;
    EXPECT_NEAR(d(1, 0, 0), scale * fq(p[0], p[1]), tol);
    EXPECT_NEAR(d(1, 1, 0), scale * fq_x(p[0], p[1]), tol);
    EXPECT_NEAR(d(1, 0, 1), scale * fq_y(p[0], p[1]), tol);
    EXPECT_NEAR(d(1, 2, 0), scale * 0.1, tol);
    EXPECT_NEAR(d(1, 0, 2), scale * -0.06, tol);
    EXPECT_NEAR(d(1, 1, 1), scale * 0.02, tol);
    EXPECT_NEAR(d(2, 0, 0), scale * fq(xm, p[1]), tol);
    EXPECT_NEAR(d(2, 1, 0), -scale * fq_x(xm, p[1]), tol);
    EXPECT_NEAR(d(3, 0, 0), scale * fq(p[0], ym), tol);
    EXPECT_NEAR(d(3, 0, 1), -scale * fq_y(p[0], ym), tol);
    EXPECT_NEAR(d(4, 0, 0), scale * fq(xm, ym), tol);
    EXPECT_NEAR(d(4, 1, 1), scale * 0.02, tol);
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(d(k, 1, 2), 0.0);
      EXPECT_EQ(d(k, 2, 1), 0.0);
      EXPECT_EQ(d(k, 2, 2), 0.0);
    }
  }
  func_bpm = nullptr;
}

TEST(NonlinTable, GradientsNormalMatrixAndCells) {
  table_struct t;
  load(table_text(fq, qnx, qny, 0.0, 1.0, 0.0, 0.5), t);
  // Central differences inside; on the edges one-sided ones, which for a
  // quadratic equal the derivative half a step inwards.
  EXPECT_NEAR(t.grid(3, 4).b(1).dphi_dx, fq_x(2.0, 1.5), 1e-13);
  EXPECT_NEAR(t.grid(3, 4).b(1).dphi_dy, fq_y(2.0, 1.5), 1e-13);
  EXPECT_NEAR(t.grid(1, 4).b(1).dphi_dx, fq_x(0.5, 1.5), 1e-13);
  EXPECT_NEAR(t.grid(qnx, 4).b(1).dphi_dx, fq_x(4.5, 1.5), 1e-13);
  EXPECT_NEAR(t.grid(3, qny).b(1).dphi_dy, fq_y(2.0, 3.75), 1e-13);
  // Mirror: phi_2(1, j) = phi_1(nx, j), phi_3(i, 1) = phi_1(i, ny), phi_4(1, 1) = phi_1(nx, ny).
  EXPECT_EQ(t.grid(1, 3).b(2).phi, t.grid(qnx, 3).b(1).phi);
  EXPECT_EQ(t.grid(2, 1).b(3).phi, t.grid(2, qny).b(1).phi);
  EXPECT_EQ(t.grid(1, 1).b(4).phi, t.grid(qnx, qny).b(1).phi);
  // response_mat is the inverse of the normal matrix of (phi, dphi_dx, dphi_dy).
  for (auto [i, j] : {std::pair{1, 1}, std::pair{3, 5}, std::pair{qnx, qny}}) {
    const grid_struct& g = t.grid(i, j);
    for (int r = 1; r <= 3; ++r)
      for (int c = 1; c <= 3; ++c) {
        double s = 0;
        for (int m = 1; m <= 3; ++m) {
          double mrm = 0;
          for (int k = 1; k <= 4; ++k) {
            const button_struct& b = g.b(k);
            double gr = r == 1 ? b.phi : r == 2 ? b.dphi_dx : b.dphi_dy;
            double gm = m == 1 ? b.phi : m == 2 ? b.dphi_dx : b.dphi_dy;
            mrm += gr * gm;
          }
          s += mrm * g.response_mat(m)(c);
        }
        EXPECT_NEAR(s, r == c ? 1.0 : 0.0, 1e-8) << i << "," << j;
      }
  }
  // Cells only where all corners have neighbours: i = 2..nx-2, j = 2..ny-2.
  EXPECT_NE(t.grid(2, 2).b(1).c(1)(1), 0.0);
  EXPECT_NE(t.grid(qnx - 2, qny - 2).b(3).c(1)(1), 0.0);
  for (auto [i, j] : {std::pair{1, 3}, std::pair{qnx - 1, 3}, std::pair{3, 1}, std::pair{3, qny - 1}})
    for (int k = 1; k <= 4; ++k)
      for (int m = 1; m <= 4; ++m)
        for (int n = 1; n <= 4; ++n) EXPECT_EQ(t.grid(i, j).b(k).c(m)(n), 0.0);
}

TEST(NonlinTable, SmallestTablesAndBlankLines) {
  table_struct t;
  // 4 x 4: exactly one cell, (2, 2); blank lines between rows change nothing.
  std::string text = table_text(fq, 4, 4, 0.0, 1.0, 0.0, 1.0);
  std::string spaced;
  for (std::size_t p = 0, n = 0; p < text.size(); ++n) {
    std::size_t e = text.find('\n', p);
    spaced += text.substr(p, e - p + 1);
    if (n % 4 == 3) spaced += "\n   \n";
    p = e + 1;
  }
  load(spaced, t);
  ASSERT_EQ(t.nx(), 4);
  ASSERT_EQ(t.ny(), 4);
  EXPECT_DOUBLE_EQ(t.grid(2, 2).b(1).c(1)(1), fq(1.0, 1.0));
  EXPECT_EQ(t.grid(1, 1).b(1).c(1)(1), 0.0);
  EXPECT_EQ(t.grid(3, 3).b(1).c(1)(1), 0.0);
  // 3 x 3: no cell at all.
  load(table_text(fq, 3, 3, 0.0, 1.0, 0.0, 1.0), t);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(t.grid(i, j).b(1).c(1)(1), 0.0);
}

// A 2 x 2 table whose button-1 values are (a, b, c, d) at (1,1), (2,1), (1,2),
// (2,2) puts p = (a, b, c, d) at grid point (1, 1) through the mirror.
TEST(NonlinTable, StrongestButtons) {
  struct row {
    double p[4];
    int max1, max2;
  } rows[] = {
      {{5, 4.6, 1, 1}, 1, 2},
      {{5, 4.4, 1, 1}, 1, -1},
      {{3, 3, 1, 1}, 1, 2},
      {{1, 2, 7, 6.5}, 3, 4},
      {{0, 0, 0, 0}, -1, -1},
  };
  for (const row& r : rows) {
    std::ostringstream s;
    s << "0 0 " << r.p[0] << "\n1 0 " << r.p[1] << "\n0 1 " << r.p[2] << "\n1 1 " << r.p[3] << "\n";
    table_struct t;
    std::string path = test_dir() + "/t.txt";
    write_file(path, s.str());
    testing::internal::CaptureStdout();
    read_input_file(path, 1, t);
    testing::internal::GetCapturedStdout();
    const grid_struct& g = t.grid(1, 1);
    EXPECT_EQ(g.ix_max_phi, r.max1) << r.p[0] << " " << r.p[1] << " " << r.p[2] << " " << r.p[3];
    EXPECT_EQ(g.ix_max2_phi, r.max2) << r.p[0] << " " << r.p[1] << " " << r.p[2] << " " << r.p[3];
    if (r.max1 == -1) {
      for (int k = 1; k <= 4; ++k) EXPECT_EQ(g.b(k).dphi_dx, 0.0);
      for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b) EXPECT_EQ(g.response_mat(a)(b), 0.0);
    }
  }
}

TEST(NonlinTable, InterpolationEdgesScaleAndDeadButton) {
  table_struct t;
  load(table_text(fq, qnx, qny, 0.0, 1.0, 0.0, 0.5), t);
  func_bpm = &t;
  bpm_index_com = 17;
  auto at = [](double x1, double x2, double q) {
    vec3 x;
    x(1) = x1;
    x(2) = x2;
    x(3) = q;
    interp_out d;
    for (int k = 1; k <= 4; ++k) d(k, 0, 0) = 99.0;  // must be overwritten
    nonlin_bpm_interpolate(x, d);
    return d;
  };
  auto all_zero = [](const interp_out& d) {
    for (int k = 1; k <= 4; ++k)
      for (int m = 0; m <= 2; ++m)
        for (int n = 0; n <= 2; ++n)
          if (d(k, m, n) != 0.0) return false;
    return true;
  };
  // Outside the grid, on its first or last line (outermost cells carry no
  // coefficients), and at a position that is not a number: all zeros.
  const double nan = std::nan("");
  for (auto [x1, x2] : {std::pair{-0.1, 2.0}, std::pair{5.1, 2.0}, std::pair{2.0, -1e-9}, std::pair{2.0, 4.5},
                        std::pair{0.0, 2.0}, std::pair{5.0, 2.0}, std::pair{0.5, 2.0}, std::pair{2.0, 3.75},
                        std::pair{nan, 2.0}, std::pair{2.0, nan}})
    EXPECT_TRUE(all_zero(at(x1, x2, 1.0))) << x1 << ", " << x2;

  // At a cell's lower-left point: c(1,1), c(2,1)/dX, c(1,2)/dY, times the scale.
  const mat44& c = t.grid(3, 4).b(1).c;
  interp_out d = at(2.0, 1.5, -3.0);
  EXPECT_DOUBLE_EQ(d(1, 0, 0), -3.0 * c(1)(1));
  EXPECT_DOUBLE_EQ(d(1, 1, 0), -3.0 * (c(2)(1) / 1.0));
  EXPECT_DOUBLE_EQ(d(1, 0, 1), -3.0 * (c(1)(2) / 0.5));
  EXPECT_TRUE(all_zero(at(2.3, 1.7, 0.0)));

  // A dead button gives zeros; the others are as without it.
  interp_out good = at(2.3, 1.7, 1.0);
  bpm_calib(17).ix_bad_button = 2;
  interp_out dead = at(2.3, 1.7, 1.0);
  bpm_calib(17).ix_bad_button = 0;
  for (int k = 1; k <= 4; ++k)
    for (int m = 0; m <= 2; ++m)
      for (int n = 0; n <= 2; ++n) EXPECT_EQ(dead(k, m, n), k == 2 ? 0.0 : good(k, m, n)) << k << m << n;
  func_bpm = nullptr;
}

TEST(NonlinTable, InterpolationWithoutTableSaysSoAndLeavesOutput) {
  func_bpm = nullptr;
  vec3 x;
  x(3) = 1.0;
  interp_out d;
  d(2, 1, 1) = 7.0;
  testing::internal::CaptureStdout();
  nonlin_bpm_interpolate(x, d);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " nonlin_bpm_interpolate: func_bpm pointer must be assigned before\n"
            "                         calling this routine\n");
  EXPECT_EQ(d(2, 1, 1), 7.0);
}

// Tables that cannot be used stop with a message naming the problem (and the
// file), never with a division by zero or a read out of bounds.
TEST(NonlinTableDeathTest, UnusableTables) {
  std::string dir = test_dir();
  struct row {
    const char* name;
    std::string text;
    int code;
    const char* regex;
  } rows[] = {
      // 12 lines, first x back on line 6: nx = 5.
      {"irregular", "0 0 1\n1 0 1\n2 0 1\n3 0 1\n4 0 1\n0 1 1\n1 1 1\n2 1 1\n3 1 1\n4 1 1\n0 2 1\n1 2 1\n", 1,
       "Table does not seem regular!\n +12 +5\n *\n *!-+\n *ERR_EXIT: WILL BOMB PROGRAM"},
      {"one_row", "0 0 1\n1 0 1\n2 0 1\n", 1, "the first x never comes back"},
      {"one_line", "0 0 1\n", 1, "the first x never comes back"},
      {"empty", "\n\n", 1, "holds no grid points"},
      {"one_column", "0 0 1\n0 1 1\n0 2 1\n", 1, "at least two grid points in x and in y; this one has 1 x 3"},
      {"equal_y", "0 0 1\n1 0 1\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n", 1, "y coordinates of the rows are not strictly"},
      {"equal_x", "0 0 1\n1 0 1\n1 0 1\n0 1 1\n1 1 1\n1 1 1\n", 1, "x coordinates of a row are not strictly"},
      {"bad_line", "0 0 1\n1 0 1\n\n0 1 abc\n1 1 1\n", 2,
       "Fatal input error: line 4 of the table does not hold x, y and a signal: \"0 1 abc\", file .*bad_line"},
      {"short_line", "0 0 1\n1 0\n0 1 1\n1 1 1\n", 2, "line 2 of the table does not hold x, y and a signal"},
  };
  for (const row& r : rows) {
    std::string path = dir + "/" + r.name;
    write_file(path, r.text);
    table_struct t;
    EXPECT_EXIT_OUT(read_input_file(path, 1, t), r.code, r.regex) << r.name;
  }
  table_struct t;
  EXPECT_EXIT_OUT(read_input_file(dir + "/no_such_table", 1, t), 2, "Fatal input error: cannot open, file .*no_such_table");
  write_file(dir + "/rect", table_text(fq, 4, 3, 0.0, 1.0, 0.0, 1.0));
  EXPECT_EXIT_OUT(read_input_file(dir + "/rect", 2, t), 1, "Cannot rotate asymmetric table!");
}

// A flat response has no gradients: every normal matrix is singular. The
// points are reported and their response matrices left zero, so the grid
// search passes them over instead of using LU factors as an inverse.
TEST(NonlinTable, SingularNormalMatricesAreReportedAndNotUsed) {
  std::string path = test_dir() + "/flat.txt";
  write_file(path, table_text([](double, double) { return 0.5; }, 4, 5, 0.0, 1.0, 0.0, 1.0));
  table_struct t;
  testing::internal::CaptureStdout();
  read_input_file(path, 1, t);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " using input file\n nonlin_bpm: 20 grid points have a singular normal matrix and are not used; table " +
                path + "\n");
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 5; ++j)
      for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(t.grid(i, j).response_mat(r)(c), 0.0);
}
