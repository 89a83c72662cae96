// Drawing attributes of the current state: symbol and arrow styles, the
// named line and text styles, the text background and the clip flag. Setting
// or selecting a style hands the whole style to the device layer.
#include <string>

#include "plot/pgplot_interface.hpp"
#include "plot/quick_plot.hpp"
#include "support/fixed_text.hpp"

namespace plot {

namespace {

// Maps a line style name, compared after its trailing blanks are cut, to that style's record in
// the current state `qp_com`; any other name gives null, which each caller reports. Example: "GRID
// " gives `&grid_line`.
qp_line_struct* line_style(std::string_view name) {
  const std::string_view n = support::trim_right(name);
  qp_state_struct& s = *qp_com;
  if (n == "STD") return &s.std_line;
  if (n == "GRID") return &s.grid_line;
  if (n == "PLOT") return &s.plot_line;
  if (n == "AXIS") return &s.axis_line;
  if (n == "LEGEND") return &s.legend_line;
  return nullptr;
}

// Same lookup for text styles; "AXIS_NUMBERS" selects the `axis_number` record. An unknown name
// gives null.
qp_text_struct* text_style(std::string_view name) {
  const std::string_view n = support::trim_right(name);
  qp_state_struct& s = *qp_com;
  if (n == "MAIN_TITLE") return &s.main_title;
  if (n == "GRAPH_TITLE") return &s.graph_title;
  if (n == "LEGEND") return &s.legend;
  if (n == "TEXT") return &s.text;
  if (n == "AXIS_NUMBERS") return &s.axis_number;
  if (n == "AXIS_LABEL") return &s.axis_label;
  return nullptr;
}

// Shared by the setter and the getter, so an unknown name passed to the getter is reported under
// the setter's name.
void bad_text_style(std::string_view who) {
  qp_report(8, "qp_set_text_attrib", "BAD \"WHO\": \"" + std::string(support::trim_right(who)) + "\"");
}

// Turns a stored style name into the integer code the device layer takes, looked up in the name
// table called `kind`.
int code(const fixed_str<16>& name, std::string_view kind) { return qp_string_to_enum(name.view(), kind); }

// A text output filled like an assignment: a non-empty caller's text keeps
// its length; an empty one receives the whole field.
template <std::size_t N>
void assign_out(std::string& out, const fixed_str<N>& v) {
  if (out.empty())
    out = std::string(v.view());
  else
    support::fassign(out, v.view());
}

}  // namespace

// Only the given fields change, but the whole symbol is sent again on every call. If `clip` is
// absent, the stored clip flag is still sent to the device.
void qp_set_symbol_attrib(opt_text type, std::optional<double> height, opt_text color, opt_text fill_pattern,
                          std::optional<int> line_width, std::optional<bool> clip) {
  qp_symbol_struct& sym = qp_com->symbol;
  if (type) sym.type = *type;
  if (height) sym.height = *height;
  if (color) sym.color = *color;
  if (fill_pattern) sym.fill_pattern = *fill_pattern;
  if (line_width) sym.line_width = *line_width;
  qp_set_clip(clip);
  // The size depends on the symbol type, so changing only the type also changes the marker height
  // when `uniform_symbol_size` is set.
  qp_set_symbol_size_basic(sym.height, code(sym.type, "symbol_type"), qp_com->uniform_symbol_size);
  qp_set_color_basic(code(sym.color, "color"));
  qp_set_symbol_fill_basic(code(sym.fill_pattern, "fill_pattern"));
  qp_set_line_width_basic(sym.line_width);
}

// Only stores the values in the state; nothing is sent to the device here.
void qp_set_arrow_attrib(opt_text color, std::optional<double> head_size, opt_text head_type,
                         std::optional<double> head_angle, std::optional<double> head_barb) {
  qp_arrow_struct& a = qp_com->arrow;
  if (color) a.color = *color;
  if (head_size) a.head_size = *head_size;
  if (head_type) a.head_type = *head_type;
  if (head_angle) a.head_angle = *head_angle;
  if (head_barb) a.head_barb = *head_barb;
}

// These replace or copy whole records and send nothing to the device. After `qp_set_symbol`, the
// device keeps the old settings until `qp_set_symbol_attrib` is called.
void qp_set_symbol(const qp_symbol_struct& symbol) { qp_com->symbol = symbol; }
void qp_set_arrow(const qp_arrow_struct& arrow) { qp_com->arrow = arrow; }
void qp_get_symbol_attrib(qp_symbol_struct& symbol) { symbol = qp_com->symbol; }
void qp_get_arrow_attrib(qp_arrow_struct& arrow) { arrow = qp_com->arrow; }

// An absent style means "STD". An unknown style returns before any field or the clip flag changes.
void qp_set_line_attrib(opt_text style, std::optional<int> width, opt_text color, opt_text pattern,
                        std::optional<bool> clip) {
  const std::string_view who = style.value_or("STD");
  qp_line_struct* l = line_style(who);
  if (!l) {
    qp_report(8, "qp_set_line_attrib", "UNKNOWN LINE \"STYLE\": " + std::string(who));
    return;  // without the exit: nothing changed, nothing sent
  }
  if (width) l->width = *width;
  if (color) l->color = *color;
  if (pattern) l->pattern = *pattern;
  // After the given fields are stored, the clip flag and all three line settings are sent to the
  // device, including any unchanged ones.
  qp_set_clip(clip);
  qp_set_color_basic(code(l->color, "color"));
  qp_set_line_width_basic(l->width);
  qp_set_line_pattern_basic(code(l->pattern, "line_pattern"));
}

// For an unknown name the report appears twice: once here, then again from `qp_set_line_attrib`,
// which also returns early. For a known name, the record is replaced and then sent with no
// overrides.
void qp_set_line(std::string_view who, const qp_line_struct& line) {
  qp_line_struct* l = line_style(who);
  if (l)
    *l = line;
  else
    qp_report(8, "qp_set_line", "UNKNOWN LINE \"WHO\": " + std::string(who));
  qp_set_line_attrib(who);
}

// On an unknown style, `line` is left as it was.
void qp_get_line_attrib(std::string_view style, qp_line_struct& line) {
  const qp_line_struct* l = line_style(style);
  if (!l) {
    qp_report(8, "qp_get_line_attrib", "UNKNOWN LINE \"STYLE\": " + std::string(style));
    return;
  }
  line = *l;
}

// With no argument, the stored flag is sent again unchanged.
void qp_set_clip(std::optional<bool> clip) {
  if (clip) qp_com->clip = *clip;
  qp_set_clip_basic(qp_com->clip);
}

// Height, colour and uniform spacing belong to the named style. The background and spacing factor
// are shared by all text styles, so setting them here changes them for every style.
void qp_set_text_attrib(std::string_view who, std::optional<double> height, opt_text color, opt_text background,
                        std::optional<bool> uniform_spacing, std::optional<double> spacing_factor) {
  qp_text_struct* t = text_style(who);
  if (!t) {
    bad_text_style(who);
    return;
  }
  qp_state_struct& s = *qp_com;
  if (height) t->height = *height;
  if (color) t->color = *color;
  if (uniform_spacing) t->uniform_spacing = *uniform_spacing;
  if (background) s.text_background = *background;
  if (spacing_factor) s.text_spacing_factor = *spacing_factor;
  // The height is scaled by the state's `text_scale`: a height of 10 with a scale of 1.5 sends 15
  // points.
  qp_set_char_size_basic(t->height * s.text_scale);
  qp_set_color_basic(code(t->color, "color"));
  qp_set_text_background_color_basic(code(s.text_background, "color"));
  qp_set_line_width_basic(1);
  // `this_text` is a copy of the style, so later changes to the named style do not reach it until
  // the next call.
  s.this_text = *t;
}

// A null pointer skips that output. An unknown name leaves all outputs untouched.
void qp_get_text_attrib(std::string_view who, double* height, std::string* color, std::string* background,
                        bool* uniform_spacing, double* spacing_factor) {
  const qp_text_struct* t = text_style(who);
  if (!t) {
    bad_text_style(who);  // reported under the setter's name
    return;
  }
  if (height) *height = t->height;
  if (color) assign_out(*color, t->color);
  if (uniform_spacing) *uniform_spacing = t->uniform_spacing;
  if (background) assign_out(*background, qp_com->text_background);
  if (spacing_factor) *spacing_factor = qp_com->text_spacing_factor;
}

}  // namespace plot
