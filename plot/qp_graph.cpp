// A whole graph in one call: the title setter, and axes plus one data curve.
#include "plot/quick_plot.hpp"

namespace plot {

void qp_set_graph(opt_text title) {
  if (title) qp_com->plot.title = *title;
}

void qp_draw_graph(std::span<const double> x_dat, std::span<const double> y_dat, opt_text x_lab, opt_text y_lab,
                   opt_text title, std::optional<bool> draw_line, std::optional<int> symbol_every,
                   std::optional<bool> clip) {
  if (qp_com->plot.xx->max == qp_com->plot.xx->min) qp_report(8, "qp_draw_graph", "X_MAX = X_MIN");
  if (qp_com->plot.yy->max == qp_com->plot.yy->min) qp_report(8, "qp_draw_graph", "Y_MAX = Y_MIN");
  qp_draw_axes(x_lab, y_lab, title);
  qp_draw_data(x_dat, y_dat, draw_line, symbol_every, clip);
}

}  // namespace plot
