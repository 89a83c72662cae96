// The gain plot (see gain_plot.hpp).
#include "morvelin/gain_plot.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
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
  for (int i = 1; i <= j; ++i)
    for (int k = 1; k <= 4; ++k) {
      const double g = bpm_gain(i)(k);
      if (!std::isfinite(g)) continue;
      low = std::min(low, g);
      high = std::max(high, g);
    }
}

void draw_gain_page(double bpm_max, double bpm_min, const gain_plot_columns& bpm_gain,
                    const gain_plot_columns& bpm_mat, int j, const std::string& page_title) {
  plot::qp_set_page_border(0.02, 0.02, 0.04, 0.04, "%PAGE");
  plot::qp_set_margin(0.02, 0.02, 0.015, 0.015, "%PAGE");
  plot::qp_set_box(1, 1, 1, 1);
  plot::qp_calc_and_set_axis("X", bpm_min, bpm_max, 4, 8, "GENERAL");
  double gain_low = 0, gain_high = 0;
  gain_axis_range(bpm_gain, j, gain_low, gain_high);
  plot::qp_calc_and_set_axis("Y", gain_low, gain_high, 4, 8, "GENERAL");
  plot::qp_draw_axes("BPM", "gain", trim_right(page_title));
  plot::qp_set_symbol_attrib("plus", 10.0, "red");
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
