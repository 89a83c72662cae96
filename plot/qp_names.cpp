// Conversions between the names of colours, symbols, patterns and arrow
// heads and the integer codes the device layer takes; continuous colours.
#include <cmath>
#include <limits>
#include <span>

#include "plot/quick_plot.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/strings.hpp"

namespace plot {

namespace {

// Number of steps of the continuous colour range above its first code 17.
constexpr double continuous_steps = 2147483630.0;
constexpr double continuous_first = 17.0;

struct enum_kind {
  const std::string* names;  // the table, first row first
  int n_names;
  int first_code;
  int default_code;
  const char* default_text;
};

template <class T>
enum_kind kind_of(const T& table, int dflt_code, const char* dflt_text) {
  return {table.data(), static_cast<int>(T::extent), T::lbound, dflt_code, dflt_text};
}

std::optional<enum_kind> find_kind(std::string_view enum_type) {
  const std::string_view t = support::trim_right(enum_type);
  if (t == "color") return kind_of(qp_color_name, 1, "black");
  if (t == "fill_pattern") return kind_of(qp_symbol_fill_pattern_name, 1, "solid");
  if (t == "line_pattern") return kind_of(qp_line_pattern_name, 1, "solid");
  if (t == "symbol_type") return kind_of(qp_symbol_type_name, 9, "circle_dot");
  if (t == "arrow_head_type") return kind_of(qp_arrow_head_type_name, 1, "filled");
  return std::nullopt;
}

// v rounded to the nearest integer, halves away from zero, as a 32-bit
// code; values beyond the 32-bit range take the bounds of
// qp_continuous_color (above: Black, below: White).
int nearest_code(double v) {
  const double r = std::round(v);
  if (!(r <= static_cast<double>(std::numeric_limits<int>::max()))) return 1;
  if (r < static_cast<double>(std::numeric_limits<int>::min())) return 0;
  return static_cast<int>(r);
}

}  // namespace

int qp_string_to_enum(std::string_view enum_str, std::string_view enum_type, std::optional<int> ix_dflt,
                      bool* error) {
  if (error) *error = true;
  const auto kind = find_kind(enum_type);
  if (!kind) return ix_dflt.value_or(-1);

  // "Z" and a real number in 0..1: a colour of the continuous range.
  if (support::trim_right(enum_type) == "color" && !enum_str.empty() && enum_str.front() == 'Z') {
    double r = 0;
    if (support::is_real(enum_str.substr(1), false, &r)) {
      if (error) *error = false;
      return nearest_code(r * continuous_steps + continuous_first);
    }
    return ix_dflt.value_or(-2);
  }

  int ix = 0;
  support::match_word(enum_str, std::span<const std::string>(kind->names, static_cast<std::size_t>(kind->n_names)),
                      ix, false, false);
  if (ix > 0) {
    if (error) *error = false;
    return kind->first_code + ix - 1;
  }
  return ix_dflt.value_or(kind->default_code);
}

std::string qp_enum_to_string(int ix_enum, std::string_view enum_type, std::optional<std::string_view> str_dflt,
                              bool* error) {
  if (error) *error = true;
  const auto kind = find_kind(enum_type);
  std::string result;
  if (kind) {
    const bool is_color = support::trim_right(enum_type) == "color";
    const int last = kind->first_code + kind->n_names - 1;
    if (is_color && ix_enum > last) {
      if (error) *error = false;
      return support::ftext("Z" + support::fmt_f((ix_enum - continuous_first) / continuous_steps, 15, 13), 16);
    }
    if (ix_enum >= kind->first_code && ix_enum <= last) {
      if (error) *error = false;
      return support::ftext(support::downcase(kind->names[ix_enum - kind->first_code]), 16);
    }
    result = kind->default_text;
  } else {
    result = "????";
  }
  if (str_dflt) result = std::string(*str_dflt);
  return support::ftext(result, 16);
}

int qp_continuous_color(double real_color) {
  if (std::isnan(real_color)) return 1;  // not a number: the default colour, Black
  if (real_color > 1) return 1;
  if (real_color < 0) return 0;
  return static_cast<int>(std::round(real_color * continuous_steps + continuous_first));
}

double qp_continuous_color_inverse(int integer_color) {
  if (integer_color < 17) return 0.0;
  return static_cast<double>(integer_color - 17) / continuous_steps;
}

}  // namespace plot
