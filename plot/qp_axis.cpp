// Axis drawing: the grid, the four axes with lines, major and minor ticks,
// tick numbers and labels, the graph title, and the text of a tick number.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plot/quick_plot.hpp"
#include "support/err_exit.hpp"
#include "support/fortran_format.hpp"
#include "support/out_io.hpp"
#include "support/strings.hpp"

namespace plot {

namespace {

int nint(double v) { return static_cast<int>(std::lround(v)); }
int ifloor(double v) { return static_cast<int>(std::floor(v)); }

double graph_width() { return qp_com->graph.x2 - qp_com->graph.x1; }
double graph_height() { return qp_com->graph.y2 - qp_com->graph.y1; }

// Inch length along x (along_x) or y of a data distance (a ratio on a LOG axis).
double data_len(double d, bool along_x) {
  double xi = 0, yi = 0;
  if (along_x)
    qp_to_inch_rel(d, 1, xi, yi, "DATA");
  else
    qp_to_inch_rel(1, d, xi, yi, "DATA");
  return along_x ? xi : yi;
}

// One stroke in inches from the graph's lower-left corner.
void stroke(double x1, double y1, double x2, double y2) {
  const double x[2] = {x1, x2}, y[2] = {y1, y2};
  qp_draw_polyline_no_set(x, y, "INCH");
}

std::string itoa(long long v) { return std::to_string(v); }

// Tick layout of the scale axis along the drawn direction.
struct tick_layout {
  double x0_tick = 0;  // first major tick, inches from the graph edge
  double dx0 = 0;      // inches between major ticks
  int divisions = 0;
};

// Draws one axis, x-type (is_x) or y-type. `pos` is the fraction of the
// graph height (x-type) or width (y-type) at which the axis line lies.
void draw_axis(bool is_x, std::string_view who, double pos) {
  const char* routine = is_x ? "qp_draw_x_axis" : "qp_draw_y_axis";
  qp_save_state(true);
  qp_set_clip(false);

  qp_plot_struct& p = qp_com->plot;
  const std::string_view n1 = is_x ? "X" : "Y", n2 = is_x ? "X2" : "Y2";
  std::string_view name = who;
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  int sign = 0;
  qp_axis_struct* drawn = nullptr;
  if (name == n1) {
    sign = 1;
    drawn = is_x ? &p.x : &p.y;
    is_x ? qp_use_axis(n1) : qp_use_axis(std::nullopt, n1);
  } else if (name == n2) {
    sign = -1;
    drawn = is_x ? &p.x2 : &p.y2;
    is_x ? qp_use_axis(n2) : qp_use_axis(std::nullopt, n2);
    // A mirroring top (right) axis takes its scale from the bottom (left) one.
    if (is_x && p.x2_mirrors_x) qp_use_axis(n1);
    if (!is_x && p.y2_mirrors_y) qp_use_axis(std::nullopt, n1);
  } else {
    support::out_io_line12(7, routine, {"BAD AXIS NAME: " + std::string(who)});
    qp_restore_state();
    return;
  }
  const qp_axis_struct& sc = is_x ? *p.xx : *p.yy;  // the scale axis

  // Axis line.
  qp_set_line_attrib("AXIS");
  {
    const double fx[2] = {is_x ? 0.0 : pos, is_x ? 1.0 : pos};
    const double fy[2] = {is_x ? pos : 0.0, is_x ? pos : 1.0};
    qp_draw_polyline_no_set(fx, fy, "%GRAPH");
  }

  // Tick extents across the axis (up for x-type, right for y-type).
  double major1, major2, minor1, minor2;
  if (drawn->tick_side == 0) {
    major1 = sc.major_tick_len;
    major2 = -sc.major_tick_len;
    minor1 = sc.minor_tick_len;
    minor2 = -sc.minor_tick_len;
  } else {
    major1 = minor1 = 0;
    major2 = sc.major_tick_len * drawn->tick_side * sign;
    minor2 = sc.minor_tick_len * drawn->tick_side * sign;
  }
  const bool numbers_in = sign * sc.number_side == 1;
  const std::string justify = is_x ? (numbers_in ? "CB" : "CT") : (numbers_in ? "LC" : "RC");
  const double across0 = pos * (is_x ? graph_height() : graph_width());  // axis line
  const double along_len = is_x ? graph_width() : graph_height();

  // Draws a tick at `along` inches from the graph edge between the two
  // offsets across the axis.
  auto tick = [&](double along, double c1, double c2) {
    if (is_x)
      stroke(along, across0 + c1, along, across0 + c2);
    else
      stroke(across0 + c1, along, across0 + c2, along);
  };

  tick_layout t;
  if (sc.type == "LOG") {
    if (sc.tick_min <= 0 || sc.min <= 0) {
      support::out_io_line12(9, routine, {is_x ? "NEGATIVE VALUES ENCOUNTERED WHEN DRAWING LOG X-AXIS!"
                                               : "NEGATIVE VALUES ENCOUNTERED WHEN DRAWING LOG Y-AXIS!"});
      if (support::global_com.exit_on_error) support::err_exit();
      qp_restore_state();
      return;
    }
    const double span = data_len(sc.tick_max / sc.tick_min, is_x);
    t.x0_tick = data_len(sc.tick_min / sc.min, is_x);
    const int d_div = std::max(1, nint(std::log10(sc.dtick)));
    t.divisions = (nint(std::log10(sc.tick_max)) - nint(std::log10(sc.tick_min))) / d_div;
    t.dx0 = t.divisions == 0 ? 0.0 : span / t.divisions;
    // Minor ticks: at 2..9 times each decade for one decade per step; for
    // several decades per step, at each decade when allowed.
    if (d_div == 1) {
      for (int i = -1; i <= t.divisions; ++i)
        for (int j = 2; j <= 9; ++j) {
          const double r = static_cast<double>(static_cast<float>(i) + std::log10(static_cast<float>(j)));
          const double a = t.x0_tick + r * t.dx0;
          if (a >= 0 && a <= along_len) tick(a, minor1, minor2);
        }
    } else if (d_div <= std::max(sc.minor_div, sc.minor_div_max)) {
      for (int i = -1; i <= t.divisions; ++i)
        for (int k = 1; k < d_div; ++k) {
          const double a = t.x0_tick + (i + static_cast<double>(k) / d_div) * t.dx0;
          if (a >= 0 && a <= along_len) tick(a, minor1, minor2);
        }
    }
  } else {
    const double span = data_len(sc.tick_max - sc.tick_min, is_x);
    t.x0_tick = data_len(sc.tick_min - sc.min, is_x);
    t.divisions = sc.major_div;
    t.dx0 = t.divisions == 0 ? 0.0 : span / t.divisions;
    int m = sc.minor_div;
    if (m == 0) qp_calc_minor_div(sc.dtick, sc.minor_div_max, m);
    for (int i = -1; i <= t.divisions; ++i)
      for (int j = 1; j <= m - 1; ++j) {
        const double r = static_cast<double>(static_cast<float>(i) + static_cast<float>(j) / static_cast<float>(m));
        const double v = sc.tick_min + r * sc.dtick;
        if (v >= sc.min && v <= sc.max) tick(t.x0_tick + r * t.dx0, minor1, minor2);
      }
  }

  // Major ticks and numbers.
  qp_set_text_attrib("AXIS_NUMBERS");
  double number_len = 0;
  const double number_at = across0 + sign * sc.number_side * sc.number_offset;
  for (int i = 0; i <= t.divisions; ++i) {
    const double a = t.x0_tick + i * t.dx0;
    tick(a, major1, major2);
    if (!drawn->draw_numbers) continue;
    std::string text(16, ' ');
    qp_to_axis_number_text(sc, i, text);
    if (is_x) {
      qp_draw_text_no_set(text, a, number_at, "INCH", justify);
    } else {
      qp_draw_text_no_set(text, number_at, a, "INCH", justify);
      number_len = std::max(number_len, qp_text_len(text));
    }
  }

  // Label.
  if (drawn->draw_label && (is_x || !drawn->label.trim().empty())) {
    qp_set_text_attrib("AXIS_LABEL", std::nullopt, drawn->label_color.view());
    const std::string label = drawn->label.str();
    // A label whose descenders face the numbers (a rotated y label, an x
    // label above its numbers) stands off by its descent as well, so that
    // the gap to the numbers is the label offset from glyph to glyph.
    const double descent = qp_text_descent_to_inches(qp_com->axis_label.height);
    if (is_x) {
      const double h = qp_text_height_to_inches(qp_com->axis_number.height);
      const double d = numbers_in ? descent : 0.0;
      const double y = across0 + sign * sc.number_side * (sc.number_offset + sc.label_offset + h + d);
      qp_draw_text_no_set(label, 0.5 * graph_width(), y, "INCH", justify);
    } else {
      const double x =
          across0 + sign * sc.number_side * (sc.number_offset + sc.label_offset + number_len + descent);
      qp_draw_text_no_set(label, x, 0.5 * graph_height(), "INCH", "CB", -90.0 * sign * sc.number_side);
    }
  }
  qp_restore_state();
}

// Grid lines across the graph at the major ticks of `a`, each spanning the
// other axis `o`; vertical lines when `vertical`.
void grid_lines(const qp_axis_struct& a, const qp_axis_struct& o, bool vertical) {
  std::vector<double> at;
  if (a.type == "LOG") {
    if (a.tick_min <= 0) return;
    const int n = nint((std::log10(a.tick_max) - std::log10(a.tick_min)) / std::log10(a.dtick));
    for (int i = 0; i <= n; ++i) at.push_back(a.tick_min * std::pow(a.dtick, i));
  } else {
    for (int i = 0; i <= a.major_div; ++i) at.push_back(a.tick_min + i * a.dtick);
  }
  for (double v : at) {
    const double c[2] = {v, v}, s[2] = {o.min, o.max};
    if (vertical)
      qp_draw_polyline_no_set(c, s, "DATA");
    else
      qp_draw_polyline_no_set(s, c, "DATA");
  }
}

}  // namespace

void qp_draw_axes(opt_text x_lab, opt_text y_lab, opt_text title, std::optional<bool> draw_grid) {
  qp_save_state(true);
  qp_plot_struct& p = qp_com->plot;
  if (x_lab) p.xx->label = *x_lab;
  if (y_lab) p.yy->label = *y_lab;
  if (title) p.title = *title;
  if (draw_grid.value_or(p.draw_grid)) qp_draw_grid();
  qp_draw_x_axis("X", 0);
  qp_draw_x_axis("X2", 1);
  qp_draw_y_axis("Y", 0);
  qp_draw_y_axis("Y2", 1);
  if (qp_com->plot.draw_title) qp_draw_graph_title(qp_com->plot.title.view());
  qp_restore_state();
}

void qp_draw_x_axis(std::string_view who, double y_pos) { draw_axis(true, who, y_pos); }

void qp_draw_y_axis(std::string_view who, double x_pos) { draw_axis(false, who, x_pos); }

void qp_to_axis_number_text(const qp_axis_struct& axis, int ix_n, std::string& text) {
  if (text.empty()) text.assign(16, ' ');
  const std::size_t len = text.size();
  auto set = [&](std::string s) {
    int wl = 0;
    std::string out(len, ' ');
    support::string_trim(s, out, wl);
    text = out;
  };

  if (axis.type == "LOG") {
    const int e = nint(std::log10(axis.tick_min) + ix_n * std::log10(axis.dtick));
    static const char* const small[] = {"0.01", "0.1", "1", "10", "100", "1000"};
    set(e >= -2 && e <= 3 ? std::string(small[e + 2]) : "1E" + itoa(e));
    return;
  }

  const int max_digits = qp_com ? qp_com->max_digits : qp_save_com[0].max_digits;
  const int crit = qp_com ? qp_com->max_axis_zero_digits : qp_save_com[0].max_axis_zero_digits;
  const double effective_zero = std::max(std::abs(axis.tick_min), std::abs(axis.tick_max)) / std::pow(10.0, max_digits);
  const double v = axis.tick_min + ix_n * axis.dtick;
  if (std::abs(v) < effective_zero) {
    set("0");
    return;
  }

  const double sp_1e_4 = static_cast<double>(1e-4f);
  int n_log_min = 1000, n_log_max = -1000;
  for (int i = 0; i <= axis.major_div; ++i) {
    const double w = axis.tick_min + i * axis.dtick;
    if (std::abs(w) < effective_zero) continue;
    const int n = ifloor(std::log10(std::abs(w) + 1e-30) + sp_1e_4);
    n_log_min = std::min(n_log_min, n);
    n_log_max = std::max(n_log_max, n);
  }
  const int places = axis.places;
  int n_char = 1 + std::max(n_log_max, 0) + std::max(places, 0);
  if (axis.tick_min < 0 || axis.tick_max < 0) ++n_char;
  if (places > 0) ++n_char;

  const int n_log_delta = ifloor(std::log10(axis.dtick + 1e-30) + sp_1e_4);
  bool too_large = false, too_small = false;
  if (places <= 0 && n_log_delta > crit) {
    too_large = true;
    n_char -= n_log_delta;
  } else if (places > 0 && n_log_min < -crit) {
    too_small = true;
    n_char += n_log_delta;
  }
  if (n_char + 1 > static_cast<int>(len)) {
    set("*****");
    return;
  }

  if (too_large) {
    int p = places;
    const double big = std::abs(v * std::pow(10.0, p));
    if (big > 2147483647.0) p -= static_cast<int>(std::ceil(std::log10(big / 2147483647.0)));
    set(itoa(std::llround(v * std::pow(10.0, p))) + "E" + itoa(-p));
  } else if (too_small) {
    const int p = n_log_min + places;
    if (p <= 0)
      set(itoa(std::llround(v * std::pow(10.0, places))) + "E" + itoa(-places));
    else
      set(support::fmt_f(v * std::pow(10.0, -n_log_min), p + 4, p) + "E" + itoa(n_log_min));
  } else if (places <= 0) {
    const std::string f = support::fmt_f(v, n_char + 1, 0);
    set(f.substr(0, f.find('.')));
  } else {
    set(support::fmt_f(v, n_char, places));
  }
}

void qp_draw_grid() {
  qp_save_state(true);
  qp_set_line_attrib("GRID");
  const qp_plot_struct& p = qp_com->plot;
  grid_lines(*p.yy, *p.xx, false);
  grid_lines(*p.xx, *p.yy, true);
  qp_restore_state();
}

void qp_draw_graph_title(std::string_view title) {
  std::string_view t = title;
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (t.empty()) return;
  qp_set_text_attrib("GRAPH_TITLE");
  // The title's descenders, not only its baseline, stand 0.05 inch above the graph.
  const double raise = static_cast<double>(0.05f) + qp_text_descent_to_inches(qp_com->graph_title.height);
  qp_draw_text_no_set(t, 0.5 * graph_width(), graph_height() + raise, "INCH", "CB");
}

}  // namespace plot
