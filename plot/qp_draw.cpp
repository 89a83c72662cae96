// Drawing primitives: data curves, symbols, polylines, lines, rectangle
// outlines, arrows, ellipses and circles. Coordinates come in any units
// string and reach the device layer as page inches.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "plot/pgplot_interface.hpp"
#include "plot/quick_plot.hpp"
#include "support/err_exit.hpp"
#include "support/out_io.hpp"

namespace plot {

namespace {

// The value of 2π, used for the full sweep and for the step size of an ellipse.
constexpr double two_pi = 6.283185307179586;
constexpr int ellipse_max_points = 1000;

// Points of the last ellipse, page inches.
std::array<double, ellipse_max_points> ellipse_x, ellipse_y;

void to_inches(std::span<const double> x, std::span<const double> y, std::vector<double>& xi, std::vector<double>& yi,
               opt_text units) {
  // Arrays of unequal length keep their lengths, so that the device layer
  // reports them; only the common points are converted.
  xi.assign(x.size(), 0.0);
  // Points past the shorter input stay 0 in the longer output vector.
  yi.assign(y.size(), 0.0);
  const std::size_t n = std::min(x.size(), y.size());
  qp_to_inches_abs(x.first(n), y.first(n), std::span<double>(xi).first(n), std::span<double>(yi).first(n), units);
}

}  // namespace

// The line and the symbols share one save/restore, so the caller's attributes return afterwards.
void qp_draw_data(std::span<const double> x_dat, std::span<const double> y_dat, std::optional<bool> draw_line,
                  std::optional<int> symbol_every, std::optional<bool> clip) {
  qp_save_state(true);
  const int k = symbol_every.value_or(1);
  if (draw_line.value_or(true)) {
    qp_set_line_attrib("PLOT", std::nullopt, std::nullopt, std::nullopt, clip);
    // With symbol_every k above 1, the line also passes only through every k-th point. With 7
    // points and k = 3, it joins indices 0, 3 and 6; a missing y is taken as 0.
    if (k > 1) {
      std::vector<double> xs, ys;
      for (std::size_t i = 0; i < x_dat.size(); i += static_cast<std::size_t>(k)) {
        xs.push_back(x_dat[i]);
        ys.push_back(i < y_dat.size() ? y_dat[i] : 0.0);
      }
      qp_draw_polyline_no_set(xs, ys);
    } else {
      qp_draw_polyline_no_set(x_dat, y_dat);
    }
  }
  // When k is 0 or negative, the full line is still drawn above, but qp_draw_symbols draws no
  // symbols.
  qp_draw_symbols(x_dat, y_dat, {.clip = clip, .symbol_every = symbol_every});
  qp_restore_state();
}

void qp_draw_symbols(std::span<const double> x, std::span<const double> y, const qp_symbol_args& a) {
  // Unless exit_on_error stops the run, drawing goes on over the points common to both vectors.
  if (x.size() != y.size()) {
    support::out_io_line12(8, "qp_draw_symbols", {"X, Y COORD VECTORS HAVE UNEQUAL LENGTH!"});
    if (support::global_com.exit_on_error) support::err_exit();
  }
  const int k = a.symbol_every.value_or(1);
  if (k <= 0) return;
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; i += static_cast<std::size_t>(k)) qp_draw_symbol(x[i], y[i], a);
}

void qp_draw_symbol(double x, double y, const qp_symbol_args& a) {
  qp_save_state(true);
  // The type is read back from qp_com after setting, because a.type may be absent and the current
  // symbol type then applies.
  qp_set_symbol_attrib(a.type, a.height, a.color, a.fill_pattern, a.line_width, a.clip);
  double xi = 0, yi = 0;
  qp_to_inch_abs(x, y, xi, yi, a.units);
  qp_draw_symbol_basic(xi, yi, qp_string_to_enum(qp_com->symbol.type.view(), "symbol_type"));
  qp_restore_state();
}

// Uses whatever line attributes are in force and saves no state; the callers set attributes and
// restore state around it.
void qp_draw_polyline_no_set(std::span<const double> x, std::span<const double> y, opt_text units) {
  std::vector<double> xi, yi;
  to_inches(x, y, xi, yi, units);
  qp_draw_polyline_basic(xi, yi);
}

void qp_draw_polyline(std::span<const double> x, std::span<const double> y, const qp_line_args& a) {
  qp_save_state(true);
  qp_set_line_attrib(a.style, a.width, a.color, a.line_pattern, a.clip);
  qp_draw_polyline_no_set(x, y, a.units);
  qp_restore_state();
}

void qp_draw_line(double x1, double x2, double y1, double y2, const qp_line_args& a) {
  // A zero-length line is skipped before any state is saved. Note the argument order: x1, x2, then
  // y1, y2.
  if (x1 == x2 && y1 == y2) return;
  qp_save_state(true);
  qp_set_line_attrib(a.style, a.width, a.color, a.line_pattern, a.clip);
  const double x[2] = {x1, x2}, y[2] = {y1, y2};
  qp_draw_polyline_no_set(x, y, a.units);
  qp_restore_state();
}

void qp_draw_rectangle(double x1, double x2, double y1, double y2, const qp_line_args& a) {
  // Five points, with the first corner repeated, so that the outline closes.
  const double x[5] = {x1, x1, x2, x2, x1}, y[5] = {y1, y2, y2, y1, y1};
  qp_draw_polyline(x, y, a);
}

void qp_draw_arrow(const std::array<double, 2>& r1, const std::array<double, 2>& r2, opt_text units, opt_text color,
                   std::optional<double> head_size, opt_text head_type, std::optional<double> head_angle,
                   std::optional<double> head_barb) {
  qp_save_state(true);
  qp_set_arrow_attrib(color, head_size, head_type, head_angle, head_barb);
  std::array<double, 2> p1{}, p2{};
  qp_to_inch_abs(r1[0], r1[1], p1[0], p1[1], units);
  qp_to_inch_abs(r2[0], r2[1], p2[0], p2[1], units);
  qp_draw_arrow_basic(p1, p2, qp_com->arrow);
  qp_restore_state();
}

void qp_draw_ellipse(double x0, double y0, double r_x, double r_y, std::optional<double> theta_xy,
                     std::optional<double> angle0, std::optional<double> del_angle, const qp_line_args& a) {
  qp_save_state(true);
  double xc = 0, yc = 0, rx = 0, ry = 0;
  // The centre is converted as a position and the radii as lengths, so with DATA units each radius
  // follows its own axis scale.
  qp_to_inch_abs(x0, y0, xc, yc, a.units);
  qp_to_inch_rel(r_x, r_y, rx, ry, a.units);
  const double t = theta_xy.value_or(0.0);
  const double a0 = angle0.value_or(0.0);
  const double d = del_angle.value_or(two_pi);
  // About 100 points per inch of rx + ry, never a step below 2 pi / 1000.
  double s = std::max(two_pi / 1000, two_pi / (100 * (rx + ry)));
  // A negative del_angle sweeps the parameter angle backwards from angle0.
  if (d < 0) s = -s;
  int n = 0;
  double phi = 0;
  // The point store holds 1000 points: a longer sweep ends at the 1000th
  // point, short of del_angle.
  while (n < ellipse_max_points) {
    const double dx = rx * std::cos(a0 + phi), dy = ry * std::sin(a0 + phi);
    ellipse_x[static_cast<std::size_t>(n)] = xc + dx * std::cos(t) - dy * std::sin(t);
    ellipse_y[static_cast<std::size_t>(n)] = yc + dx * std::sin(t) + dy * std::cos(t);
    ++n;
    // Each point is stored before this check, and the step that would pass del_angle is clamped to
    // it. The last point therefore lies exactly at angle0 + del_angle, and a full 2π sweep closes
    // on its first point.
    if (std::abs(phi) >= std::abs(d)) break;
    phi = phi + s;
    if (std::abs(phi) >= std::abs(d)) phi = d;
  }
  // Line style STD, solid unless a pattern is given.
  qp_set_line_attrib("STD", a.width, a.color, a.line_pattern ? a.line_pattern : opt_text("solid"), a.clip);
  // The points are already page inches, so they are passed in INCH/PAGE/LB units.
  qp_draw_polyline_no_set(std::span<const double>(ellipse_x.data(), static_cast<std::size_t>(n)),
                          std::span<const double>(ellipse_y.data(), static_cast<std::size_t>(n)), "INCH/PAGE/LB");
  qp_restore_state();
}

void qp_draw_circle(double x0, double y0, double r, std::optional<double> angle0, std::optional<double> del_angle,
                    const qp_line_args& a) {
  // Equal radii and no rotation. With DATA units, r is scaled separately along x and y, so the
  // circle looks round only when both scales match.
  qp_draw_ellipse(x0, y0, r, r, 0.0, angle0, del_angle, a);
}

}  // namespace plot
