// Page layout: border, boxes, margins, graph and sub-graphs, the device
// viewport that follows the graph, painted rectangles; the global layout
// parameters, text measures and the aspect correction.
#include <algorithm>
#include <cmath>
#include <string>

#include "plot/pgplot_interface.hpp"
#include "plot/quick_plot.hpp"
#include "support/fixed_text.hpp"

namespace plot {

// ---------------------------------------------------------------- layout

void qp_set_graph_limits() {
  qp_state_struct& s = *qp_com;
  // A sub-graph set by qp_subset_box keeps its own rectangle; otherwise the graph is the box less
  // the margins.
  if (!s.subgraph_on) {
    s.graph.x1 = s.box.x1 + s.margin.x1;
    s.graph.x2 = s.box.x2 - s.margin.x2;
    s.graph.y1 = s.box.y1 + s.margin.y1;
    s.graph.y2 = s.box.y2 - s.margin.y2;
  }
  const qp_rect_struct& g = s.graph;
  // The device viewport is updated only for a rectangle with positive width and height.
  if (g.x1 < g.x2 && g.y1 < g.y2) {
    const double h = g.y2 - g.y1;
    const double slop = s.dflt_axis_slop_factor;
    // The viewport reaches 2·slop·h below and above the graph: h = 4 in with slop 0.05 adds 0.4 in
    // on each side.
    qp_set_graph_position_basic(g.x1, g.x2, g.y1 - 2 * slop * h, g.y2 + 2 * slop * h);
  }
}

void qp_set_page_border(double x1_b, double x2_b, double y1_b, double y2_b, opt_text units) {
  // Border widths are lengths, so they are converted as relative values. During the conversion
  // dflt_units is 2, the value qp_set_parameters uses with the set units, and it is reset to 1
  // afterwards.
  qp_com->dflt_units = 2;
  qp_to_inch_rel(x1_b, y1_b, qp_com->border.x1, qp_com->border.y1, units);
  qp_to_inch_rel(x2_b, y2_b, qp_com->border.x2, qp_com->border.y2, units);
  qp_com->dflt_units = 1;
  qp_set_graph_limits();
}

// ix and iy count cells from 1 at the lower left of the page less its border. With a usable width
// of 8 in, ix = 2 and ix_tot = 3, the box starts 8/3 ≈ 2.67 in in and is 2.67 in wide.
void qp_set_box(int ix, int iy, int ix_tot, int iy_tot) {
  qp_state_struct& s = *qp_com;
  const double w = s.page.x2 - s.page.x1 - s.border.x1 - s.border.x2;
  const double h = s.page.y2 - s.page.y1 - s.border.y1 - s.border.y2;
  s.box.x1 = s.page.x1 + s.border.x1 + w * (ix - 1) / ix_tot;
  s.box.x2 = s.box.x1 + w / ix_tot;
  s.box.y1 = s.page.y1 + s.border.y1 + h * (iy - 1) / iy_tot;
  s.box.y2 = s.box.y1 + h / iy_tot;
  // Clearing subgraph_on makes the graph follow the box and margins again.
  s.subgraph_on = false;
  qp_set_graph_limits();
}

void qp_set_margin(double x1_marg, double x2_marg, double y1_marg, double y2_marg, opt_text units) {
  qp_com->dflt_units = 2;
  qp_to_inch_rel(x1_marg, y1_marg, qp_com->margin.x1, qp_com->margin.y1, units);
  qp_to_inch_rel(x2_marg, y2_marg, qp_com->margin.x2, qp_com->margin.y2, units);
  qp_com->dflt_units = 1;
  qp_set_graph_limits();
}

// The left and bottom margins are given. The right and top margins are derived so that the graph
// has the given lengths: box width 6, x1_marg 1 and length 4 give margin.x2 = 1.
void qp_set_graph_placement(double x1_marg, double x_graph_len, double y1_marg, double y_graph_len,
                            opt_text units) {
  qp_state_struct& s = *qp_com;
  s.dflt_units = 2;
  qp_to_inch_rel(x1_marg, y1_marg, s.margin.x1, s.margin.y1, units);
  double w = 0, h = 0;
  qp_to_inch_rel(x_graph_len, y_graph_len, w, h, units);
  s.margin.x2 = (s.box.x2 - s.box.x1) - w - s.margin.x1;
  s.margin.y2 = (s.box.y2 - s.box.y1) - h - s.margin.y1;
  s.dflt_units = 1;
  qp_set_graph_limits();
}

void qp_subset_box(int ix, int iy, int ix_tot, int iy_tot, std::optional<double> x_marg,
                   std::optional<double> y_marg) {
  qp_state_struct& s = *qp_com;
  const double xm = x_marg.value_or(0), ym = y_marg.value_or(0);
  // The area inside the margins is split into cells with gaps xm and ym, taken as inches. An inner
  // width of 10 with 3 columns and xm = 0.5 gives w = 3, and column 2 starts 3.5 in from the
  // margin.
  const double w = (s.box.x2 - s.box.x1 - s.margin.x1 - s.margin.x2 - (ix_tot - 1) * xm) / ix_tot;
  const double h = (s.box.y2 - s.box.y1 - s.margin.y1 - s.margin.y2 - (iy_tot - 1) * ym) / iy_tot;
  s.graph.x1 = s.box.x1 + s.margin.x1 + (ix - 1) * (xm + w);
  s.graph.x2 = s.graph.x1 + w;
  s.graph.y1 = s.box.y1 + s.margin.y1 + (iy - 1) * (ym + h);
  s.graph.y2 = s.graph.y1 + h;
  // The flag keeps qp_set_graph_limits from resetting the graph to the box less the margins.
  s.subgraph_on = true;
  qp_set_graph_limits();
}

// Sets the border to the box's offsets from the page, so that a later one-cell qp_set_box(1, 1, 1,
// 1) gives back this box.
void qp_set_page_border_to_box() {
  qp_state_struct& s = *qp_com;
  s.border.x1 = s.box.x1 - s.page.x1;
  s.border.y1 = s.box.y1 - s.page.y1;
  s.border.x2 = s.page.x2 - s.box.x2;
  s.border.y2 = s.page.y2 - s.box.y2;
}

void qp_clear_page() {
  qp_clear_page_basic();
  // GIF pages are also painted white after the device clear.
  if (qp_com->page_type.starts_with("GIF")) {
    const qp_rect_struct p = qp_com->page;
    qp_paint_rectangle(p.x1, p.x2, p.y1, p.y2, "INCH/PAGE/LB", "white", "solid_fill");
  }
}

void qp_clear_box() {
  const qp_rect_struct b = qp_com->box;
  qp_paint_rectangle(b.x1, b.x2, b.y1, b.y2, "INCH/PAGE", "white", "solid_fill");
}

void qp_paint_rectangle(double x1, double x2, double y1, double y2, opt_text units, opt_text color,
                        opt_text fill_pattern) {
  // A rectangle with zero width or height is skipped before any conversion.
  if (x1 == x2 || y1 == y2) return;
  double x1i = 0, y1i = 0, x2i = 0, y2i = 0;
  qp_to_inch_abs(x1, y1, x1i, y1i, units);
  qp_to_inch_abs(x2, y2, x2i, y2i, units);
  // A missing colour or fill pattern comes from the current symbol attributes.
  const fixed_str<16> c = color ? fixed_str<16>(*color) : qp_com->symbol.color;
  const fixed_str<16> f = fill_pattern ? fixed_str<16>(*fill_pattern) : qp_com->symbol.fill_pattern;
  qp_paint_rectangle_basic(x1i, x2i, y1i, y2i, qp_string_to_enum(c.view(), "color"),
                           qp_string_to_enum(f.view(), "fill_pattern"));
}

// The axes and mirror flags are copied first, then the box, margin and border are applied in that
// order. Each of these three calls recomputes the graph limits.
void qp_set_layout(const qp_layout_args& a) {
  qp_plot_struct& p = qp_com->plot;
  if (a.x_axis) p.x = *a.x_axis;
  if (a.y_axis) p.y = *a.y_axis;
  if (a.x2_axis) p.x2 = *a.x2_axis;
  if (a.y2_axis) p.y2 = *a.y2_axis;
  if (a.x2_mirrors_x) p.x2_mirrors_x = *a.x2_mirrors_x;
  if (a.y2_mirrors_y) p.y2_mirrors_y = *a.y2_mirrors_y;
  if (a.box) qp_set_box((*a.box)[0], (*a.box)[1], (*a.box)[2], (*a.box)[3]);
  if (a.margin) {
    const std::string u(a.margin->units.trim());
    qp_set_margin(a.margin->x1, a.margin->x2, a.margin->y1, a.margin->y2, u);
  }
  if (a.page_border) {
    const std::string u(a.page_border->units.trim());
    qp_set_page_border(a.page_border->x1, a.page_border->x2, a.page_border->y1, a.page_border->y2, u);
  }
}

// For an unknown name, r keeps its default value and is still converted.
void qp_get_layout_attrib(std::string_view who, double& x1, double& x2, double& y1, double& y2, opt_text units) {
  const std::string_view w = support::trim_right(who);
  qp_rect_struct r;
  if (w == "PAGE")
    r = qp_com->page;
  else if (w == "BOX")
    r = qp_com->box;
  else if (w == "GRAPH")
    r = qp_com->graph;
  else if (w == "MARGIN")
    r = qp_com->margin;
  else if (w == "BORDER")
    r = qp_com->border;
  else
    qp_report(8, "qp_get_layout_attrib", "BAD \"WHO\": " + std::string(who));
  qp_com->dflt_units = 2;
  qp_from_inch_abs(r.x1, r.y1, x1, y1, units);
  qp_from_inch_abs(r.x2, r.y2, x2, y2, units);
  qp_com->dflt_units = 1;
}

// ------------------------------------------------------ layout parameters

double qp_text_height_to_inches(double height_pt) {
  // Capital height is 0.68 of the point size, scaled by text_scale, at 72 points per inch: 10 pt
  // at scale 1 gives 0.68·10/72 ≈ 0.094 in.
  return static_cast<double>(0.68f) * height_pt * qp_com->text_scale / 72.0;
}

// The descenders reach a third of the capital height below the baseline
// (measured on the device's font: 0.33), rounded up.
double qp_text_descent_to_inches(double height_pt) { return 0.35 * qp_text_height_to_inches(height_pt); }

double qp_text_len(std::string_view text) { return qp_text_len_basic(text); }

void qp_set_graph_attrib(std::optional<bool> draw_grid, std::optional<bool> draw_title) {
  if (draw_grid) qp_com->plot.draw_grid = *draw_grid;
  if (draw_title) qp_com->plot.draw_title = *draw_title;
}

// Only the non-null outputs are filled. Each units string is joined from its three stored parts.
void qp_get_parameters(double* text_scale, std::string* default_draw_units, std::string* default_set_units,
                       double* default_axis_slop_factor) {
  const qp_state_struct& s = *qp_com;
  if (text_scale) *text_scale = s.text_scale;
  if (default_set_units)
    qp_join_units_string(s.dflt_set_units[0].view(), s.dflt_set_units[1].view(), s.dflt_set_units[2].view(),
                         *default_set_units);
  if (default_draw_units)
    qp_join_units_string(s.dflt_draw_units[0].view(), s.dflt_draw_units[1].view(), s.dflt_draw_units[2].view(),
                         *default_draw_units);
  if (default_axis_slop_factor) *default_axis_slop_factor = s.dflt_axis_slop_factor;
}

void qp_set_parameters(std::optional<double> text_scale, opt_text default_draw_units, opt_text default_set_units,
                       std::optional<double> default_axis_slop_factor) {
  qp_state_struct& s = *qp_com;
  if (text_scale) s.text_scale = *text_scale;
  // Set units are split with dflt_units 2 and draw units with 1; dflt_units ends at 1 whatever was
  // given.
  if (default_set_units) {
    s.dflt_units = 2;
    qp_split_units_string(s.dflt_set_units[0], s.dflt_set_units[1], s.dflt_set_units[2], *default_set_units);
  }
  if (default_draw_units) {
    s.dflt_units = 1;
    qp_split_units_string(s.dflt_draw_units[0], s.dflt_draw_units[1], s.dflt_draw_units[2], *default_draw_units);
  }
  if (default_axis_slop_factor) s.dflt_axis_slop_factor = *default_axis_slop_factor;
  s.dflt_units = 1;
}

namespace {

// Gives axis z the tick spacing of axis t and puts its end ticks on
// multiples of it; the axis range only grows.
void axis_scale(qp_axis_struct& z, const qp_axis_struct& t) {
  z.dtick = t.dtick;
  z.minor_div = t.minor_div;
  z.places = t.places;
  const double d = z.dtick;
  // When the range is shorter than one step, the ticks go to the enclosing multiples, and they are
  // pushed one step apart each way if they coincide. With d = 1, min 0.2 and max 0.7, the ticks
  // are 0 and 1.
  if (z.max - z.min < d) {
    z.tick_max = d * static_cast<int>(std::ceil(z.max / d));
    z.tick_min = d * static_cast<int>(std::floor(z.min / d));
    if (z.tick_max == z.tick_min) {
      z.tick_max += d;
      z.tick_min -= d;
    }
  } else {
    // The end ticks may fall up to 0.3 step inside the data, or up to 0.7 step outside it. With d
    // = 2, max 9.2 gives ceil(4.3) = 5, so tick_max = 10, and min 0.5 gives tick_min = 0, so
    // major_div = 5.
    const double slack = static_cast<double>(0.3f);
    z.tick_max = d * static_cast<int>(std::ceil(z.max / d - slack));
    z.tick_min = d * static_cast<int>(std::floor(z.min / d + slack));
  }
  z.major_div = static_cast<int>(std::lround((z.tick_max - z.tick_min) / d));
  z.max = std::max(z.max, z.tick_max);
  z.min = std::min(z.min, z.tick_min);
}

}  // namespace

// The axis with fewer data units per inch takes the other's tick spacing, and its range only
// grows. Then the graph is narrowed along the direction whose data unit is longer, until one data
// unit has the same length in inches on both axes. "X" forces the x axis; any other word but "XY"
// forces y.
void qp_eliminate_xy_distortion(opt_text axis_to_scale) {
  const fixed_str<8> word(axis_to_scale.value_or("XY"));
  qp_state_struct& s = *qp_com;
  qp_axis_struct& ax = *s.plot.xx;
  qp_axis_struct& ay = *s.plot.yy;

  double sx = 0, sy = 0;
  qp_to_inch_rel(1, 1, sx, sy);
  const double gw = s.graph.x2 - s.graph.x1, gh = s.graph.y2 - s.graph.y1;
  if (word == "X" || (word == "XY" && (ax.max - ax.min) / gw < (ay.max - ay.min) / gh))
    axis_scale(ax, ay);
  else
    axis_scale(ay, ax);
  // The graph limits are reapplied before the scales are measured again, after the axis ranges
  // changed.
  qp_set_graph_limits();

  qp_to_inch_rel(1, 1, sx, sy);
  if (word == "X" || (word == "XY" && sx > sy)) {
    // For example, sx = 2 and sy = 1.5 give r = 0.75; a graph 8 in wide gets 1 in of extra margin
    // on each side, so it becomes 6 in wide and sx falls to 1.5.
    const double r = sy / sx;
    // The growth is split equally between both margins, which keeps the graph centred in its box.
    const double grow = (1 - r) * (s.graph.x2 - s.graph.x1) * 0.5;
    s.margin.x1 += grow;
    s.margin.x2 += grow;
  } else {
    const double r = sx / sy;
    const double grow = (1 - r) * (s.graph.y2 - s.graph.y1) * 0.5;
    s.margin.y1 += grow;
    s.margin.y2 += grow;
  }
  qp_set_graph_limits();
}

}  // namespace plot
