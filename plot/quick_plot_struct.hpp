// Records of the plotting layer: the plot state
// with its member records and defaults, the stack of saved states with the
// current state `qp_com`, and the fixed name tables of colours, symbols,
// fill patterns, line patterns and arrow heads with their conversions.
//
// Rectangles of the state hold page inches: inches from the page's
// lower-left corner, x to the right, y upwards. Text and symbol heights are
// in points (72 to the inch).
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "support/farray.hpp"

namespace plot {

// A blank-filled text of exactly N characters held in place (no heap, so a
// state push copies it without allocating). Storing a shorter text pads it
// with blanks, a longer one is cut. Comparison with == ignores trailing
// blanks on both sides.
template <std::size_t N>
struct fixed_str {
  std::array<char, N> c;

  fixed_str() { c.fill(' '); }
  fixed_str(std::string_view s) { assign(s); }  // NOLINT: implicit on purpose
  fixed_str(const char* s) { assign(s); }       // NOLINT
  fixed_str(const std::string& s) { assign(s); }  // NOLINT

  fixed_str& operator=(std::string_view s) { assign(s); return *this; }
  fixed_str& operator=(const char* s) { assign(s); return *this; }
  fixed_str& operator=(const std::string& s) { assign(s); return *this; }

  void assign(std::string_view s) {
    const std::size_t n = std::min(N, s.size());
    std::copy_n(s.data(), n, c.data());
    std::fill(c.begin() + static_cast<std::ptrdiff_t>(n), c.end(), ' ');
  }
  // All N characters, trailing blanks included.
  std::string_view view() const { return std::string_view(c.data(), N); }
  // Without trailing blanks.
  std::string_view trim() const {
    std::size_t n = N;
    while (n > 0 && c[n - 1] == ' ') --n;
    return std::string_view(c.data(), n);
  }
  std::string str() const { return std::string(trim()); }
  static constexpr std::size_t size() { return N; }
  bool starts_with(std::string_view p) const { return view().starts_with(p); }

  friend bool operator==(const fixed_str& a, std::string_view b) {
    std::string_view t = a.trim();
    while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
    return t == b;
  }
  template <std::size_t M>
  friend bool operator==(const fixed_str& a, const fixed_str<M>& b) { return a.trim() == b.trim(); }
  friend bool operator==(const fixed_str& a, const char* b) { return a == std::string_view(b); }
};

// --------------------------------------------------------------------------
// Member records of the plot state, with their default values.

struct qp_axis_struct {
  fixed_str<80> label;
  double min = 0;
  double max = 10;
  double tick_min = 0;
  double tick_max = 10;
  double eval_min = 0;
  double eval_max = 0;
  double dtick = 2;
  double number_offset = static_cast<double>(0.05f);   // inches, axis line to numbers
  double label_offset = static_cast<double>(0.05f);    // inches, numbers to label
  double major_tick_len = static_cast<double>(0.1f);   // inches
  double minor_tick_len = static_cast<double>(0.06f);  // inches
  fixed_str<16> label_color = "black";
  int major_div = 5;
  int major_div_nominal = 5;
  int minor_div = 0;  // 0: the axis drawing chooses
  int minor_div_max = 5;
  int places = 0;
  fixed_str<16> type = "LINEAR";    // "LINEAR" or "LOG"
  fixed_str<16> bounds = "GENERAL";
  int tick_side = 1;     // 1 into the graph, -1 out of it, 0 both
  int number_side = -1;  // -1 outside the graph, 1 inside
  bool draw_label = true;
  bool draw_numbers = true;
};

struct qp_plot_struct {
  fixed_str<80> title;
  qp_axis_struct x;   // bottom
  qp_axis_struct y;   // left
  qp_axis_struct x2;  // top
  qp_axis_struct y2;  // right
  qp_axis_struct* xx = nullptr;  // active horizontal axis: x or x2 of the same state
  qp_axis_struct* yy = nullptr;  // active vertical axis: y or y2 of the same state
  bool draw_box = true;
  bool draw_title = true;
  bool draw_grid = true;
  bool x2_mirrors_x = true;
  bool y2_mirrors_y = true;
  bool x_is_active_axis = false;  // set true by the first push
  bool y_is_active_axis = false;
};

struct qp_rect_struct {
  double x1 = 0;
  double x2 = 0;
  double y1 = 0;
  double y2 = 0;
  fixed_str<16> units;  // blank in the state; names the units of a rectangle handed in
};

struct qp_text_struct {
  double height = 12;  // points
  fixed_str<16> color = "black";
  bool uniform_spacing = false;
};

struct qp_line_struct {
  int width = 3;
  fixed_str<16> color = "black";
  fixed_str<16> pattern = "solid";
};

struct qp_symbol_struct {
  fixed_str<16> type = "circle_dot";
  double height = 10;  // points
  fixed_str<16> color = "black";
  fixed_str<16> fill_pattern = "solid_fill";
  int line_width = 3;
};

struct qp_arrow_struct {
  double head_angle = 30;  // degrees
  double head_barb = static_cast<double>(0.4f);
  double head_size = 1;
  fixed_str<16> head_type = "filled_arrow_hea";
  fixed_str<16> color = "black";
};

using qp_units_words = std::array<fixed_str<8>, 3>;  // unit type, region, corner

struct qp_state_struct {
  qp_plot_struct plot;
  qp_rect_struct page;
  qp_rect_struct box{1, 2, 1, 2, {}};
  qp_rect_struct graph{1, 2, 1, 2, {}};
  qp_rect_struct margin;
  qp_rect_struct border;
  qp_text_struct main_title{18, "black", false};
  qp_text_struct graph_title{20, "black", false};
  qp_text_struct legend{13, "black", false};
  qp_text_struct text{18, "black", false};
  qp_text_struct axis_number{12, "black", false};
  qp_text_struct axis_label{15, "black", false};
  qp_text_struct this_text{12, "black", false};
  qp_symbol_struct symbol;
  qp_arrow_struct arrow;
  qp_line_struct std_line{3, "black", "solid"};
  qp_line_struct plot_line{3, "black", "solid"};
  qp_line_struct axis_line{3, "black", "solid"};
  qp_line_struct legend_line{3, "black", "solid"};
  qp_line_struct grid_line{1, "light_grey", "solid"};
  double text_scale = 1.0;
  double text_spacing_factor = static_cast<double>(0.6f);
  double dflt_axis_slop_factor = 0.001;
  fixed_str<16> text_background = "not_set";
  int max_axis_zero_digits = 3;
  int dflt_units = 1;  // 1: dflt_draw_units in force, else dflt_set_units
  int max_digits = 8;
  fixed_str<200> plot_file;
  fixed_str<16> page_type;  // "X", "PS", "PS-L", "GIF", "GIF-L"
  qp_units_words dflt_draw_units{"DATA", "GRAPH", "LB"};
  qp_units_words dflt_set_units{"INCH", "PAGE", "LB"};
  bool subgraph_on = false;
  bool clip = false;
  bool buffer = false;  // the push that made this state began a device batch
  bool uniform_symbol_size = true;
};

// --------------------------------------------------------------------------
// The state stack, process-wide. Element 0 is the base
// state; element k the state at nesting depth k. `qp_com` is the current
// state, element `ix_qp_com`; it is set by the first push (qp_open_page).

constexpr int qp_max_states = 20;
extern std::array<qp_state_struct, qp_max_states + 1> qp_save_com;
extern int ix_qp_com;
extern qp_state_struct* qp_com;

// Puts the whole stack back to its initial state (depth 0, all elements at
// their defaults, `qp_com` unset). For tests and for a fresh start; closes
// no device.
void qp_reset_state_stack();

// --------------------------------------------------------------------------
// Name tables, indexed by the code each name stands for.

extern const support::farray<std::string, -1, 16> qp_color_name;
extern const support::farray<std::string, -1, 18> qp_symbol_type_name;
extern const support::farray<std::string, 1, 4> qp_symbol_fill_pattern_name;
extern const support::farray<std::string, 1, 5> qp_line_pattern_name;
extern const support::farray<std::string, 1, 2> qp_arrow_head_type_name;

// Code of the name `enum_str` (first word, case ignored, no abbreviation)
// of kind `enum_type` ("color", "fill_pattern", "line_pattern",
// "symbol_type", "arrow_head_type"; exact case). For "color", "Z" followed
// by a real number in 0..1 gives a continuous colour code. A name missing
// from its table gives `ix_dflt`, or the kind's default code, and leaves
// `*error` true; a found name sets it false.
int qp_string_to_enum(std::string_view enum_str, std::string_view enum_type, std::optional<int> ix_dflt = std::nullopt,
                      bool* error = nullptr);

// The lower-case name (16 characters, blank-padded) of code `ix_enum` of
// kind `enum_type`; a code outside the table gives `str_dflt` or the kind's
// default text with `*error` true.
std::string qp_enum_to_string(int ix_enum, std::string_view enum_type,
                              std::optional<std::string_view> str_dflt = std::nullopt, bool* error = nullptr);

}  // namespace plot
