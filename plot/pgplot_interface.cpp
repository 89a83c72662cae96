// The device layer: every call of PGPLOT (here giza's PGPLOT interface) is
// made in this file. giza differs from PGPLOT in a few places, which are
// handled here:
//  - there is no GIF driver: a GIF page is rendered to a PNG file and
//    converted with libgd when the page is closed, with the colour table's
//    colours kept exact (libgd's own quantiser shifts them);
//  - pgpap does not resize a PostScript page: a sized page is opened with
//    giza_open_device_size instead;
//  - giza appends the device's extension to a file name that lacks it: such
//    a page is rendered to a temporary name and renamed when closed;
//  - an unwritable file is only noticed at close: it is checked before the
//    device is opened;
//  - its colour table differs from PGPLOT's: the PGPLOT palette is selected
//    after every open;
//  - "_", "^", "{", "}" are text markup in giza: they are escaped;
//  - pgbbuf/pgebuf do not nest: the nesting is counted here;
//  - character sizes in inches are wrong: text is measured in world units,
//    which are device inches throughout this layer;
//  - non-finite coordinates draw stray lines: such points are skipped;
//  - its line styles 3 and 5 are not PGPLOT's: the patterns are mapped;
//  - its line-width unit is about twice PGPLOT's 0.005 inch: widths are
//    scaled;
//  - its markers are about a third of PGPLOT's size: they are drawn at a
//    larger character height;
//  - its capitals and digits are as tall as the character height, PGPLOT's
//    0.68 of it: text is drawn (and measured) at a smaller character height;
//  - it fills a rectangle outside the viewport while clipping is off:
//    clipping is on while a rectangle is painted;
//  - its page ends at the view surface: rotated text is kept inside it.
#include <cpgplot.h>
#include <gd.h>
#include <unistd.h>

// giza.h declares its C functions without C linkage for C++.
extern "C" {
#include <giza.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plot/pgplot_interface.hpp"
#include "plot/quick_plot.hpp"
#include "support/err_exit.hpp"
#include "support/file_slots.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/out_io.hpp"

namespace plot {

std::array<pg_interface_struct, pg_max_pages + 1> pg_interface_save_com;
int i_save = 0;
pg_interface_struct* pg_com = nullptr;
bool pg_allow_flush = true;
const std::array<int, 16> clist1{5, 10, 3, 9, 7, 8, 6, 13, 2, 11, 4, 12, 12, 15, 14, 1};

namespace {

// What this layer keeps per open page besides the page record.
struct page_extra {
  int batch_depth = 0;       // nesting of batches on this device
  std::string render_file;   // file giza writes, when it differs from plot_file
  std::string final_file;    // the page's output file
  bool to_gif = false;       // render_file is a PNG to be converted to GIF
};
std::array<page_extra, pg_max_pages + 1> extra;

// giza's marker size relative to PGPLOT's at the same character height
// (measured on a plus: 3.03 points against 10).
constexpr float giza_marker_scale = 3.3f;

// giza's capitals and digits are as tall as the character height (a 10 point
// "H" is 9.7 points tall, a "0" 10.1 points); PGPLOT's are 0.68 of it, which
// is what the layout above this layer leaves room for. Text is set at 0.7 of
// the height, so a 10 point "H" is 6.8 points tall as with PGPLOT; measuring
// (pgqtxt) uses the same character height as drawing.
constexpr float giza_text_scale = 0.7f;

// PGPLOT's line-width unit is 0.005 inch; giza's is 0.25 mm (width 3 would
// be 2.1 points in place of PGPLOT's 1.1). Widths are sent in giza's unit.
constexpr double pgplot_width_unit = 0.005 * 25.4 / 0.25;

bool page_open() { return i_save > 0 && pg_com != nullptr; }
float ps() { return pg_com->page_scale; }
float f(double v) { return static_cast<float>(v); }

// Text as PGPLOT would draw it: cut after its last non-blank, with giza's
// sub/superscript markup characters escaped.
std::string device_text(std::string_view text) {
  std::string out;
  for (char c : support::trim_right(text)) {
    if (c == '_' || c == '^' || c == '{' || c == '}') out += '\\';
    out += c;
  }
  return out;
}

// A rotated text (the y label) stands with its glyphs beside its baseline;
// placed where the layout puts its baseline, the glyphs may reach beyond the
// page edge, where PGPLOT's devices still had paper and giza's page has
// none. The text is moved, across the page, just far enough for its whole
// glyph box to lie on the page. The box is giza's ink box above the baseline
// (measured), widened by a descent of 0.3 of its height below the baseline
// and by a small pad for the edges of the ink.
void keep_rotated_text_on_page(const std::string& t, float angle, float justify, float& x, float& y) {
  if (t.empty()) return;
  float xb[4], yb[4];
  cpgqtxt(x, y, angle, justify, t.c_str(), xb, yb);
  // Corners 0 and 3 lie on the baseline, 1 and 2 on the top of the box.
  const float ux = xb[1] - xb[0], uy = yb[1] - yb[0];
  const float px[6] = {xb[0], xb[1], xb[2], xb[3], xb[0] - 0.3f * ux, xb[3] - 0.3f * ux};
  const float py[6] = {yb[0], yb[1], yb[2], yb[3], yb[0] - 0.3f * uy, yb[3] - 0.3f * uy};
  float x1, x2, y1, y2;
  cpgqvsz(1, &x1, &x2, &y1, &y2);
  constexpr float pad = 0.5f / 72;  // inches
  const auto shift = [&](const float* v, float lo, float hi) {
    const float vmin = *std::min_element(v, v + 6), vmax = *std::max_element(v, v + 6);
    if (vmin < lo + pad) return lo + pad - vmin;
    if (vmax > hi - pad) return std::max(hi - pad - vmax, lo + pad - vmin);
    return 0.0f;
  };
  x += shift(px, x1, x2);
  y += shift(py, y1, y2);
}

void begin_batch() {
  if (!page_open()) return;
  if (extra[i_save].batch_depth++ == 0) cpgbbuf();
}

void end_batch() {
  if (!page_open() || extra[i_save].batch_depth == 0) return;
  if (--extra[i_save].batch_depth == 0) cpgebuf();
}

void stop_process(int status) {
  std::cout.flush();
  std::exit(status);
}

// Whether `name` can be created or overwritten; a file created for the test
// is removed again.
bool can_create(const std::string& name) {
  const bool existed = access(name.c_str(), F_OK) == 0;
  std::FILE* fp = std::fopen(name.c_str(), "a");
  if (!fp) return false;
  std::fclose(fp);
  if (!existed) std::remove(name.c_str());
  return true;
}

std::string temp_name(const std::string& base, std::string_view ext) {
  return base + ".qp" + std::to_string(getpid()) + std::string(ext);
}

// The colours of the current device's colour table (indexes 0 to 15: the
// page's white and the drawing colours), as 8-bit red, green, blue.
std::vector<int> device_colours() {
  std::vector<int> table;
  for (int ci = 0; ci <= 15; ++ci) {
    float r = 0, g = 0, b = 0;
    cpgqcr(ci, &r, &g, &b);
    const auto c8 = [](float v) { return std::clamp(static_cast<int>(std::lround(v * 255.0f)), 0, 255); };
    table.push_back(gdTrueColor(c8(r), c8(g), c8(b)));
  }
  return table;
}

// The palette picture of a true-colour page. The colour table's colours come
// first, each with an entry of its own, so that the page's white and the
// drawing colours stay exact; the picture's other colours (the shades at the
// edges of anti-aliased lines and glyphs) fill the remaining entries by how
// often they occur, and a colour left without an entry takes the nearest one.
gdImagePtr page_palette_image(gdImagePtr im, const std::vector<int>& table) {
  const int w = gdImageSX(im), h = gdImageSY(im);
  gdImagePtr pal = gdImageCreate(w, h);
  if (!pal) return nullptr;
  std::unordered_map<int, int> index;  // true colour -> palette entry
  const auto allocate = [&](int c) {
    if (index.count(c) || gdImageColorsTotal(pal) >= gdMaxColors) return;
    index[c] = gdImageColorAllocate(pal, gdTrueColorGetRed(c), gdTrueColorGetGreen(c), gdTrueColorGetBlue(c));
  };
  for (int c : table) allocate(c);
  std::unordered_map<int, long> count;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ++count[gdImageGetTrueColorPixel(im, x, y) & 0xffffff];
  std::vector<std::pair<long, int>> by_count;
  for (const auto& [c, n] : count)
    if (!index.count(c)) by_count.emplace_back(n, c);
  std::sort(by_count.begin(), by_count.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  for (const auto& [n, c] : by_count) allocate(c);
  for (const auto& [c, n] : count)
    if (!index.count(c))
      index[c] = gdImageColorClosest(pal, gdTrueColorGetRed(c), gdTrueColorGetGreen(c), gdTrueColorGetBlue(c));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) gdImageSetPixel(pal, x, y, index[gdImageGetTrueColorPixel(im, x, y) & 0xffffff]);
  return pal;
}

// Converts the PNG rendering of a GIF page into the GIF file, with the
// device's colour table `table` kept exact; on a failed write of the GIF file
// `err` is the system's reason.
bool png_to_gif(const std::string& png, const std::string& gif, const std::vector<int>& table, int& err) {
  std::FILE* in = std::fopen(png.c_str(), "rb");
  if (!in) return false;
  gdImagePtr im = gdImageCreateFromPng(in);
  std::fclose(in);
  if (!im) return false;
  if (gdImageTrueColor(im)) {
    gdImagePtr pal = page_palette_image(im, table);
    gdImageDestroy(im);
    if (!pal) return false;
    im = pal;
  }
  errno = 0;
  std::FILE* out = std::fopen(gif.c_str(), "wb");
  bool ok = out != nullptr;
  if (out) {
    gdImageGif(im, out);
    const bool write_failed = std::ferror(out) != 0;
    ok = std::fclose(out) == 0 && !write_failed;
  }
  if (!ok) err = errno;
  gdImageDestroy(im);
  return ok;
}

// Whether a PostScript file the device has closed is complete: it ends with
// the document trailer, which a file cut short (a full disk) lacks.
bool postscript_complete(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return false;
  char tail[6] = {};
  const bool read = std::fseek(f, -6, SEEK_END) == 0 && std::fread(tail, 1, 6, f) == 6;
  std::fclose(f);
  return read && std::string_view(tail, 6) == "%%EOF\n";
}

// Closes the selected device and finishes its output file. A plot file that
// could not be written completely ends the run, naming the file and the
// system's reason.
void close_device(page_extra& e) {
  const std::vector<int> table = e.to_gif ? device_colours() : std::vector<int>();
  errno = 0;
  cpgclos();
  const int device_err = errno;  // the device reports a failed write only on standard error
  e.batch_depth = 0;
  if (e.final_file.empty()) return;  // a window
  bool ok = true;
  int err = 0;
  if (e.to_gif) {
    // A PNG rendering cut short does not decode.
    ok = png_to_gif(e.render_file, e.final_file, table, err);
    if (!ok && err == 0) err = device_err;
    std::remove(e.render_file.c_str());
  } else {
    const std::string& written = e.render_file.empty() ? e.final_file : e.render_file;
    ok = postscript_complete(written);
    if (!ok) err = device_err;
    if (!e.render_file.empty()) {
      if (ok && std::rename(e.render_file.c_str(), e.final_file.c_str()) != 0) {
        ok = false;
        err = errno;
      }
      std::remove(e.render_file.c_str());
    }
  }
  if (!ok) support::fatal_file_error("write", e.final_file, err);
  e = page_extra{};
}

}  // namespace

void qp_set_symbol_fill_basic(int fill) {
  if (page_open()) cpgsfs(fill);
}
void qp_set_line_width_basic(int line_width) {
  if (page_open()) giza_set_line_width(line_width * pgplot_width_unit);
}
void qp_set_line_pattern_basic(int line_pattern) {
  if (!page_open()) return;
  // giza numbers its patterns differently from PGPLOT: PGPLOT's 3
  // (dash-dot) is giza's 5 and PGPLOT's 5 (dash-dot-dot-dot) giza's 6; giza's
  // 3 is a long dash that PGPLOT lacks.
  int ls = line_pattern;
  if (line_pattern == 3) ls = 5;
  else if (line_pattern == 5) ls = 6;
  cpgsls(ls);
}
void qp_set_clip_basic(bool clip) {
  if (page_open()) cpgsclp(clip ? 1 : 0);
}
void qp_set_char_size_basic(double height) {
  if (page_open()) cpgsch(f(ps() * height * pg_com->qp_to_pg_text_height_factor) * giza_text_scale);
}
void qp_clear_page_basic() {
  if (page_open()) cpgpage();
}

void qp_end_basic() {
  while (i_save > 0) qp_close_page_basic();
  cpgend();
}

void qp_set_graph_position_basic(double x1, double x2, double y1, double y2) {
  if (!page_open()) return;
  const float s = ps();
  const float X1 = f(s * x1);
  float X2 = f(s * x2);
  if (X2 == X1) X2 = X2 + 1.0000001f;
  const float Y1 = f(s * y1);
  float Y2 = f(s * y2);
  if (Y2 == Y1) Y2 = Y2 * 1.0000001f;
  // A graph of zero height at y = 0 stays empty: giza would put its default
  // window in place of an empty one, so the previous viewport stays.
  if (Y2 == Y1) return;
  cpgvsiz(X1, X2, Y1, Y2);
  cpgswin(X1, X2, Y1, Y2);
}

void qp_set_symbol_size_basic(double height, int symbol_type, bool uniform_size) {
  if (!page_open()) return;
  float s = f(height * pg_com->qp_to_pg_text_height_factor);
  if (uniform_size) {
    const bool gif = pg_com->page_type.starts_with("GIF");
    const bool x_page = pg_com->page_type == "X";
    switch (symbol_type) {
      case 1: if (!gif) s = s * 2.0f; break;
      case 10: s = s * 0.73f; break;
      case 16: s = s * 1.56f; break;
      case 17: s = s * 1.6f; break;
      case 18: s = s * 1.3f; break;
      default: break;
    }
    if (x_page) {
      switch (symbol_type) {
        case 4: s = s * 0.89f; break;
        case 8: s = s * 0.55f; break;
        case 9: s = s * 0.59f; break;
        case 13: s = s * 1.22f; break;
        default: break;
      }
    } else if (symbol_type == 13) {
      s = s * 1.03f;
    }
  }
  cpgsch(f(ps() * s));
}

void qp_set_color_basic(int ix_color, std::optional<bool> set_background) {
  if (ix_color < 0) {
    support::write_list(std::cout, "ERROR IN QP_SET_PGPLOT: IX_COLOR ARGUMENT OUT OF RANGE:", ix_color);
    if (support::global_com.exit_on_error) support::err_exit();
    return;
  }
  const bool background = set_background.value_or(false);
  if (!page_open()) return;
  if (ix_color == 16) {
    // Transparent: no device colour. As a text background it means none; as
    // a drawing colour the current colour stays.
    if (background) cpgstbg(-1);
    return;
  }
  int index = ix_color;
  if (ix_color >= 17) {
    const double r = (ix_color - 17) / 2147483630.0;
    const int k = std::clamp(static_cast<int>(std::floor(12 * r)), 0, 15);
    index = clist1[static_cast<std::size_t>(k)];
  }
  if (background)
    cpgstbg(index);
  else
    cpgsci(index);
}

void qp_set_text_background_color_basic(int color) {
  if (color < 0) {
    if (page_open()) cpgstbg(color);
    return;
  }
  qp_set_color_basic(color, true);
}

double qp_text_len_basic(std::string_view text) {
  if (!page_open()) return 0;
  const std::string t = device_text(text);
  if (t.empty()) return 0;
  // World coordinates are device inches: the text box measures in inches.
  float xb[4], yb[4];
  cpgqtxt(0, 0, 0, 0, t.c_str(), xb, yb);
  const float width = *std::max_element(xb, xb + 4) - *std::min_element(xb, xb + 4);
  return static_cast<double>(width / ps());
}

void qp_draw_text_basic(std::string_view text, int /*len_text*/, double x0, double y0, double angle,
                        double justify) {
  if (!page_open()) return;
  const std::string t = device_text(text);
  float x = f(ps() * x0), y = f(ps() * y0);
  if (std::remainder(angle, 360.0) != 0) keep_rotated_text_on_page(t, f(angle), f(justify), x, y);
  cpgptxt(x, y, f(angle), f(justify), t.c_str());
}

void qp_draw_symbol_basic(double x, double y, int symbol) {
  if (!page_open() || !std::isfinite(x) || !std::isfinite(y)) return;
  // PGPLOT draws a marker about as tall as the character height; giza draws
  // its markers at about a third of it (a plus for 10 point characters is 3
  // points tall). The marker alone is drawn at the larger height, so that a
  // symbol of h points comes out about h points tall.
  float ch = 1;
  cpgqch(&ch);
  cpgsch(ch * giza_marker_scale);
  cpgpt1(f(ps() * x), f(ps() * y), symbol);
  cpgsch(ch);
}

void qp_draw_polyline_basic(std::span<const double> x, std::span<const double> y) {
  if (x.size() != y.size()) {
    support::write_list(std::cout, "ERROR IN QP_DRAW_POLYLINE_BASIC: X, Y COORD VECTORS HAVE");
    support::write_list(std::cout, "      UNEQUAL LENGTH!", static_cast<long long>(x.size()),
                        static_cast<long long>(y.size()));
    if (support::global_com.exit_on_error) support::err_exit();
    return;
  }
  if (x.size() < 2 || !page_open()) return;
  // The line is drawn in runs of finite points; a non-finite point breaks it.
  std::vector<float> xs, ys;
  xs.reserve(x.size());
  ys.reserve(x.size());
  auto flush = [&] {
    if (xs.size() >= 2) cpgline(static_cast<int>(xs.size()), xs.data(), ys.data());
    xs.clear();
    ys.clear();
  };
  const float s = ps();
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::isfinite(x[i]) && std::isfinite(y[i])) {
      xs.push_back(f(s * x[i]));
      ys.push_back(f(s * y[i]));
    } else {
      flush();
    }
  }
  flush();
}

void qp_draw_arrow_basic(const std::array<double, 2>& r1, const std::array<double, 2>& r2,
                         const qp_arrow_struct& arrow) {
  if (!page_open()) return;
  float ch = 0;
  int ci = 0;
  cpgqch(&ch);
  cpgqci(&ci);
  cpgsah(qp_string_to_enum(arrow.head_type.view(), "arrow_head_type"), f(arrow.head_angle), f(arrow.head_barb));
  cpgsch(f(arrow.head_size));
  cpgsci(qp_string_to_enum(arrow.color.view(), "color"));
  const float s = ps();
  cpgarro(f(s * r1[0]), f(s * r1[1]), f(s * r2[0]), f(s * r2[1]));
  cpgsch(ch);
  cpgsci(ci);
}

void qp_paint_rectangle_basic(double x1, double x2, double y1, double y2, int color, int fill_pattern) {
  if (color == 16 || fill_pattern == 2) return;
  if (!page_open()) return;
  qp_save_state_basic();
  qp_set_color_basic(color);
  cpgsfs(fill_pattern);
  float wx1, wx2, wy1, wy2, vx1, vx2, vy1, vy2;
  cpgqwin(&wx1, &wx2, &wy1, &wy2);
  cpgqvp(0, &vx1, &vx2, &vy1, &vy2);
  // giza confines a fill to the viewport only while clipping is on: with
  // the caller's clipping off the narrowed viewport would be ignored and the
  // whole graph filled. Clipping is on for the fill alone.
  int clip = 0;
  cpgqclp(&clip);
  cpgsclp(1);
  const float s = ps();
  cpgvsiz(f(s * x1), f(s * x2), f(s * y1), f(s * y2));
  cpgrect(wx1, wx2, wy1, wy2);
  cpgsvp(vx1, vx2, vy1, vy2);
  cpgsclp(clip);
  qp_restore_state_basic();
}

void qp_save_state_basic() {
  if (pg_allow_flush) begin_batch();
}

void qp_restore_state_basic() {
  if (pg_allow_flush) end_batch();
}

void qp_wait_to_flush_basic(bool wait) {
  pg_allow_flush = !wait;
  if (pg_allow_flush)
    end_batch();
  else
    begin_batch();
}

void qp_open_page_basic(std::string_view page_type, double x_len, double y_len, std::string_view plot_file,
                        double& x_page, double& y_page, int* i_chan, std::optional<double> page_scale) {
  const std::string_view type = support::trim_right(page_type);
  const std::string file(support::trim_right(plot_file));
  const bool is_x = type == "X";
  const bool is_ps = type == "PS" || type == "PS-L";
  const bool is_gif = type == "GIF" || type == "GIF-L";
  if (!is_x && !is_ps && !is_gif) {
    qp_report(9, "qp_open_page_bas", "ERROR: UNKNOWN PAGE_TYPE: " + std::string(page_type));
    return;
  }
  if (i_save >= pg_max_pages) {
    qp_report(8, "qp_open_page_bas", "TRYING TO OPEN TOO MANY PAGES!");
    return;
  }

  page_extra e;
  std::string device;
  if (is_x) {
    device = "/XWINDOW";
  } else {
    e.final_file = file;
    if (is_gif) {
      e.render_file = temp_name(file, ".png");
      e.to_gif = true;
      device = e.render_file + "/PNG";
    } else if (file.ends_with(".ps")) {
      device = file + "/CPS";
    } else {
      e.render_file = temp_name(file, ".ps");
      device = e.render_file + "/CPS";
    }
    if (file.empty() || !can_create(file) || (!e.render_file.empty() && !can_create(e.render_file))) {
      if (i_chan) *i_chan = 0;
      support::write_list(std::cout, "ERROR IN QP_OPEN_PAGE: CANNONT OPEN OUTPUT DEVICE!");
      stop_process(1);
    }
  }

  int id = 0;
  if (x_len > 0 && y_len > 0)
    id = giza_open_device_size(device.c_str(), "", x_len, y_len, GIZA_UNITS_INCHES);
  else
    id = cpgopen(device.c_str());
  if (is_x && id <= 0) stop_process(0);  // no window: the run ends here, as PGPLOT's driver would
  if (i_chan) *i_chan = id;
  if (id <= 0) {
    support::write_list(std::cout, "ERROR IN QP_OPEN_PAGE: CANNONT OPEN OUTPUT DEVICE!");
    stop_process(1);
  }

  cpgask(0);  // never wait for the user before a new page
  giza_set_colour_palette(GIZA_COLOUR_PALETTE_PGPLOT);
  if (is_x) {
    cpgscr(0, 1, 1, 1);
    cpgscr(1, 0, 0, 0);
  } else if (is_gif) {
    cpgscr(1, 0, 0, 0);
    cpgscr(0, 1, 1, 1);
  }

  float vx1, vx2, vy1, vy2;
  cpgqvsz(1, &vx1, &vx2, &vy1, &vy2);
  x_page = vx2;
  y_page = vy2;
  cpgpage();
  cpgsvp(0, 1, 0, 1);
  cpgswin(0, vx2, 0, vy2);

  // Character height per PGPLOT height factor, measured in world units
  // (inches here).
  float c = 1, hx = 0, hy = 0;
  cpgqch(&c);
  cpgqcs(4, &hx, &hy);

  ++i_save;
  pg_com = &pg_interface_save_com[static_cast<std::size_t>(i_save)];
  pg_com->i_chan = id;
  pg_com->qp_to_pg_text_height_factor = hx > 0 ? c / (hx * 72.0f) : 0.0f;
  pg_com->page_scale = f(page_scale.value_or(1.0));
  pg_com->page_type = page_type;
  pg_com->plot_file = plot_file;
  extra[static_cast<std::size_t>(i_save)] = e;
}

void qp_close_page_basic() {
  if (i_save <= 0) return;  // no page open: nothing to close
  close_device(extra[static_cast<std::size_t>(i_save)]);
  --i_save;
  pg_com = &pg_interface_save_com[static_cast<std::size_t>(i_save)];
  if (i_save != 0) cpgslct(pg_com->i_chan);
}

void qp_select_page_basic(int iw) {
  qp_report(9, "qp_select_page_basic", "NOT YET IMPLEMENTED!");
  if (page_open()) cpgslct(iw);
}

void qp_update_page_basic() {
  // giza draws its window from the program itself: what another window
  // covered is lost until the picture is copied to the window again.
  if (page_open() && pg_com->page_type == "X") cpgupdt();
}

}  // namespace plot

// giza's font and drawing libraries keep caches for the life of the process;
// in a build with the leak checker these are not leaks of this program.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libfreetype.so\nleak:libcairo.so\nleak:libpango\nleak:libX11.so\n";
}
