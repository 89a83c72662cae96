// The four axes of a graph: lookup by name, choice of the axes that data
// coordinates use, setting and reading axis fields.
#include <algorithm>
#include <string>

#include "plot/quick_plot.hpp"
#include "support/fixed_text.hpp"

namespace plot {

// Trailing blanks are trimmed before matching. "XX" and "YY" give the axes currently chosen for
// data coordinates, and the other names give the fixed members. An unknown name is reported and
// leaves axis_ptr as it was, so callers start it at nullptr and test it afterwards.
void qp_pointer_to_axis(std::string_view axis_str, qp_axis_struct*& axis_ptr) {
  const std::string_view n = support::trim_right(axis_str);
  qp_plot_struct& p = qp_com->plot;
  if (n == "X")
    axis_ptr = &p.x;
  else if (n == "X2")
    axis_ptr = &p.x2;
  else if (n == "XX")
    axis_ptr = p.xx;
  else if (n == "Y")
    axis_ptr = &p.y;
  else if (n == "Y2")
    axis_ptr = &p.y2;
  else if (n == "YY")
    axis_ptr = p.yy;
  else
    qp_report(8, "qp_pointer_to_axis", "INVALID AXIS: " + std::string(axis_str));
}

// An absent argument leaves that direction's choice alone. The flag records whether the primary
// axis (X or Y) or the secondary one is active. A bad name is reported, and the earlier choice
// stays in force.
void qp_use_axis(opt_text x, opt_text y) {
  qp_plot_struct& p = qp_com->plot;
  if (x) {
    const std::string_view n = support::trim_right(*x);
    if (n == "X") {
      p.xx = &p.x;
      p.x_is_active_axis = true;
    } else if (n == "X2") {
      p.xx = &p.x2;
      p.x_is_active_axis = false;
    } else {
      qp_report(7, "qp_use_axi", "BAD \"X\": " + std::string(*x));
    }
  }
  if (y) {
    const std::string_view n = support::trim_right(*y);
    if (n == "Y") {
      p.yy = &p.y;
      p.y_is_active_axis = true;
    } else if (n == "Y2") {
      p.yy = &p.y2;
      p.y_is_active_axis = false;
    } else {
      qp_report(7, "qp_use_axi", "BAD \"Y\": " + std::string(*y));
    }
  }
}

// The whole-axis copy from a.axis is made first, so any single field also given in the same call
// overrides the copied value.
void qp_set_axis(std::string_view axis_str, const qp_set_axis_args& a) {
  qp_axis_struct* ax = nullptr;
  qp_pointer_to_axis(axis_str, ax);
  if (!ax) return;
  qp_plot_struct& p = qp_com->plot;
  const std::string_view name = support::trim_right(axis_str);

  if (a.axis) *ax = *a.axis;
  if (a.tick_min) ax->tick_min = *a.tick_min;
  if (a.tick_max) ax->tick_max = *a.tick_max;
  if (a.dtick) ax->dtick = *a.dtick;
  if (a.a_min) ax->min = *a.a_min;
  if (a.a_max) ax->max = *a.a_max;
  if (a.div) ax->major_div = *a.div;
  if (a.places) ax->places = *a.places;
  if (a.label) ax->label = *a.label;
  if (a.draw_label) ax->draw_label = *a.draw_label;
  if (a.draw_numbers) ax->draw_numbers = *a.draw_numbers;
  if (a.minor_div) ax->minor_div = *a.minor_div;
  // Setting minor_div_max clears minor_div to 0, which tells draw_axis to compute the minor count
  // with qp_calc_minor_div. Because of this order, a minor_div given in the same call is
  // discarded.
  if (a.minor_div_max) {
    ax->minor_div_max = *a.minor_div_max;
    ax->minor_div = 0;
  }
  // Giving X2 or Y2 its own limits ends its mirroring of the primary axis. An explicit mirror
  // argument is applied afterwards, so it wins over this.
  const bool limits = a.a_min || a.a_max;
  if (name == "X2" && limits) p.x2_mirrors_x = false;
  if (name == "Y2" && limits) p.y2_mirrors_y = false;
  if (a.mirror) {
    // Any name starting with X (X, X2 or XX) sets the single x mirror flag; names starting with Y
    // set the y flag.
    if (name.starts_with("X")) p.x2_mirrors_x = *a.mirror;
    if (name.starts_with("Y")) p.y2_mirrors_y = *a.mirror;
  }
  if (a.number_offset) ax->number_offset = *a.number_offset;
  if (a.label_offset) ax->label_offset = *a.label_offset;
  if (a.major_tick_len) ax->major_tick_len = *a.major_tick_len;
  if (a.minor_tick_len) ax->minor_tick_len = *a.minor_tick_len;
  if (a.ax_type) ax->type = *a.ax_type;

  // When ticks are reset (by default, whenever limits were given), the end ticks move to the axis
  // ends. A LOG axis gets one decade per major step. A linear axis splits its range by major_div,
  // with at least 1 division: min 0, max 10, div 4 gives dtick 2.5.
  const bool set_ticks = a.set_ticks ? *a.set_ticks : limits;
  if (set_ticks) {
    ax->tick_max = ax->max;
    ax->tick_min = ax->min;
    if (ax->type == "LOG")
      ax->dtick = 10.0;
    else
      ax->dtick = (ax->max - ax->min) / std::max(ax->major_div, 1);
  }
}

// Only the outputs whose pointers are non-null are filled, and the axis itself is never changed.
void qp_get_axis_attrib(std::string_view axis_str, const qp_get_axis_args& o) {
  qp_axis_struct* ax = nullptr;
  qp_pointer_to_axis(axis_str, ax);
  if (!ax) return;
  const qp_plot_struct& p = qp_com->plot;
  const std::string_view name = support::trim_right(axis_str);
  // An empty target string takes the whole value; a non-empty one is written through
  // support::fassign.
  auto text_out = [](std::string& out, std::string_view v) {
    if (out.empty())
      out = std::string(v);
    else
      support::fassign(out, v);
  };
  if (o.a_min) *o.a_min = ax->min;
  if (o.a_max) *o.a_max = ax->max;
  if (o.div) *o.div = ax->major_div;
  if (o.places) *o.places = ax->places;
  if (o.label) text_out(*o.label, ax->label.view());
  if (o.draw_label) *o.draw_label = ax->draw_label;
  if (o.draw_numbers) *o.draw_numbers = ax->draw_numbers;
  if (o.minor_div) *o.minor_div = ax->minor_div;
  // Reports the same x or y mirror flag whichever axis of that direction is named.
  if (o.mirror) {
    if (name.starts_with("X")) *o.mirror = p.x2_mirrors_x;
    if (name.starts_with("Y")) *o.mirror = p.y2_mirrors_y;
  }
  if (o.number_offset) *o.number_offset = ax->number_offset;
  if (o.label_offset) *o.label_offset = ax->label_offset;
  if (o.major_tick_len) *o.major_tick_len = ax->major_tick_len;
  if (o.minor_tick_len) *o.minor_tick_len = ax->minor_tick_len;
  if (o.ax_type) text_out(*o.ax_type, ax->type.view());
  if (o.tick_min) *o.tick_min = ax->tick_min;
  if (o.tick_max) *o.tick_max = ax->tick_max;
  if (o.dtick) *o.dtick = ax->dtick;
}

}  // namespace plot
