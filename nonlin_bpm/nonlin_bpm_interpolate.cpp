// Bicubic interpolation of the four buttons' response of the current BPM.
#include <iostream>

#include "nonlin_bpm/nonlin_bpm_mod.hpp"
#include "support/fortran_format.hpp"
#include "support/numkit_interp.hpp"

namespace nonlin_bpm {

// Fills d(k, m, n) for each button k with the response from the table func_bpm points at,
// differentiated m times by x and n times by y, and scaled by x(3).
void nonlin_bpm_interpolate(const vec3& x, interp_out& d) {
  if (func_bpm == nullptr) {
    support::write_list(std::cout, "nonlin_bpm_interpolate: func_bpm pointer must be assigned before");
    support::write_list(std::cout, "                        calling this routine");
    return;
  }
  const table_struct& t = *func_bpm;
  const int nx = t.nx(), ny = t.ny();
  const int ix = support::locate(t.xs(), x(1));
  const int iy = support::locate(t.ys(), x(2));
  // A point off the table's inner cells (cell index 0, nx or ny) gets all zeros.
  if (ix == 0 || ix == nx || iy == 0 || iy == ny) {
    d = interp_out{};
    return;
  }

  const double dX = t.x(ix + 1) - t.x(ix);
  const double dY = t.y(iy + 1) - t.y(iy);
  // tt and u run 0..1 across the cell; derivatives by them are divided by dX and dY to become
  // derivatives by x and y.
  const double tt = (x(1) - t.x(ix)) / dX;
  const double u = (x(2) - t.y(iy)) / dY;
  const grid_struct& g = t.grid(ix, iy);

  for (int k = 1; k <= 4; ++k) {
    const mat44& c = g.b(k).c;
    double p = 0, pu = 0, puu = 0, pt = 0, ptt = 0, ptu = 0;
    // Horner in tt over the coefficients c(m)(n) of tt^(m-1) u^(n-1); pt runs Horner in u with the
    // first index, so p, pu, puu, pt and ptt all come from one pass over m.
    for (int m = 4; m >= 1; --m) {
      p = tt * p + ((c(m)(4) * u + c(m)(3)) * u + c(m)(2)) * u + c(m)(1);
      pu = tt * pu + (3.0 * c(m)(4) * u + 2.0 * c(m)(3)) * u + c(m)(2);
      puu = tt * puu + 6.0 * c(m)(4) * u + 2.0 * c(m)(3);
      pt = u * pt + (3.0 * c(4)(m) * tt + 2.0 * c(3)(m)) * tt + c(2)(m);
      ptt = u * ptt + 6.0 * c(4)(m) * tt + 2.0 * c(3)(m);
    }
    for (int m = 4; m >= 2; --m) {
      const double m1 = static_cast<double>(m - 1);
      ptu = tt * ptu + (m1 * 3.0 * c(m)(4) * u + m1 * 2.0 * c(m)(3)) * u + m1 * c(m)(2);
    }
    d(k, 0, 0) = p;
    d(k, 0, 1) = pu / dY;
    d(k, 0, 2) = puu / (dY * dY);
    d(k, 1, 0) = pt / dX;
    d(k, 2, 0) = ptt / (dX * dX);
    d(k, 1, 1) = ptu / (dX * dY);
    // Mixed derivatives of third order and above are set to zero, not computed.
    d(k, 1, 2) = 0;
    d(k, 2, 1) = 0;
    d(k, 2, 2) = 0;
  }
  for (int k = 1; k <= 4; ++k)
    for (int m = 0; m <= 2; ++m)
      for (int n = 0; n <= 2; ++n) d(k, m, n) *= x(3);

  // If the current BPM has a dead button on record, its response and derivatives are zeroed, so it
  // adds nothing to a fit.
  if (bpm_index_com >= 1 && bpm_index_com <= n_bpm_calib) {
    const int b = bpm_calib(bpm_index_com).ix_bad_button;
    if (b >= 1 && b <= 4)
      for (int m = 0; m <= 2; ++m)
        for (int n = 0; n <= 2; ++n) d(b, m, n) = 0;
  }
}

}  // namespace nonlin_bpm
