// Interpolation helpers of the numerical kit.
#include "support/numkit_interp.hpp"

#include <cmath>

namespace support {

namespace {

// The 16 x 16 integer weights that turn the corner data
// (y(1..4), d1 y1(1..4), d2 y2(1..4), d1 d2 y12(1..4)) into the coefficients
// c(1,1), c(1,2), ..., c(4,4). Derived once from the cubic Hermite form
// C = H F H^T, where F holds, in rows (t = 0, t = 1, d/dt at 0, d/dt at 1)
// and columns (u = 0, u = 1, d/du at 0, d/du at 1), the corner data.
struct weight_table {
  int w[16][16]{};
  weight_table() {
    static const int h[4][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {-3, 3, -2, -1}, {2, -2, 1, 1}};
    static const int corner_t[4] = {0, 1, 1, 0};
    static const int corner_u[4] = {0, 0, 1, 1};
    for (int k = 0; k < 16; ++k) {
      int kind = k / 4;  // 0 value, 1 d/dt, 2 d/du, 3 d2/dtdu
      int q = k % 4;
      int a = ((kind == 1 || kind == 3) ? 2 : 0) + corner_t[q];
      int b = ((kind == 2 || kind == 3) ? 2 : 0) + corner_u[q];
      // F has a single 1 at (a, b): C(m, n) = h(m, a) h(n, b).
      for (int m = 0; m < 4; ++m)
        for (int n = 0; n < 4; ++n) w[m * 4 + n][k] = h[m][a] * h[n][b];
    }
  }
};

const weight_table& weights() {
  static const weight_table t;
  return t;
}

}  // namespace

void bcucof(const double y[4], const double y1[4], const double y2[4], const double y12[4], double d1, double d2,
            double c[4][4]) {
  double x[16];
  const double d1d2 = d1 * d2;
  for (int q = 0; q < 4; ++q) {
    x[q] = y[q];
    x[q + 4] = y1[q] * d1;
    x[q + 8] = y2[q] * d2;
    x[q + 12] = y12[q] * d1d2;
  }
  const weight_table& wt = weights();
  for (int l = 0; l < 16; ++l) {
    double s = 0.0;
    for (int k = 0; k < 16; ++k) s += static_cast<double>(wt.w[l][k]) * x[k];
    c[l / 4][l % 4] = s;
  }
}

int locate(std::span<const double> xx, double v) {
  const int n = static_cast<int>(xx.size());
  if (n == 0 || std::isnan(v)) return 0;
  const bool ascending = xx[static_cast<std::size_t>(n - 1)] >= xx[0];
  int jl = 0, ju = n + 1;
  while (ju - jl > 1) {
    int jm = (ju + jl) / 2;
    if (ascending == (v >= xx[static_cast<std::size_t>(jm - 1)]))
      jl = jm;
    else
      ju = jm;
  }
  if (v == xx[0]) return 1;
  if (v == xx[static_cast<std::size_t>(n - 1)]) return n - 1;
  return jl;
}

}  // namespace support
