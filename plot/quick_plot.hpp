// Public header of the plotting layer: pages, layout,
// units, attributes and axes (first block), and the drawing operations
// (second block). Every operation works on the current plot state `qp_com`.
// Optional arguments left out keep the state's value or take the stated
// default; an absent units string takes the defaults in force.
#pragma once
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "plot/quick_plot_struct.hpp"

namespace plot {

using opt_text = std::optional<std::string_view>;

// ==========================================================================
// State, pages, units, layout, attributes, axes, names
// ==========================================================================

// Reports a bad argument at `level` (7, 8 or 9) from `routine`; for levels 8
// and 9 then ends the process through err_exit while exit_on_error is true.
void qp_report(int level, std::string_view routine, std::string_view line);

// ---- state stack
void qp_save_state(bool buffer_basic);
void qp_restore_state();
void qp_init_com_struct();
void qp_wait_to_flush(bool wait);

// ---- pages
void qp_open_page(std::string_view page_type, int* i_chan = nullptr, std::optional<double> x_len = std::nullopt,
                  std::optional<double> y_len = std::nullopt, opt_text units = std::nullopt,
                  opt_text plot_file = std::nullopt, std::optional<double> scale = std::nullopt);
void qp_close_page();
void qp_select_page(int iw);
void qp_end();
// Draws the current window page again from the picture the library holds
// (a window has no server of its own that keeps it while the program waits).
void qp_update_page();

// ---- units strings and conversions
void qp_split_units_string(fixed_str<8>& u_type, fixed_str<8>& region, fixed_str<8>& corner,
                           opt_text units = std::nullopt);
// The three words joined with "/" at their full lengths; `units` keeps its
// length when not empty.
void qp_join_units_string(std::string_view u_type, std::string_view region, std::string_view corner,
                          std::string& units);
void qp_to_inch_rel(double x, double y, double& x_inch, double& y_inch, opt_text units = std::nullopt);
void qp_to_inch_abs(double x, double y, double& x_inch, double& y_inch, opt_text units = std::nullopt);
void qp_to_inches_rel(std::span<const double> x, std::span<const double> y, std::span<double> x_inch,
                      std::span<double> y_inch, opt_text units = std::nullopt);
void qp_to_inches_abs(std::span<const double> x, std::span<const double> y, std::span<double> x_inch,
                      std::span<double> y_inch, opt_text units = std::nullopt);
void qp_from_inch_rel(double x_inch, double y_inch, double& x, double& y, opt_text units = std::nullopt);
void qp_from_inch_abs(double x_inch, double y_inch, double& x, double& y, opt_text units = std::nullopt);
void qp_convert_point_rel(double x_in, double y_in, opt_text units_in, double& x_out, double& y_out,
                          opt_text units_out);
void qp_convert_point_abs(double x_in, double y_in, opt_text units_in, double& x_out, double& y_out,
                          opt_text units_out);
void qp_convert_rectangle_rel(const qp_rect_struct& rect1, qp_rect_struct& rect2);

// ---- page, box, margin and graph layout
void qp_set_page_border(double x1_b, double x2_b, double y1_b, double y2_b, opt_text units = std::nullopt);
void qp_set_box(int ix, int iy, int ix_tot, int iy_tot);
void qp_set_margin(double x1_marg, double x2_marg, double y1_marg, double y2_marg, opt_text units = std::nullopt);
void qp_set_graph_placement(double x1_marg, double x_graph_len, double y1_marg, double y_graph_len,
                            opt_text units = std::nullopt);
void qp_subset_box(int ix, int iy, int ix_tot, int iy_tot, std::optional<double> x_marg = std::nullopt,
                   std::optional<double> y_marg = std::nullopt);
void qp_set_graph_limits();
void qp_set_page_border_to_box();
void qp_clear_page();
void qp_clear_box();
void qp_paint_rectangle(double x1, double x2, double y1, double y2, opt_text units = std::nullopt,
                        opt_text color = std::nullopt, opt_text fill_pattern = std::nullopt);

struct qp_layout_args {
  std::optional<qp_axis_struct> x_axis{}, y_axis{}, x2_axis{}, y2_axis{};
  std::optional<bool> x2_mirrors_x{}, y2_mirrors_y{};
  std::optional<std::array<int, 4>> box{};  // ix, iy, ix_tot, iy_tot
  std::optional<qp_rect_struct> margin{}, page_border{};
};
void qp_set_layout(const qp_layout_args& args);

// who: "PAGE", "BOX", "GRAPH", "MARGIN" or "BORDER".
void qp_get_layout_attrib(std::string_view who, double& x1, double& x2, double& y1, double& y2,
                          opt_text units = std::nullopt);

// ---- layout parameters and aspect correction
double qp_text_height_to_inches(double height_pt);
// Depth of the descenders (g, p, y) below the baseline of a text of
// `height_pt` points, in inches.
double qp_text_descent_to_inches(double height_pt);
double qp_text_len(std::string_view text);
void qp_set_graph_attrib(std::optional<bool> draw_grid = std::nullopt, std::optional<bool> draw_title = std::nullopt);
void qp_get_parameters(double* text_scale = nullptr, std::string* default_draw_units = nullptr,
                       std::string* default_set_units = nullptr, double* default_axis_slop_factor = nullptr);
void qp_set_parameters(std::optional<double> text_scale = std::nullopt, opt_text default_draw_units = std::nullopt,
                       opt_text default_set_units = std::nullopt,
                       std::optional<double> default_axis_slop_factor = std::nullopt);
void qp_eliminate_xy_distortion(opt_text axis_to_scale = std::nullopt);

// ---- drawing attributes
void qp_set_symbol_attrib(opt_text type = std::nullopt, std::optional<double> height = std::nullopt,
                          opt_text color = std::nullopt, opt_text fill_pattern = std::nullopt,
                          std::optional<int> line_width = std::nullopt, std::optional<bool> clip = std::nullopt);
void qp_set_arrow_attrib(opt_text color = std::nullopt, std::optional<double> head_size = std::nullopt,
                         opt_text head_type = std::nullopt, std::optional<double> head_angle = std::nullopt,
                         std::optional<double> head_barb = std::nullopt);
void qp_set_symbol(const qp_symbol_struct& symbol);
void qp_set_arrow(const qp_arrow_struct& arrow);
void qp_get_symbol_attrib(qp_symbol_struct& symbol);
void qp_get_arrow_attrib(qp_arrow_struct& arrow);
// style: "STD" (default), "GRID", "PLOT", "AXIS", "LEGEND".
void qp_set_line_attrib(opt_text style = std::nullopt, std::optional<int> width = std::nullopt,
                        opt_text color = std::nullopt, opt_text pattern = std::nullopt,
                        std::optional<bool> clip = std::nullopt);
void qp_set_line(std::string_view who, const qp_line_struct& line);
void qp_get_line_attrib(std::string_view style, qp_line_struct& line);
void qp_set_clip(std::optional<bool> clip = std::nullopt);
// who: "MAIN_TITLE", "GRAPH_TITLE", "LEGEND", "TEXT", "AXIS_NUMBERS", "AXIS_LABEL".
void qp_set_text_attrib(std::string_view who, std::optional<double> height = std::nullopt,
                        opt_text color = std::nullopt, opt_text background = std::nullopt,
                        std::optional<bool> uniform_spacing = std::nullopt,
                        std::optional<double> spacing_factor = std::nullopt);
// Text outputs are filled like assignments: a non-empty string keeps its
// length (cut or blank-padded), an empty one takes 16 characters.
void qp_get_text_attrib(std::string_view who, double* height = nullptr, std::string* color = nullptr,
                        std::string* background = nullptr, bool* uniform_spacing = nullptr,
                        double* spacing_factor = nullptr);

// ---- axis selection and axis attributes
// axis_str: "X", "X2", "XX", "Y", "Y2", "YY".
void qp_pointer_to_axis(std::string_view axis_str, qp_axis_struct*& axis_ptr);
void qp_use_axis(opt_text x = std::nullopt, opt_text y = std::nullopt);

struct qp_set_axis_args {
  std::optional<double> a_min{}, a_max{};
  std::optional<int> div{}, places{};
  opt_text label{};
  std::optional<bool> draw_label{}, draw_numbers{};
  std::optional<int> minor_div{}, minor_div_max{};
  std::optional<bool> mirror{};
  std::optional<double> number_offset{}, label_offset{}, major_tick_len{}, minor_tick_len{};
  opt_text ax_type{};
  std::optional<double> tick_min{}, tick_max{}, dtick{};
  std::optional<bool> set_ticks{};
  std::optional<qp_axis_struct> axis{};
};
void qp_set_axis(std::string_view axis_str, const qp_set_axis_args& args = {});

struct qp_get_axis_args {
  double* a_min = nullptr;
  double* a_max = nullptr;
  int* div = nullptr;
  int* places = nullptr;
  std::string* label = nullptr;
  bool* draw_label = nullptr;
  bool* draw_numbers = nullptr;
  int* minor_div = nullptr;
  bool* mirror = nullptr;
  double* number_offset = nullptr;
  double* label_offset = nullptr;
  double* major_tick_len = nullptr;
  double* minor_tick_len = nullptr;
  std::string* ax_type = nullptr;
  double* tick_min = nullptr;
  double* tick_max = nullptr;
  double* dtick = nullptr;
};
void qp_get_axis_attrib(std::string_view axis_str, const qp_get_axis_args& out);

// ---- continuous colours
int qp_continuous_color(double real_color);
double qp_continuous_color_inverse(int integer_color);

// ==========================================================================
// Drawing operations
// ==========================================================================

// ---- axis auto-scaling
// Scales the axis named `axis_str` ("X", "Y", ...) to round tick limits
// covering data_min..data_max (either order) with div_min..div_max major
// divisions. bounds: "GENERAL", "EXACT", "ZERO_AT_END", "ZERO_SYMMETRIC";
// axis_type: "LINEAR" (default) or "LOG"; slop_factor is accepted and unused.
void qp_calc_and_set_axis(std::string_view axis_str, double data_min, double data_max, int div_min, int div_max,
                          std::string_view bounds, opt_text axis_type = std::nullopt,
                          std::optional<double> slop_factor = std::nullopt);
// The division search: the count in div_min..div_max whose best ticks are
// the nicest (the smaller count on a tie) is left in `axis`.
void qp_calc_axis_params(double data_min, double data_max, int div_min, int div_max, qp_axis_struct& axis);
// Scales `axis` for the division count in its `major_div`; *niceness_score
// (higher is better) when asked for.
void qp_calc_axis_scale(double data_min, double data_max, qp_axis_struct& axis, double* niceness_score = nullptr);
// Score of the tick limits imin, imax (in grid units) for `divisions`.
double qp_axis_niceness(int imin, int imax, int divisions);
// Decimal places the tick numbers of `axis` need (negative: multiples of ten).
void qp_calc_axis_places(qp_axis_struct& axis);
// Minor divisions (at most div_max) between major ticks `delta` apart.
void qp_calc_minor_div(double delta, int div_max, int& divisions);

// ---- axis drawing
// Grid, the four axes and the graph title of the current graph. The labels
// go to the active x and y axes, the title to the plot.
void qp_draw_axes(opt_text x_lab = std::nullopt, opt_text y_lab = std::nullopt, opt_text title = std::nullopt,
                  std::optional<bool> draw_grid = std::nullopt);
// who: "X" or "X2" at y_pos (fraction of the graph height).
void qp_draw_x_axis(std::string_view who, double y_pos);
// who: "Y" or "Y2" at x_pos (fraction of the graph width).
void qp_draw_y_axis(std::string_view who, double x_pos);
// The number written at major tick ix_n (0 for the first) of `axis`,
// left-justified; `text` keeps its length when not empty (else 16).
void qp_to_axis_number_text(const qp_axis_struct& axis, int ix_n, std::string& text);
void qp_draw_grid();
void qp_draw_graph_title(std::string_view title);

// ---- drawing primitives
// Optional attributes of a symbol drawing (for this call only).
struct qp_symbol_args {
  opt_text units{};
  opt_text type{};
  std::optional<double> height{};  // points
  opt_text color{};
  opt_text fill_pattern{};
  std::optional<int> line_width{};
  std::optional<bool> clip{};
  std::optional<int> symbol_every{};  // qp_draw_symbols only
};
// Optional attributes of a line drawing (for this call only).
struct qp_line_args {
  opt_text units{};
  std::optional<int> width{};
  opt_text color{};
  opt_text line_pattern{};
  std::optional<bool> clip{};
  opt_text style{};  // line style name, "STD" when absent (not for ellipses)
};

// A data curve: polyline in the "PLOT" style through the thinned points
// (every symbol_every-th from the first; all when symbol_every <= 1), then
// the current symbol at the thinned points (none when symbol_every <= 0).
void qp_draw_data(std::span<const double> x_dat, std::span<const double> y_dat,
                  std::optional<bool> draw_line = std::nullopt, std::optional<int> symbol_every = std::nullopt,
                  std::optional<bool> clip = std::nullopt);
void qp_draw_symbols(std::span<const double> x, std::span<const double> y, const qp_symbol_args& a = {});
void qp_draw_symbol(double x, double y, const qp_symbol_args& a = {});
void qp_draw_polyline(std::span<const double> x, std::span<const double> y, const qp_line_args& a = {});
// With the device's current line attributes; touches no state.
void qp_draw_polyline_no_set(std::span<const double> x, std::span<const double> y, opt_text units = std::nullopt);
void qp_draw_line(double x1, double x2, double y1, double y2, const qp_line_args& a = {});
void qp_draw_rectangle(double x1, double x2, double y1, double y2, const qp_line_args& a = {});
void qp_draw_arrow(const std::array<double, 2>& r1, const std::array<double, 2>& r2, opt_text units = std::nullopt,
                   opt_text color = std::nullopt, std::optional<double> head_size = std::nullopt,
                   opt_text head_type = std::nullopt, std::optional<double> head_angle = std::nullopt,
                   std::optional<double> head_barb = std::nullopt);
// Angles in radians: theta_xy the tilt of the ellipse's x axis, angle0 the
// start and del_angle the signed sweep (default a full turn). `style` of the
// line arguments is not used: ellipses draw in the "STD" style.
void qp_draw_ellipse(double x0, double y0, double r_x, double r_y, std::optional<double> theta_xy = std::nullopt,
                     std::optional<double> angle0 = std::nullopt, std::optional<double> del_angle = std::nullopt,
                     const qp_line_args& a = {});
void qp_draw_circle(double x0, double y0, double r, std::optional<double> angle0 = std::nullopt,
                    std::optional<double> del_angle = std::nullopt, const qp_line_args& a = {});

// ---- text
// Horizontal fraction of a justification code's first letter: "L" 0,
// "C" 0.5, "R" 1; 0 when absent.
double qp_justify(opt_text justify = std::nullopt);
// Draws `text` with the current text style; justify: "LB" ... "RT";
// angle in degrees.
void qp_draw_text_no_set(std::string_view text, double x, double y, opt_text units = std::nullopt,
                         opt_text justify = std::nullopt, std::optional<double> angle = std::nullopt);
struct qp_text_args {
  opt_text units{};
  opt_text justify{};
  std::optional<double> height{};  // points
  opt_text color{};
  std::optional<double> angle{};  // degrees
  opt_text background{};
  std::optional<bool> uniform_spacing{};
  std::optional<double> spacing_factor{};
};
// Draws `text` in the "TEXT" style with the given attributes (this call only).
void qp_draw_text(std::string_view text, double x, double y, const qp_text_args& a = {});
// Title lines at the top of the page in the "MAIN_TITLE" style.
void qp_draw_main_title(std::span<const std::string> lines, opt_text justify = std::nullopt);

// ---- histogram
// Adjoining bars centred on the points (x_dat non-decreasing) within the x
// axis range, from y = 0 to the point, filled and outlined.
void qp_draw_histogram(std::span<const double> x_dat, std::span<const double> y_dat,
                       opt_text fill_color = std::nullopt, opt_text fill_pattern = std::nullopt,
                       opt_text line_color = std::nullopt, std::optional<bool> clip = std::nullopt);

// ---- graph in one call
void qp_set_graph(opt_text title = std::nullopt);
void qp_draw_graph(std::span<const double> x_dat, std::span<const double> y_dat, opt_text x_lab = std::nullopt,
                   opt_text y_lab = std::nullopt, opt_text title = std::nullopt,
                   std::optional<bool> draw_line = std::nullopt, std::optional<int> symbol_every = std::nullopt,
                   std::optional<bool> clip = std::nullopt);

// ---- legends
// The non-blank lines of `text` one below the other from the origin
// (default: 0.2 inch right of the graph's top right corner).
void qp_draw_text_legend(std::span<const std::string> text, std::optional<double> x_origin = std::nullopt,
                         std::optional<double> y_origin = std::nullopt, opt_text units = std::nullopt);
struct qp_curve_legend_args {
  opt_text units{};
  std::optional<std::span<const qp_line_struct>> line{};
  std::optional<double> line_length{};  // points, default 72
  std::optional<std::span<const qp_symbol_struct>> symbol{};
  std::optional<std::span<const std::string>> text{};
  std::optional<double> text_offset{};  // points, default 10
  std::optional<bool> draw_line{}, draw_symbol{}, draw_text{};
};
// One row per curve: a line sample, a symbol sample and a text.
void qp_draw_curve_legend(double x_origin, double y_origin, const qp_curve_legend_args& a = {});

// The column data-file reader qp_read_data is declared in plot/qp_read_data.hpp.

}  // namespace plot
