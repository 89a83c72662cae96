// Public header of the plotting layer (module quick_plot): pages, layout,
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

}  // namespace plot
