// Interpolation helpers of the numerical kit: bicubic coefficients of one
// grid cell and bisection in an ordered table.
#pragma once
#include <span>

namespace support {

// Bicubic coefficients of one grid cell. For the four corners in the order
// (0,0), (1,0), (1,1), (0,1) of the cell's (t, u) square: the values y, the
// derivatives y1 = df/dx, y2 = df/dy and the cross derivatives y12 =
// d2f/dxdy, in units of x and y; d1 and d2 are the cell's widths in x and y.
// Returns c(m, n), 1-based in c[m-1][n-1], such that
//     p(t, u) = sum_{m,n=1..4} c(m, n) t^(m-1) u^(n-1)
// matches at every corner the value, dp/dt = d1 y1, dp/du = d2 y2 and
// d2p/dtdu = d1 d2 y12.
void bcucof(const double y[4], const double y1[4], const double y2[4], const double y12[4], double d1, double d2,
            double c[4][4]);

// Bisection in xx(1..n), ordered ascending or descending. Returns 0 when v
// lies before xx(1), n when beyond xx(n), 1 when v equals xx(1), n-1 when v
// equals xx(n), and otherwise j with v between xx(j) and xx(j+1)
// (xx(j) <= v < xx(j+1) for an ascending table). A value that is not a
// number gives 0.
int locate(std::span<const double> xx, double v);

}  // namespace support
