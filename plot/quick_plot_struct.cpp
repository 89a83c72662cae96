// The state stack's storage and the constant name tables.
#include "plot/quick_plot_struct.hpp"

namespace plot {

// Holds qp_max_states + 1 = 21 states: the base state in element 0 and nesting depths 1..20.
std::array<qp_state_struct, qp_max_states + 1> qp_save_com;
int ix_qp_com = 0;
// Stays null until the first push points it at element ix_qp_com.
qp_state_struct* qp_com = nullptr;

void qp_reset_state_stack() {
  // Default-constructed states also set each plot's xx and yy back to null.
  qp_save_com.fill(qp_state_struct{});
  ix_qp_com = 0;
  qp_com = nullptr;
}

namespace {
template <class T>
T make_table(std::initializer_list<const char*> names) {
  // Stores the names at consecutive indices from the table's lower bound. In qp_color_name,
  // "Not_Set" lands at -1, "White" at 0 and "Transparent" at 16; in qp_symbol_type_name, the
  // placeholder lands at code 6.
  T t;
  int i = T::lbound;
  for (const char* n : names) t(i++) = n;
  return t;
}
}  // namespace

const support::farray<std::string, -1, 16> qp_color_name = make_table<support::farray<std::string, -1, 16>>(
    {"Not_Set", "White", "Black", "Red", "Green", "Blue", "Cyan", "Magenta", "Yellow", "Orange", "Yellow_Green",
     "Light_Green", "Navy_Blue", "Purple", "Reddish_Purple", "Dark_Grey", "Light_Grey", "Transparent"});

// Code 6 has no marker name of its own: its row holds a placeholder.
const support::farray<std::string, -1, 18> qp_symbol_type_name = make_table<support::farray<std::string, -1, 18>>(
    {"do_not_draw", "square", "dot", "plus", "times", "circle", "x_symbol", "---------------", "triangle",
     "circle_plus", "circle_dot", "square_concave", "diamond", "star5", "triangle_filled", "red_cross",
     "star_of_david", "square_filled", "circle_filled", "star5_filled"});

const support::farray<std::string, 1, 4> qp_symbol_fill_pattern_name =
    make_table<support::farray<std::string, 1, 4>>({"solid_fill", "no_fill", "hatched", "cross_hatched"});

const support::farray<std::string, 1, 5> qp_line_pattern_name =
    make_table<support::farray<std::string, 1, 5>>({"solid", "dashed", "dash_dot", "dotted", "dash_dot3"});

const support::farray<std::string, 1, 2> qp_arrow_head_type_name =
    make_table<support::farray<std::string, 1, 2>>({"Filled", "Outline"});

}  // namespace plot
