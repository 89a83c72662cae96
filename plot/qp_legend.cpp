// Legends: a column of text lines, and a column of curve rows (line sample,
// symbol sample, text), in the "LEGEND" styles.
#include <string>

#include "plot/quick_plot.hpp"
#include "support/out_io.hpp"

namespace plot {

namespace {

const double first_baseline = static_cast<double>(1.1f);  // legend heights below the origin

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

void qp_draw_text_legend(std::span<const std::string> text, std::optional<double> x_origin,
                         std::optional<double> y_origin, opt_text units) {
  qp_save_state(true);
  qp_set_text_attrib("LEGEND");
  const double dy = qp_text_height_to_inches(qp_com->legend.height);
  double x0 = 0, y0 = 0;
  // Both coordinates are needed for a given origin; otherwise the default
  // origin, 0.2 inch right of the graph's top right corner.
  if (x_origin && y_origin)
    qp_to_inch_abs(*x_origin, *y_origin, x0, y0, units);
  else
    qp_to_inch_abs(0.2, 0.0, x0, y0, "INCH/GRAPH/RT");
  double y = y0 - first_baseline * dy;
  for (const auto& t : text) {
    if (blank(t)) continue;
    qp_draw_text_no_set(t, x0, y, "INCH/PAGE/LB");
    y -= 1.5 * dy;
  }
  qp_restore_state();
}

void qp_draw_curve_legend(double x_origin, double y_origin, const qp_curve_legend_args& a) {
  qp_save_state(true);
  qp_set_text_attrib("LEGEND");
  qp_set_line_attrib("LEGEND");
  const double dy = qp_text_height_to_inches(qp_com->legend.height);
  double x0 = 0, y0 = 0;
  qp_to_inch_abs(x_origin, y_origin, x0, y0, a.units);

  const bool use_text = a.text && a.draw_text.value_or(true);
  const bool use_line = a.line && a.draw_line.value_or(true);
  const bool use_symbol = a.symbol && a.draw_symbol.value_or(true);
  std::size_t n = 0;
  double g = 0, len = 0, dummy = 0;
  if (use_text) {
    n = a.text->size();
    qp_to_inch_rel(a.text_offset.value_or(10.0), 0, g, dummy, "POINTS");
  }
  if (use_line) {
    if (n != 0 && a.line->size() != n) {
      support::out_io_line12(7, "qp_draw_curve_legend", {"LINE ARRAY SIZE NOT THE SAME AS THE OTHERS."});
      qp_restore_state();
      return;
    }
    n = a.line->size();
    qp_to_inch_rel(a.line_length.value_or(72.0), 0, len, dummy, "POINTS");
  }
  if (use_symbol) {
    if (n != 0 && a.symbol->size() != n) {
      support::out_io_line12(7, "qp_draw_curve_legend", {"SYMBOL ARRAY SIZE NOT THE SAME AS THE OTHERS."});
      qp_restore_state();
      return;
    }
    n = a.symbol->size();
  }

  double y = y0 - first_baseline * dy;
  for (std::size_t i = 0; i < n; ++i) {
    const double ym = y + 0.5 * dy;
    if (use_line && (*a.line)[i].width >= 0) {
      qp_set_line("STD", (*a.line)[i]);
      qp_draw_line(x0, x0 + len, ym, ym, {.units = "INCH/PAGE/LB"});
    }
    if (use_symbol && !(*a.symbol)[i].type.trim().empty()) {
      qp_set_symbol((*a.symbol)[i]);
      qp_draw_symbol(x0 + len / 2, ym, {.units = "INCH/PAGE/LB"});
    }
    // An empty text array beside line or symbol rows has no text to draw.
    if (use_text && i < a.text->size()) {
      qp_set_text_attrib("LEGEND");
      qp_draw_text_no_set((*a.text)[i], x0 + len + g, y, "INCH/PAGE/LB");
    }
    y -= 1.5 * dy;
  }
  qp_restore_state();
}

}  // namespace plot
