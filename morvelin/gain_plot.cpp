// The gain plot (see gain_plot.hpp).
#include "morvelin/gain_plot.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>

#include "gain_fit/gain_fit_mod.hpp"
#include "plot/quick_plot.hpp"
#include "reports/table_io.hpp"
#include "support/prompts.hpp"
#include "support/strings.hpp"

namespace morvelin {

namespace {

constexpr double xlen = 800, ylen = 540;  // window, points

// The usual gain axis; it is widened only to take in a gain outside it.
constexpr double gain_axis_low = 0.8, gain_axis_high = 1.2;

// The gains are marked by pluses of this height, points.
constexpr double plus_height = 10;
// Room, inches, between a marked value and the frame's end: half a plus
// and a point, so that the whole plus lies inside the frame.
constexpr double plus_room = (0.5 * plus_height + 1) / 72;
// Clear paper between every mark and every page edge, inches: more than
// the 1/8 inch a printer's margin may cut.
constexpr double paper_margin = 0.15;
// Share of the width between the page margins that a shrunk title fills:
// its glyphs may reach a little beyond the width the device measures.
constexpr double title_fill = 0.98;
// Ascenders and the dot of an "i" reach a little above the capital height.
constexpr double glyph_top = 1.05;

// Height of the title's baseline above the frame, inches: its descenders
// keep the layer's 0.05 inch, and half a plus more, above the frame (every
// plus lies inside the frame; the extra room keeps the title apart from
// the frame's top line and its ticks at a glance).
double title_raise() {
  return static_cast<double>(0.05f) + 0.5 * plus_height / 72 +
         plot::qp_text_descent_to_inches(plot::qp_com->graph_title.height);
}

std::string trim_right(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
  return std::string(s.substr(0, n));
}

// The name up to and including its first "." (empty when it has none).
std::string stem_of(const std::string& name) {
  const std::size_t dot = name.find('.');
  return dot == std::string::npos ? std::string() : name.substr(0, dot + 1);
}

}  // namespace

void gain_axis_range(const gain_plot_columns& bpm_gain, int j, double& low, double& high) {
  low = gain_axis_low;
  high = gain_axis_high;
  double g_min = 0, g_max = 0;
  if (!gain_extremes(bpm_gain, j, g_min, g_max)) return;
  low = std::min(low, g_min);
  high = std::max(high, g_max);
}

bool gain_extremes(const gain_plot_columns& bpm_gain, int j, double& g_min, double& g_max) {
  bool any = false;
  for (int i = 1; i <= j; ++i)
    for (int k = 1; k <= 4; ++k) {
      const double g = bpm_gain(i)(k);
      if (!std::isfinite(g)) continue;
      g_min = any ? std::min(g_min, g) : g;
      g_max = any ? std::max(g_max, g) : g;
      any = true;
    }
  return any;
}

void end_axis_on_ticks(plot::qp_axis_struct& a, double lo, double hi, double length, double room,
                       std::optional<double> lowest_tick) {
  if (a.type == "LOG" || !(a.dtick > 0) || a.major_div < 1 || !(length > 0)) return;
  if (lo > hi) std::swap(lo, hi);
  const double eps = 1e-9;
  // Ticks the scaling put below `lowest_tick` are dropped: the lower end
  // then lies between ticks.
  bool low_between = false;
  if (lowest_tick)
    while (a.major_div > 1 && a.tick_min < *lowest_tick - eps * a.dtick) {
      a.tick_min += a.dtick;
      --a.major_div;
      low_between = true;
    }
  // Whole steps below the first and above the last tick that take in the
  // axis range as scaled (the last tick may lie inside the data).
  int below = low_between ? 0 : std::max(0, static_cast<int>(std::ceil((a.tick_min - a.min) / a.dtick - eps)));
  int above = std::max(0, static_cast<int>(std::ceil((a.max - a.tick_max) / a.dtick - eps)));
  const double t0 = a.tick_min, t1 = a.tick_max;
  // When no tick may lie below `lowest_tick`, the lower end stops between
  // ticks, just `room` below lo: (lo - m) * length / (hi_end - m) = room.
  if (lowest_tick)
    while (below > 0 && t0 - below * a.dtick < *lowest_tick - eps * a.dtick) --below, low_between = true;
  const double r = room / length;
  auto lower_end = [&](double hi_end) {
    const double tick = t0 - below * a.dtick;
    return low_between ? std::min(tick, (lo - r * hi_end) / (1 - r)) : tick;
  };
  // One step more at an end whose outermost value lies closer to it than
  // `room`; the inches per unit shrink as the axis grows, so both ends are
  // looked at again after each step. A few steps always suffice: each adds
  // the same share of the axis.
  for (int step = 0; step < 50; ++step) {
    const double hi_end = t1 + above * a.dtick, lo_end = lower_end(hi_end);
    const double per_unit = length / (hi_end - lo_end);
    if (!low_between && (lo - lo_end) * per_unit < room) {
      if (lowest_tick && t0 - (below + 1) * a.dtick < *lowest_tick - eps * a.dtick)
        low_between = true;
      else
        ++below;
    } else if ((hi_end - hi) * per_unit < room) {
      ++above;
    } else {
      break;
    }
  }
  if (below == 0 && above == 0 && !low_between && a.min == a.tick_min && a.max == a.tick_max) return;
  a.tick_min = t0 - below * a.dtick;
  a.tick_max = t1 + above * a.dtick;
  a.major_div += below + above;
  a.min = lower_end(a.tick_max);
  a.max = a.tick_max;
  plot::qp_calc_axis_places(a);
}

void number_whole_bpms(plot::qp_axis_struct& a, double lo, double hi) {
  if (a.type == "LOG") return;
  const auto whole = [](double v) { return std::abs(v - std::round(v)) <= 1e-9 * std::max(1.0, std::abs(v)); };
  if (a.dtick >= 1 && whole(a.dtick) && whole(a.tick_min)) return;
  if (lo > hi) std::swap(lo, hi);
  double first = std::floor(lo) - 1;
  if (lo >= 0) first = std::max(first, 0.0);
  const double last = std::ceil(hi) + 1;
  a.tick_min = a.min = first;
  a.tick_max = a.max = last;
  a.dtick = 1;
  a.major_div = static_cast<int>(last - first);
  plot::qp_calc_axis_places(a);
}

namespace {

// Text beyond the frame on each side, inches from the frame to the
// outermost glyph.
struct text_room {
  double left = 0, right = 0, bottom = 0, top = 0;
};

// Width of the widest and of the first and last tick numbers of `a`,
// inches, in the axis-number text style.
struct number_widths {
  double widest = 0, first = 0, last = 0;
};
number_widths measure_numbers(const plot::qp_axis_struct& a) {
  number_widths w;
  plot::qp_save_state(true);
  plot::qp_set_text_attrib("AXIS_NUMBERS");
  for (int i = 0; i <= a.major_div; ++i) {
    std::string text(16, ' ');
    plot::qp_to_axis_number_text(a, i, text);
    const double len = plot::qp_text_len(text);
    w.widest = std::max(w.widest, len);
    if (i == 0) w.first = len;
    if (i == a.major_div) w.last = len;
  }
  plot::qp_restore_state();
  return w;
}

// Where the texts around the frame reach: the gain numbers and the rotated
// "gain" on the left, the BPM numbers (centred on their ticks, the first
// and last half beyond the frame) and "BPM" below, the title above.
text_room room_of_texts(const plot::qp_axis_struct& x, const plot::qp_axis_struct& y) {
  const plot::qp_state_struct& s = *plot::qp_com;
  const double h_num = plot::qp_text_height_to_inches(s.axis_number.height);
  const double h_lab = plot::qp_text_height_to_inches(s.axis_label.height);
  const double d_lab = plot::qp_text_descent_to_inches(s.axis_label.height);
  const double h_title = plot::qp_text_height_to_inches(s.graph_title.height);
  const number_widths xn = measure_numbers(x), yn = measure_numbers(y);
  text_room r;
  r.left = std::max(y.number_offset + yn.widest + y.label_offset + d_lab + glyph_top * h_lab, 0.5 * xn.first);
  r.right = 0.5 * xn.last;
  r.bottom = x.number_offset + h_num + x.label_offset + h_lab;  // "BPM" has no descenders
  r.top = title_raise() + glyph_top * h_title;
  return r;
}

}  // namespace

void draw_gain_page(double bpm_max, double bpm_min, const gain_plot_columns& bpm_gain,
                    const gain_plot_columns& bpm_mat, int j, const std::string& page_title) {
  plot::qp_state_struct& s = *plot::qp_com;
  // The BPM numbers stand as far below the frame as the lowest gain
  // number reaches under it, and a number offset more, so that the two
  // numbers at the corner keep the gap a number keeps from its axis.
  const double h_num = plot::qp_text_height_to_inches(s.axis_number.height);
  plot::qp_set_axis("X", {.number_offset = s.plot.y.number_offset + 0.5 * h_num});

  // BPMs are numbered in whole BPMs (see number_whole_bpms).
  plot::qp_calc_and_set_axis("X", bpm_min, bpm_max, 4, 8, "GENERAL");
  number_whole_bpms(s.plot.x, bpm_min, bpm_max);
  double gain_low = 0, gain_high = 0;
  gain_axis_range(bpm_gain, j, gain_low, gain_high);
  plot::qp_calc_and_set_axis("Y", gain_low, gain_high, 4, 8, "GENERAL");

  // The frame fills the page but for the texts around it and a clear
  // margin of paper on every side. The height depends on text heights
  // only; the gain axis then ends on ticks with room for every plus inside
  // the frame (the usual axis too, when a gain lies within half a plus of
  // its end). The width depends on the widths of the numbers; the BPM axis
  // gets room for the pluses of its first and last BPM, which may change
  // its last number, so the width is taken again. Neither axis numbers a
  // value below 0 unless one is plotted there.
  const double page_w = s.page.x2 - s.page.x1, page_h = s.page.y2 - s.page.y1;
  text_room room = room_of_texts(s.plot.x, s.plot.y);
  const double frame_h = page_h - 2 * paper_margin - room.bottom - room.top;
  double g_min = 0, g_max = 0;
  if (gain_extremes(bpm_gain, j, g_min, g_max))
    end_axis_on_ticks(s.plot.y, g_min, g_max, frame_h, plus_room,
                      g_min >= 0 ? std::optional<double>(0.0) : std::nullopt);
  for (int pass = 0; pass < 3; ++pass) {
    room = room_of_texts(s.plot.x, s.plot.y);
    const double frame_w = page_w - 2 * paper_margin - room.left - room.right;
    if (j > 0)
      end_axis_on_ticks(s.plot.x, bpm_min, bpm_max, frame_w, plus_room,
                        bpm_min >= 0 ? std::optional<double>(0.0) : std::nullopt);
  }
  room = room_of_texts(s.plot.x, s.plot.y);
  plot::qp_set_page_border(paper_margin + room.left, paper_margin + room.right, paper_margin + room.bottom,
                           paper_margin + room.top, "INCH");
  plot::qp_set_margin(0, 0, 0, 0, "INCH");
  plot::qp_set_box(1, 1, 1, 1);

  // The title is drawn here, raised so that a plus on the top frame stays
  // clear of it; the axes draw none.
  const std::string title = trim_right(page_title);
  const bool draw_title = s.plot.draw_title;
  s.plot.draw_title = false;
  plot::qp_draw_axes("BPM", "gain", title);
  s.plot.draw_title = draw_title;
  if (draw_title) {
    plot::qp_save_state(true);
    plot::qp_set_text_attrib("GRAPH_TITLE");
    const double frame_w = s.graph.x2 - s.graph.x1;
    // A title wider than the page between its margins (a long input name)
    // is drawn smaller, so that it fits there whole, centred on the frame.
    // A device's glyphs do not all scale with the height (they are fitted
    // to its pixels), so the width is measured again at each new height.
    // The smaller title keeps the top of the full one, at the page's margin.
    const double full_height = plot::qp_com->graph_title.height, raise = title_raise();
    const double centre = s.graph.x1 + 0.5 * frame_w;
    const double room_w =
        2 * std::min(centre - s.page.x1 - paper_margin, s.page.x2 - paper_margin - centre) * title_fill;
    for (int k = 0; k < 8; ++k) {
      const double width = plot::qp_text_len(title);
      if (!(width > room_w)) break;
      plot::qp_set_text_attrib("GRAPH_TITLE", plot::qp_com->graph_title.height * room_w / width);
    }
    const double lift = glyph_top * (plot::qp_text_height_to_inches(full_height) -
                                     plot::qp_text_height_to_inches(plot::qp_com->graph_title.height));
    plot::qp_draw_text_no_set(title, 0.5 * frame_w, s.graph.y2 - s.graph.y1 + raise + lift, "INCH", "CB");
    plot::qp_restore_state();
  }

  plot::qp_set_symbol_attrib("plus", plus_height, "red");
  // One vertical line per BPM through its four button gains, a red plus at each.
  for (int i = 1; i <= j; ++i) {
    double x[4], y[4];
    for (int k = 1; k <= 4; ++k) {
      x[k - 1] = bpm_mat(i)(k);
      y[k - 1] = bpm_gain(i)(k);
    }
    plot::qp_draw_data(x, y, true, 1);
  }
}

void plot_gains(double bpm_max, double bpm_min, const gain_plot_columns& bpm_gain, const gain_plot_columns& bpm_mat,
                int j) {
  const std::string out_file = trim_right(gain_fit::in_file_0);
  const std::size_t dot = out_file.find('.');
  // The stem keeps its dot; a name without a dot has an empty stem.
  const std::string stem = dot == std::string::npos ? std::string() : out_file.substr(0, dot + 1);
  // The copy is named after the file part of the input name only, so that it
  // lands in the working directory: a directory part (or a dot in one) never
  // puts it beside the input file or hides it as ".ps".
  const std::string copy_stem = stem_of(reports::input_table_name(out_file));
  // The stem once: every picture of the run, window or copy, has the same title.
  const std::string title = ("Fitted Gains" + stem).substr(0, 100);
  std::string device = "X";

  for (;;) {
    if (device[0] == 'X') {
      plot::qp_open_page("X", nullptr, xlen, ylen, "POINTS", std::nullopt, 1.0);
    } else if (device == "PS") {
      plot::qp_open_page("PS-L", nullptr, std::nullopt, std::nullopt, std::nullopt, copy_stem + "ps");
    } else {
      plot::qp_open_page("GIF-L", nullptr, std::nullopt, std::nullopt, std::nullopt, copy_stem + "gif");
    }
    draw_gain_page(bpm_max, bpm_min, bpm_gain, bpm_mat, j, title);

    if (device != "X") {
      plot::qp_close_page();
      return;
    }

    std::cout << " Postscript (p) or Gif (g) ";
    std::string ans(3, ' ');
    // giza's window keeps no picture of its own: it is redrawn while the
    // question waits, so a window moved over it does not wipe the plot.
    support::read_string("Postscript (p) or Gif (g) ? ", "no", ans, [] { plot::qp_update_page(); });
    ans.resize(3, ' ');
    support::upcase_string(ans);
    if (ans.find('N') != std::string::npos) return;
    if (ans.find('P') != std::string::npos) device = "PS";
    if (ans.find('G') != std::string::npos) device = "GIF";
  }
}

}  // namespace morvelin
