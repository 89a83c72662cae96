// Lookup table files and their preparation: one line per grid point
// (x, y, signal of button 1), x varying fastest.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

#include "nonlin_bpm/nonlin_bpm_files.hpp"
#include "nonlin_bpm/nonlin_bpm_mod.hpp"
#include "support/err_exit.hpp"
#include "support/fortran_format.hpp"
#include "support/matrix.hpp"
#include "support/numkit_interp.hpp"

namespace nonlin_bpm {

namespace {

struct table_line {
  double x, y, phi;
};

// Coordinates must change strictly in one direction; two equal neighbours
// would make every difference quotient divide by zero.
bool strictly_monotonic(const std::vector<double>& v) {
  if (v.size() < 2) return false;
  const bool up = v[1] > v[0];
  for (std::size_t i = 1; i < v.size(); ++i)
    if (up ? !(v[i] > v[i - 1]) : !(v[i] < v[i - 1])) return false;
  return true;
}

[[noreturn]] void table_error(const std::string& file, const std::string& what) {
  say("nonlin_bpm: bad lookup table " + file);
  say("nonlin_bpm: " + what);
  support::err_exit();
}

}  // namespace

void grid_normal_matrix(const grid_struct& g, double mat[9]) {
  for (int r = 1; r <= 3; ++r)
    for (int s = 1; s <= 3; ++s) {
      double sum = 0;
      for (int k = 1; k <= 4; ++k) {
        const button_struct& bb = g.b(k);
        const double gr = r == 1 ? bb.phi : r == 2 ? bb.dphi_dx : bb.dphi_dy;
        const double gs = s == 1 ? bb.phi : s == 2 ? bb.dphi_dx : bb.dphi_dy;
        sum += gr * gs;
      }
      mat[(s - 1) * 3 + (r - 1)] = sum;
    }
}

namespace {

// Every line of the file that holds values is one grid point of three numbers.
std::vector<table_line> read_table_lines(const std::string& name) {
  std::vector<table_line> lines;
  record_file f(name);
  std::string text;
  while (f.next_line(text)) {
    table_line l{};
    if (support::list_read_line(text, l.x, l.y, l.phi) != support::list_status::ok)
      support::fatal_input_error("line " + std::to_string(f.line_number()) +
                                     " of the table does not hold x, y and a signal: \"" + text + "\"",
                                 name);
    lines.push_back(l);
  }
  return lines;
}

// Row length: the first x comes back at the start of the second row. Ends
// the run unless the points fill whole rows of at least two points, with
// at least two rows.
int row_length(const std::string& name, const std::vector<table_line>& lines) {
  const double same_x = static_cast<double>(1e-7f);
  const int n = static_cast<int>(lines.size());
  int nx = 0;
  for (int k = 1; k < n; ++k) {
    if (std::fabs(lines[0].x - lines[static_cast<std::size_t>(k)].x) < same_x) {
      nx = k;
      break;
    }
  }
  if (nx == 0)
    table_error(name, n == 0 ? std::string("the file holds no grid points")
                             : "the first x never comes back, so the table has no row length (" +
                                   std::to_string(n) + " lines)");
  if (n % nx != 0) {
    support::write_list(std::cout, "Table does not seem regular!");
    support::write_list(std::cout, n, nx);
    support::err_exit();
  }
  const int ny = n / nx;
  if (nx < 2 || ny < 2)
    table_error(name, "a table needs at least two grid points in x and in y; this one has " + std::to_string(nx) +
                          " x " + std::to_string(ny));
  return nx;
}

// The coordinates and button 1's signal into the grid, row by row.
void fill_grid(const std::string& name, const std::vector<table_line>& lines, table_struct& table) {
  std::size_t l = 0;
  for (int j = 1; j <= table.ny(); ++j)
    for (int i = 1; i <= table.nx(); ++i, ++l) {
      table.x(i) = lines[l].x;
      table.y(j) = lines[l].y;
      table.grid(i, j).b(1).phi = lines[l].phi;
    }
  if (!strictly_monotonic(table.xs()))
    table_error(name, "the x coordinates of a row are not strictly increasing or decreasing");
  if (!strictly_monotonic(table.ys()))
    table_error(name, "the y coordinates of the rows are not strictly increasing or decreasing");
}

double& phi(table_struct& table, int k, int i, int j) { return table.grid(i, j).b(k).phi; }

// Buttons 2..4 from button 1: sym_type 1 mirrors it in x, in y and in both;
// sym_type 2 turns it by quarter turns (square tables only).
void derive_buttons(int sym_type, table_struct& table) {
  const int nx = table.nx(), ny = table.ny();
  if (sym_type == 1) {
    for (int j = 1; j <= ny; ++j)
      for (int i = 1; i <= nx; ++i) {
        phi(table, 2, i, j) = phi(table, 1, nx + 1 - i, j);
        phi(table, 3, i, j) = phi(table, 1, i, ny + 1 - j);
        phi(table, 4, i, j) = phi(table, 1, nx + 1 - i, ny + 1 - j);
      }
  } else if (sym_type == 2) {
    if (nx != ny) {
      support::write_list(std::cout, "Cannot rotate asymmetric table!");
      support::err_exit();
    }
    const int m = nx;
    for (int j = 1; j <= m; ++j)
      for (int i = 1; i <= m; ++i) phi(table, 2, i, j) = phi(table, 1, j, m + 1 - i);
    for (int j = 1; j <= m; ++j)
      for (int i = 1; i <= m; ++i) phi(table, 4, i, j) = phi(table, 2, j, m + 1 - i);
    for (int j = 1; j <= m; ++j)
      for (int i = 1; i <= m; ++i) phi(table, 3, i, j) = phi(table, 4, j, m + 1 - i);
  }
}

// Bicubic coefficients of the cells whose four corners all have neighbours.
void bicubic_coefficients(table_struct& table) {
  static const int di[4] = {0, 1, 1, 0};
  static const int dj[4] = {0, 0, 1, 1};
  for (int k = 1; k <= 4; ++k)
    for (int i = 2; i <= table.nx() - 2; ++i)
      for (int j = 2; j <= table.ny() - 2; ++j) {
        double y[4], y1[4], y2[4], y12[4];
        for (int q = 0; q < 4; ++q) {
          const int ic = i + di[q], jc = j + dj[q];
          const double ddx = table.x(ic + 1) - table.x(ic - 1);
          const double ddy = table.y(jc + 1) - table.y(jc - 1);
          y[q] = phi(table, k, ic, jc);
          y1[q] = (phi(table, k, ic + 1, jc) - phi(table, k, ic - 1, jc)) / ddx;
          y2[q] = (phi(table, k, ic, jc + 1) - phi(table, k, ic, jc - 1)) / ddy;
          y12[q] = (phi(table, k, ic + 1, jc + 1) - phi(table, k, ic + 1, jc - 1) - phi(table, k, ic - 1, jc + 1) +
                    phi(table, k, ic - 1, jc - 1)) /
                   (ddx * ddy);
        }
        double c[4][4];
        support::bcucof(y, y1, y2, y12, table.x(i + 1) - table.x(i), table.y(j + 1) - table.y(j), c);
        mat44& cc = table.grid(i, j).b(k).c;
        for (int m = 1; m <= 4; ++m)
          for (int nn = 1; nn <= 4; ++nn) cc(m)(nn) = c[m - 1][nn - 1];
      }
}

// The strongest button of a grid point and a near-equal (>= 0.9) second one,
// else -1; both -1 where all four signals are 0. Returns false then.
bool strongest_buttons(grid_struct& g) {
  const double near_equal = static_cast<double>(0.9f);
  double p[4];
  for (int k = 1; k <= 4; ++k) p[k - 1] = g.b(k).phi;
  if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) {
    g.ix_max_phi = -1;
    g.ix_max2_phi = -1;
    return false;
  }
  int m1 = 1;
  for (int k = 2; k <= 4; ++k)
    if (p[k - 1] > p[m1 - 1]) m1 = k;
  double p2[4] = {p[0], p[1], p[2], p[3]};
  p2[m1 - 1] = -1;
  int m2 = 1;
  for (int k = 2; k <= 4; ++k)
    if (p2[k - 1] > p2[m2 - 1]) m2 = k;
  if (p[m2 - 1] < near_equal * p[m1 - 1]) m2 = -1;
  g.ix_max_phi = m1;
  g.ix_max2_phi = m2;
  return true;
}

// Strongest buttons, gradients and the inverse normal matrix of every grid
// point with a signal; returns the number of points whose matrix is singular.
int prepare_grid_points(table_struct& table) {
  const int nx = table.nx(), ny = table.ny();
  int n_singular = 0;
  for (int i = 1; i <= nx; ++i)
    for (int j = 1; j <= ny; ++j) {
      grid_struct& g = table.grid(i, j);
      if (!strongest_buttons(g)) continue;

      const int i1 = std::max(i - 1, 1), i2 = std::min(i + 1, nx);
      const int j1 = std::max(j - 1, 1), j2 = std::min(j + 1, ny);
      for (int k = 1; k <= 4; ++k) {
        g.b(k).dphi_dx = (phi(table, k, i2, j) - phi(table, k, i1, j)) / (table.x(i2) - table.x(i1));
        g.b(k).dphi_dy = (phi(table, k, i, j2) - phi(table, k, i, j1)) / (table.y(j2) - table.y(j1));
      }

      double mat[9];
      grid_normal_matrix(g, mat);
      double inv[9];
      bool ok = false;
      support::mat_inverse(3, mat, inv, &ok, false);
      if (!ok) {
        // A singular point cannot give a linearised solution: leave its
        // response matrix zero, so that the grid search passes it over.
        ++n_singular;
        continue;
      }
      for (int r = 1; r <= 3; ++r)
        for (int s = 1; s <= 3; ++s) g.response_mat(r)(s) = inv[(s - 1) * 3 + (r - 1)];
    }
  return n_singular;
}

}  // namespace

void read_input_file(std::string_view filename, int sym_type, table_struct& table) {
  table.release();

  const std::string name = expand_data_name(filename);
  support::write_list(std::cout, "using input file");

  const std::vector<table_line> lines = read_table_lines(name);
  const int nx = row_length(name, lines);
  table.allocate(nx, static_cast<int>(lines.size()) / nx);
  fill_grid(name, lines, table);
  derive_buttons(sym_type, table);
  bicubic_coefficients(table);
  const int n_singular = prepare_grid_points(table);
  if (n_singular > 0)
    say("nonlin_bpm: " + std::to_string(n_singular) +
        " grid points have a singular normal matrix and are not used; table " + name);
}

}  // namespace nonlin_bpm
