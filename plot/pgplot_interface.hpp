// Device layer of the plotting layer: the only code
// that calls PGPLOT (through giza). Positions and lengths arrive in page
// inches and are multiplied by the page scale; PGPLOT world coordinates are
// always device inches. Colours, symbols, fill and line patterns arrive as
// integer codes (quick_plot_struct name tables). One record per open page is
// kept on a stack of its own.
#pragma once
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "plot/quick_plot_struct.hpp"

namespace plot {

struct pg_interface_struct {
  fixed_str<16> page_type;
  fixed_str<100> plot_file;
  int i_chan = -1;                          // PGPLOT device identifier
  float qp_to_pg_text_height_factor = 0;    // PGPLOT character-height factor per point
  float page_scale = 0;                     // device inches per page inch
};

constexpr int pg_max_pages = 20;
extern std::array<pg_interface_struct, pg_max_pages + 1> pg_interface_save_com;
extern int i_save;                    // number of open pages
extern pg_interface_struct* pg_com;   // element i_save once a page is open
extern bool pg_allow_flush;           // state pushes and pops may begin and end batches
extern const std::array<int, 16> clist1;  // colour ramp of continuous colours

// Plain setters.
void qp_set_symbol_fill_basic(int fill);
void qp_set_line_width_basic(int line_width);
void qp_set_line_pattern_basic(int line_pattern);
void qp_set_clip_basic(bool clip);
void qp_set_char_size_basic(double height);  // points
void qp_clear_page_basic();
void qp_end_basic();

// Viewport and window both become the graph (page inches times the scale).
void qp_set_graph_position_basic(double x1, double x2, double y1, double y2);
// Character height for markers, evening out the sizes of the marker shapes
// when `uniform_size` is true.
void qp_set_symbol_size_basic(double height, int symbol_type, bool uniform_size);
// Drawing colour (or, with set_background, the text background colour).
// Negative codes are fatal; 17 and above are continuous colours.
void qp_set_color_basic(int ix_color, std::optional<bool> set_background = std::nullopt);
// Negative code: transparent text background.
void qp_set_text_background_color_basic(int color);
// Width of `text` (cut after its last non-blank) in page inches at the
// current character height.
double qp_text_len_basic(std::string_view text);
// justify: 0 left, 0.5 centre, 1 right; angle in degrees.
void qp_draw_text_basic(std::string_view text, int len_text, double x0, double y0, double angle, double justify);
void qp_draw_symbol_basic(double x, double y, int symbol);
// Unequal lengths are fatal; fewer than 2 points draw nothing. Points with a
// non-finite coordinate are skipped (the line is broken there).
void qp_draw_polyline_basic(std::span<const double> x, std::span<const double> y);
void qp_draw_arrow_basic(const std::array<double, 2>& r1, const std::array<double, 2>& r2, const qp_arrow_struct& arrow);
void qp_paint_rectangle_basic(double x1, double x2, double y1, double y2, int color, int fill_pattern);

// Device batches (nesting counted here; the device sees only 0 <-> 1).
void qp_save_state_basic();
void qp_restore_state_basic();
void qp_wait_to_flush_basic(bool wait);

// Opens "X" (X11 window), "PS"/"PS-L" (colour PostScript file) or
// "GIF"/"GIF-L" (GIF file) and pushes a page record. x_len, y_len: device
// inches (0 or less: the device's own size). x_page, y_page receive the view
// surface size in device inches. A device that cannot be opened ends the
// process.
void qp_open_page_basic(std::string_view page_type, double x_len, double y_len, std::string_view plot_file,
                        double& x_page, double& y_page, int* i_chan = nullptr,
                        std::optional<double> page_scale = std::nullopt);
// Closes the current device (a GIF is converted from its PNG rendering
// here), pops its record and selects the enclosing page's device again.
void qp_close_page_basic();
void qp_select_page_basic(int iw);
// Redraws the current window page (an X page) from the picture giza holds;
// nothing for a file page.
void qp_update_page_basic();

}  // namespace plot
