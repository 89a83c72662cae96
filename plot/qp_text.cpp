// Text drawing: a string at a position in any units with a justification
// code and an angle, and the main-title lines at the top of the page.
#include <cmath>
#include <string>

#include "plot/pgplot_interface.hpp"
#include "plot/quick_plot.hpp"

namespace plot {

namespace {

constexpr double pi = 3.141592653589793;

// Number of characters up to the last non-blank one.
int len_trim(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return static_cast<int>(n);
}

}  // namespace

double qp_justify(opt_text justify) {
  if (!justify) return 0;
  const char c = justify->empty() ? ' ' : (*justify)[0];
  if (c == 'C') return 0.5;
  if (c == 'R') return 1.0;
  if (c != 'L') qp_report(8, "qp_justify", "BAD \"JUSTIFY\": " + std::string(*justify));
  return 0;
}

void qp_draw_text_no_set(std::string_view text, double x, double y, opt_text units, opt_text justify,
                         std::optional<double> angle) {
  const int len = len_trim(text);
  if (len == 0) return;
  double x1 = 0, y1 = 0;
  qp_to_inch_abs(x, y, x1, y1, units);
  const double ang = angle.value_or(0.0);
  const double a = ang * pi / 180;
  const double h = qp_text_height_to_inches(qp_com->this_text.height);

  // Vertical justification: move the point down along the text's up
  // direction so that the baseline passes where the code asks.
  if (justify) {
    const double ux = -h * std::sin(a), uy = h * std::cos(a);
    const char v = justify->size() >= 2 ? (*justify)[1] : ' ';
    if (v == 'C') {
      x1 -= ux / 2;
      y1 -= uy / 2;
    } else if (v == 'T') {
      x1 -= ux;
      y1 -= uy;
    } else if (v != 'B') {
      qp_report(8, "qp_draw_text_no_set", "UNKNOWN \"JUSTIFY\": " + std::string(*justify));
    }
  }

  const double j = qp_justify(justify);
  if (!qp_com->this_text.uniform_spacing) {
    qp_draw_text_basic(text, len, x1, y1, ang, j);
    return;
  }
  // Uniform spacing: every character centred in a cell one text height wide.
  const double dx = h * std::cos(a), dy = h * std::sin(a);
  x1 -= ((len + 1) * j - 0.5) * dx;
  y1 -= ((len + 1) * j - 0.5) * dy;
  for (int i = 1; i <= len; ++i)
    qp_draw_text_basic(text.substr(static_cast<std::size_t>(i - 1), 1), 1, x1 + i * dx, y1 + i * dy, ang, 0.5);
}

void qp_draw_text(std::string_view text, double x, double y, const qp_text_args& a) {
  qp_save_state(true);
  qp_set_text_attrib("TEXT", a.height, a.color, a.background, a.uniform_spacing, a.spacing_factor);
  qp_draw_text_no_set(text, x, y, a.units, a.justify, a.angle);
  qp_restore_state();
}

void qp_draw_main_title(std::span<const std::string> lines, opt_text justify) {
  qp_save_state(true);
  qp_set_text_attrib("MAIN_TITLE");
  const double j = qp_justify(justify);
  const double f = static_cast<double>(0.8f) * j + static_cast<double>(0.1f);
  double x = 0, y = 0;
  qp_to_inch_abs(f, 1.0, x, y, "%PAGE");
  const double h = qp_text_height_to_inches(qp_com->main_title.height);
  for (const auto& line : lines) {
    y -= 1.5 * h;
    qp_draw_text_basic(line, len_trim(line), x, y, 0, j);
  }
  qp_restore_state();
}

}  // namespace plot
