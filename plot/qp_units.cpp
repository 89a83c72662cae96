// Units strings ("INCH/PAGE/LB", "%BOX", "DATA"...) and the conversions
// between any units and page inches, for lengths and for positions.
#include <cmath>
#include <string>

#include "plot/quick_plot.hpp"
#include "support/fixed_text.hpp"

namespace plot {

namespace {

// Working storage of the parser and the conversions (not re-entrant).
fixed_str<20> work_units;
// The three words that qp_split_units_string last parsed. Each public conversion fills them first,
// and the helpers below then read them, so a helper gives a meaningful result only after a split
// in the same call.
fixed_str<8> w_type, w_region, w_corner;

// The value is widened from float, so the divisor is the float nearest 25.4 (about 25.399999618)
// and not the double 25.4.
constexpr double mm_per_inch = static_cast<double>(25.4f);
constexpr double points_per_inch = 72.0;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The state the conversions read: the current one, or the base state while
// no page is open.
qp_state_struct& state() { return qp_com ? *qp_com : qp_save_com[0]; }
// Uses the active x axis through xx, or plot.x while xx is still null.
const qp_axis_struct& axis_x() {
  const qp_plot_struct& p = state().plot;
  return p.xx ? *p.xx : p.x;
}
const qp_axis_struct& axis_y() {
  const qp_plot_struct& p = state().plot;
  return p.yy ? *p.yy : p.y;
}
bool is_log(const qp_axis_struct& a) { return a.type == "LOG"; }

// Leading blanks removed; returns the first word and leaves the rest in s.
std::string_view next_word(std::string_view& s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  // n counts up to the first blank. For example, s = "  BOX LB" returns "BOX" and leaves " LB" in
  // s.
  std::size_t n = 0;
  while (n < s.size() && !is_blank(s[n])) ++n;
  std::string_view w = s.substr(0, n);
  s.remove_prefix(n);
  return w;
}

void bad_units(std::string_view what, std::string_view units) {
  qp_report(8, "qp_split_units_string", std::string(what) + "\"" + std::string(support::trim_right(units)) + "\"");
}

// Any name other than "PAGE" or "BOX" gives the graph rectangle.
const qp_rect_struct& region_rect(std::string_view region) {
  const qp_state_struct& s = state();
  if (region == "PAGE") return s.page;
  if (region == "BOX") return s.box;
  return s.graph;
}

// Relative conversion with words already parsed.
void rel_to_inch(double x, double y, double& x_inch, double& y_inch) {
  // An unknown type, or "%" with any other region, writes nothing, so the outputs keep what the
  // caller put in them.
  const qp_state_struct& s = state();
  const std::string_view t = w_type.trim(), r = w_region.trim();
  if (t == "MM") {
    x_inch = x / mm_per_inch;
    y_inch = y / mm_per_inch;
  } else if (t == "INCH") {
    x_inch = x;
    y_inch = y;
  } else if (t == "POINTS") {
    x_inch = x / points_per_inch;
    y_inch = y / points_per_inch;
  } else if (t == "%" && (r == "PAGE" || r == "GRAPH" || r == "BOX")) {
    // With "%/PAGE" on a page 8.5 inches wide, x = 0.5 gives 0.5 * 8.5 = 4.25 inches.
    const qp_rect_struct& rc = region_rect(r);
    x_inch = x * (rc.x2 - rc.x1);
    y_inch = y * (rc.y2 - rc.y1);
  } else if (t == "DATA") {
    auto one = [](double v, const qp_axis_struct& a, double len) {
      // On a log axis the value is a ratio of data values. With min 1, max 100 and a graph 4
      // inches long, v = 10 gives 4 * ln10 / ln100 = 2 inches. A value v <= 0, or equal limits,
      // gives 1.0.
      if (is_log(a)) {
        if (v <= 0 || a.max == a.min) return 1.0;
        return len * std::log(v) / (std::log(a.max) - std::log(a.min));
      }
      // On a linear axis, equal limits give a length of 0 instead of dividing by zero.
      if (a.max == a.min) return 0.0;
      return v * len / (a.max - a.min);
    };
    x_inch = one(x, axis_x(), s.graph.x2 - s.graph.x1);
    y_inch = one(y, axis_y(), s.graph.y2 - s.graph.y1);
  }
}

void rel_from_inch(double x_inch, double y_inch, double& x, double& y) {
  const qp_state_struct& s = state();
  const std::string_view t = w_type.trim(), r = w_region.trim();
  if (t == "MM") {
    x = x_inch * mm_per_inch;
    y = y_inch * mm_per_inch;
  } else if (t == "INCH") {
    x = x_inch;
    y = y_inch;
  } else if (t == "POINTS") {
    x = x_inch * points_per_inch;
    y = y_inch * points_per_inch;
  } else if (t == "%" && (r == "PAGE" || r == "GRAPH" || r == "BOX")) {
    const qp_rect_struct& rc = region_rect(r);
    x = x_inch / (rc.x2 - rc.x1);
    y = y_inch / (rc.y2 - rc.y1);
  } else if (t == "DATA") {
    auto one = [](double v, const qp_axis_struct& a, double len) {
      // This inverts rel_to_inch. On a log axis, with min 1, max 100 and a length of 4, v = 2
      // gives f = 0.5 and (100/1)^0.5 = 10. A min of 0 gives 1.0.
      const double f = v / len;
      if (is_log(a)) {
        if (a.min == 0) return 1.0;
        return std::pow(a.max / a.min, f);
      }
      return f * (a.max - a.min);
    };
    x = one(x_inch, axis_x(), s.graph.x2 - s.graph.x1);
    y = one(y_inch, axis_y(), s.graph.y2 - s.graph.y1);
  }
}

// Origin of an absolute value in a non-data unit: the corner of the region.
void corner_origin(double& x0, double& y0) {
  // The corner word is read unpadded: 'L' picks x1 and anything else picks x2, 'B' picks y1 and
  // anything else picks y2. So "RT" gives (x2, y2).
  const qp_rect_struct& rc = region_rect(w_region.trim());
  const std::string_view c = w_corner.view();
  x0 = c[0] == 'L' ? rc.x1 : rc.x2;
  y0 = c[1] == 'B' ? rc.y1 : rc.y2;
}

}  // namespace

void qp_split_units_string(fixed_str<8>& u_type, fixed_str<8>& region, fixed_str<8>& corner, opt_text units) {
  const qp_state_struct& s = state();
  // A dflt_units of 1 picks the draw defaults; any other value picks the set defaults.
  const qp_units_words& d = s.dflt_units == 1 ? s.dflt_draw_units : s.dflt_set_units;
  // Copies first: the outputs may be the default words themselves.
  const qp_units_words dflt = d;
  u_type = dflt[0].view();
  region = dflt[1].view();
  corner = dflt[2].view();
  if (!units) return;

  work_units = *units;
  std::string w(work_units.view());
  // Only the first two '/' become blanks. A third one stays inside the corner word and fails the
  // corner check.
  for (int k = 0; k < 2; ++k) {
    const auto p = w.find('/');
    if (p != std::string::npos) w[p] = ' ';
  }
  std::string_view rest(w);
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  if (rest.empty()) return;

  std::string_view word;
  // '%' forms a word by itself, so "%PAGE" parses as type "%" and region "PAGE" even without a
  // slash.
  if (rest.front() == '%') {
    word = rest.substr(0, 1);
    rest.remove_prefix(1);
  } else {
    word = next_word(rest);
  }
  u_type = word;
  const std::string_view t = u_type.trim();
  if (t != "DATA" && t != "MM" && t != "INCH" && t != "POINTS" && t != "%") bad_units("BAD UNITS TYPE: ", *units);

  word = next_word(rest);
  // A missing region or corner keeps the default word set above.
  if (word.empty()) return;
  region = word;
  const std::string_view r = region.trim();
  if (r != "PAGE" && r != "BOX" && r != "GRAPH") bad_units("BAD REGION: ", *units);

  word = next_word(rest);
  if (word.empty()) return;
  corner = word;
  const std::string_view c = corner.trim();
  if (c != "LB" && c != "LT" && c != "RB" && c != "RT") bad_units("BAD CORNER: ", *units);

  if (!support::trim_right(rest).empty() && rest.find_first_not_of(" \t") != std::string_view::npos)
    bad_units("EXTRA CHARACTERS IN UNITS: ", *units);
}

void qp_join_units_string(std::string_view u_type, std::string_view region, std::string_view corner,
                          std::string& units) {
  const std::string joined = std::string(u_type) + "/" + std::string(region) + "/" + std::string(corner);
  if (units.empty())
    units = joined;
  else
    support::fassign(units, joined);
}

void qp_to_inch_rel(double x, double y, double& x_inch, double& y_inch, opt_text units) {
  qp_split_units_string(w_type, w_region, w_corner, units);
  rel_to_inch(x, y, x_inch, y_inch);
}

void qp_to_inch_abs(double x, double y, double& x_inch, double& y_inch, opt_text units) {
  qp_split_units_string(w_type, w_region, w_corner, units);
  // A data position is first made relative to the axis minimum, as a difference or, on a log axis,
  // as a ratio. It is then converted as a length and shifted by the graph's origin. With min 0,
  // max 10 and the graph at x1 = 1, x2 = 5, x = 5 gives 5 * 4 / 10 + 1 = 3 inches.
  if (w_type == "DATA") {
    auto rel = [](double v, const qp_axis_struct& a) {
      if (is_log(a)) return a.min == 0 ? 0.0 : v / a.min;
      return v - a.min;
    };
    rel_to_inch(rel(x, axis_x()), rel(y, axis_y()), x_inch, y_inch);
    x_inch += state().graph.x1;
    y_inch += state().graph.y1;
    return;
  }
  // The seeds are the caller's outputs, so a type that rel_to_inch does not handle passes them
  // through unchanged.
  double xi = x_inch, yi = y_inch;
  rel_to_inch(x, y, xi, yi);
  double x0 = 0, y0 = 0;
  corner_origin(x0, y0);
  // A type that matches no case leaves the outputs unchanged.
  if (w_type == "MM" || w_type == "INCH" || w_type == "POINTS" || w_type == "%") {
    const std::string_view r = w_region.trim();
    // In this case the outputs keep their values and no corner offset is added.
    if (w_type == "%" && r != "PAGE" && r != "BOX" && r != "GRAPH") return;
    x_inch = xi + x0;
    y_inch = yi + y0;
  }
}

void qp_to_inches_rel(std::span<const double> x, std::span<const double> y, std::span<double> x_inch,
                      std::span<double> y_inch, opt_text units) {
  // The loop runs over x.size(), so y and both output spans must be at least that long.
  for (std::size_t i = 0; i < x.size(); ++i) qp_to_inch_rel(x[i], y[i], x_inch[i], y_inch[i], units);
}

void qp_to_inches_abs(std::span<const double> x, std::span<const double> y, std::span<double> x_inch,
                      std::span<double> y_inch, opt_text units) {
  for (std::size_t i = 0; i < x.size(); ++i) qp_to_inch_abs(x[i], y[i], x_inch[i], y_inch[i], units);
}

void qp_from_inch_rel(double x_inch, double y_inch, double& x, double& y, opt_text units) {
  qp_split_units_string(w_type, w_region, w_corner, units);
  rel_from_inch(x_inch, y_inch, x, y);
}

void qp_from_inch_abs(double x_inch, double y_inch, double& x, double& y, opt_text units) {
  qp_split_units_string(w_type, w_region, w_corner, units);
  // This reverses the absolute data case. The graph origin is removed, the length becomes a
  // difference or a ratio, and then the axis minimum is added back or multiplied back.
  if (w_type == "DATA") {
    const qp_state_struct& s = state();
    double xr = 0, yr = 0;
    rel_from_inch(x_inch - s.graph.x1, y_inch - s.graph.y1, xr, yr);
    auto back = [](double v, const qp_axis_struct& a) { return is_log(a) ? v * a.min : v + a.min; };
    x = back(xr, axis_x());
    y = back(yr, axis_y());
    return;
  }
  // Non-data units are measured from the named corner of their region, so the corner is subtracted
  // before the relative conversion.
  double x0 = 0, y0 = 0;
  corner_origin(x0, y0);
  rel_from_inch(x_inch - x0, y_inch - y0, x, y);
}

void qp_convert_point_rel(double x_in, double y_in, opt_text units_in, double& x_out, double& y_out,
                          opt_text units_out) {
  // The seeds come from the outputs, so an input type that matches no case passes x_out and y_out
  // on as the inch values.
  double xi = x_out, yi = y_out;
  qp_to_inch_rel(x_in, y_in, xi, yi, units_in);
  x_out = xi;
  y_out = yi;
  // This second split overwrites the working words of the first. Only this order, converting to
  // inches before converting back, is sound.
  qp_from_inch_rel(xi, yi, x_out, y_out, units_out);
}

void qp_convert_point_abs(double x_in, double y_in, opt_text units_in, double& x_out, double& y_out,
                          opt_text units_out) {
  double xi = x_out, yi = y_out;
  qp_to_inch_abs(x_in, y_in, xi, yi, units_in);
  x_out = xi;
  y_out = yi;
  qp_from_inch_abs(xi, yi, x_out, y_out, units_out);
}

void qp_convert_rectangle_rel(const qp_rect_struct& rect1, qp_rect_struct& rect2) {
  // The target units are read from rect2 itself, so the caller must set rect2.units before the
  // call.
  const std::string u1(rect1.units.trim()), u2(rect2.units.trim());
  const qp_rect_struct in = rect1;  // rect1 and rect2 may be the same record
  qp_convert_point_rel(in.x1, in.y1, u1, rect2.x1, rect2.y1, u2);
  qp_convert_point_rel(in.x2, in.y2, u1, rect2.x2, rect2.y2, u2);
}

}  // namespace plot
