// Histogram: one bar per point within the x axis range, from y = 0 to the
// point, edges half-way between neighbouring points; filled bars and a
// staircase outline.
#include <algorithm>
#include <string>
#include <vector>

#include "plot/quick_plot.hpp"
#include "support/out_io.hpp"

namespace plot {

void qp_draw_histogram(std::span<const double> x_dat, std::span<const double> y_dat, opt_text fill_color,
                       opt_text fill_pattern, opt_text line_color, std::optional<bool> clip) {
  const qp_axis_struct& xa = *qp_com->plot.xx;
  const qp_axis_struct& ya = *qp_com->plot.yy;
  if (xa.max == xa.min) qp_report(8, "qp_draw_histogram", "X_MAX = X_MIN");
  if (ya.max == ya.min) qp_report(8, "qp_draw_histogram", "Y_MAX = Y_MIN");

  // The points within the x range: from one past the last point left of it
  // to the one before the first point right of it.
  const std::size_t n_dat = x_dat.size();
  std::size_t first = 0, last = n_dat;  // last: one past the selected run
  bool past_max = false;
  for (std::size_t i = 0; i < n_dat; ++i) {
    if (i > 0 && x_dat[i - 1] > x_dat[i]) {
      support::out_io_line12(7, "qp_draw_histogram", {"X_DAT POINTS NOT ORDERED IN INCREASING VALUE."});
      return;
    }
    if (x_dat[i] < xa.min) first = i + 1;
    if (!past_max && x_dat[i] > xa.max) {
      last = i;
      past_max = true;
    }
  }
  if (last <= first || last - first < 2) return;
  const std::size_t n = last - first;
  if (y_dat.size() < last) return;  // heights missing for the selected points

  std::vector<double> e(n + 1), h(n);
  const auto p = x_dat.subspan(first, n);
  e[0] = std::max((3 * p[0] - p[1]) / 2, xa.min);
  for (std::size_t k = 1; k < n; ++k) e[k] = (p[k - 1] + p[k]) / 2;
  e[n] = std::min((3 * p[n - 1] - p[n - 2]) / 2, xa.max);
  double b = 0;
  for (std::size_t k = 0; k < n; ++k) h[k] = y_dat[first + k];

  if (clip.value_or(qp_com->clip)) {
    auto hold = [&](double& v) {
      if (v < ya.min) v = ya.min;
      if (v > ya.max) v = ya.max;
    };
    hold(b);
    for (double& v : h) hold(v);
  }

  qp_save_state(true);
  qp_set_line_attrib("PLOT", std::nullopt, std::nullopt, std::nullopt, false);

  const std::string fill = std::string(fill_color.value_or("black"));
  if (fill.substr(0, fill.find_last_not_of(' ') + 1) != "transparent") {
    for (std::size_t k = 0; k < n; ++k) qp_paint_rectangle(e[k], e[k + 1], b, h[k], "DATA", fill, fill_pattern);
  }

  // Up at the first edge, along the tops with a step at each inner edge,
  // down at the last edge; the baseline is not drawn.
  std::vector<double> ox, oy;
  ox.reserve(2 * n + 2);
  oy.reserve(2 * n + 2);
  ox.push_back(e[0]);
  oy.push_back(b);
  for (std::size_t k = 0; k < n; ++k) {
    ox.push_back(e[k]);
    oy.push_back(h[k]);
    ox.push_back(e[k + 1]);
    oy.push_back(h[k]);
  }
  ox.push_back(e[n]);
  oy.push_back(b);
  qp_draw_polyline(ox, oy, {.color = line_color.value_or("black")});
  qp_restore_state();
}

}  // namespace plot
