// Reading back what a PostScript page shows: its texts with their positions
// (ghostscript's text extraction) and its pixels (rendered to PNG, read with
// libgd).
#pragma once
#include <gd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "tests/plot/graphics_leaks.hpp"
#include "tests/plot/page_fixture.hpp"

namespace plot_test {

// One run of text: its characters and its extent in points, x from the
// page's left edge, y (the baseline) from its top edge. The baseline runs
// from (x0, y) to (x1, y_end): a text reading upward has x1 = x0 and y_end
// above y (smaller).
struct ps_text {
  std::string text;
  double x0 = 0, x1 = 0, y = 0, y_end = 0;
  double size = 0;  // the font's size, points
  double xc() const { return 0.5 * (x0 + x1); }
  std::vector<ps_text> chars;  // each character with its own extent
};

inline const std::vector<ps_text>& chars_of(const ps_text& t) { return t.chars; }

// The texts of the first page of `ps_file`, in drawing order: one run per
// text drawn. (The raw format: ghostscript's default one joins texts that
// sit side by side on nearby baselines, such as a y-axis number and the
// x-axis number beside it, into a single line.)
inline std::vector<ps_text> ps_texts(const std::string& ps_file) {
  const std::string xml = shell_output("gs -q -dNOPAUSE -dBATCH -sDEVICE=txtwrite -dTextFormat=0 -sOutputFile=- '" +
                                       ps_file + "' 2>/dev/null");
  std::vector<ps_text> out;
  static const std::regex span_re(
      R"re(<span bbox="([-\d.]+) ([-\d.]+) ([-\d.]+) ([-\d.]+)"[^>]*?size="([-\d.]+)"[^>]*>((?:.|\n)*?)</span>)re");
  static const std::regex char_re(R"re(<char bbox="([-\d.]+) ([-\d.]+) ([-\d.]+) ([-\d.]+)" c="([^"]*)")re");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), span_re); it != std::sregex_iterator(); ++it) {
    ps_text t;
    t.x0 = std::stod((*it)[1]);
    t.y = std::stod((*it)[2]);
    t.x1 = std::stod((*it)[3]);
    t.y_end = std::stod((*it)[4]);
    t.size = std::stod((*it)[5]);
    const std::string chars = (*it)[6];
    for (auto c = std::sregex_iterator(chars.begin(), chars.end(), char_re); c != std::sregex_iterator(); ++c) {
      std::string ch = (*c)[5];
      if (ch == "&quot;") ch = "\"";
      else if (ch == "&amp;") ch = "&";
      else if (ch == "&lt;") ch = "<";
      else if (ch == "&gt;") ch = ">";
      t.text += ch;
      ps_text one;
      one.text = ch;
      one.x0 = std::stod((*c)[1]);
      one.y = std::stod((*c)[2]);
      one.x1 = std::stod((*c)[3]);
      t.chars.push_back(one);
    }
    out.push_back(t);
  }
  return out;
}

// A rectangle on the page in points, x from the left edge, y from the top.
struct page_box {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // True when the two boxes come closer than `gap` points, or overlap.
  bool near(const page_box& o, double gap) const {
    return x1 < o.x2 + gap && o.x1 < x2 + gap && y1 < o.y2 + gap && o.y1 < y2 + gap;
  }
};

// The box that a text's glyphs may fill: along the baseline its extent,
// across it the page font's ascent above the baseline, 0.69 of the font's
// size, and, for a text with a glyph that descends (g, j, p, q, y, commas,
// brackets), its descent below, 0.22 (the serif font's ascender 0.683 and
// descender 0.217, rounded out); digits and capitals stand on the baseline.
// A text reading upward has its glyphs' tops to the left of its baseline;
// one reading downward, to the right.
inline page_box glyph_box(const ps_text& t) {
  const bool descends = t.text.find_first_of("gjpqy,;()[]{}|_") != std::string::npos;
  const double up = 0.69 * t.size, down = descends ? 0.22 * t.size : 0.0;
  if (t.y_end == t.y) return {t.x0, t.y - up, t.x1, t.y + down};
  if (t.y_end < t.y) return {t.x0 - up, t.y_end, t.x0 + down, t.y};
  return {t.x0 - down, t.y, t.x0 + up, t.y_end};
}

// The first text run equal to `s`, or nullptr.
inline const ps_text* find_text(const std::vector<ps_text>& v, const std::string& s) {
  for (const auto& t : v)
    if (t.text == s) return &t;
  return nullptr;
}

// The first text run equal to `s` that also satisfies `where` (its position),
// or nullptr.
template <class P>
inline const ps_text* find_text(const std::vector<ps_text>& v, const std::string& s, P where) {
  for (const auto& t : v)
    if (t.text == s && where(t)) return &t;
  return nullptr;
}

// A GIF page read back with libgd.
struct gif_image {
  gdImagePtr im = nullptr;
  explicit gif_image(const std::string& file) {
    if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
      im = gdImageCreateFromGif(f);
      std::fclose(f);
    }
  }
  ~gif_image() {
    if (im) gdImageDestroy(im);
  }
  gif_image(const gif_image&) = delete;
  gif_image& operator=(const gif_image&) = delete;
  int w() const { return gdImageSX(im); }
  int h() const { return gdImageSY(im); }
  int width() const { return w(); }
  int height() const { return h(); }
  std::array<int, 3> rgb(int x, int y) const {
    const int p = gdImageGetPixel(im, x, y);
    return {gdImageRed(im, p), gdImageGreen(im, p), gdImageBlue(im, p)};
  }
};

// The page rendered at 72 dots per inch: pixel (x, y) is the point x from
// the left and y from the top (at `dpi` dots per inch, dpi/72 pixels to the
// point).
struct ps_pixels {
  gdImagePtr im = nullptr;
  explicit ps_pixels(const std::string& ps_file, int dpi = 72) {
    const std::string png = ps_file + "." + std::to_string(dpi) + ".png";
    shell_output("gs -q -dNOPAUSE -dBATCH -sDEVICE=png16m -r" + std::to_string(dpi) + " -sOutputFile='" + png +
                 "' '" + ps_file + "' 2>/dev/null");
    if (std::FILE* f = std::fopen(png.c_str(), "rb")) {
      im = gdImageCreateFromPng(f);
      std::fclose(f);
    }
  }
  ~ps_pixels() {
    if (im) gdImageDestroy(im);
  }
  ps_pixels(const ps_pixels&) = delete;
  ps_pixels& operator=(const ps_pixels&) = delete;
  int width() const { return im ? gdImageSX(im) : 0; }
  int height() const { return im ? gdImageSY(im) : 0; }
  // Red, green and blue of a pixel.
  std::array<int, 3> rgb(int x, int y) const {
    const int c = gdImageTrueColor(im) ? gdImageTrueColorPixel(im, x, y) : gdImageGetTrueColorPixel(im, x, y);
    return {gdTrueColorGetRed(c), gdTrueColorGetGreen(c), gdTrueColorGetBlue(c)};
  }
  bool is_white(int x, int y) const {
    const auto c = rgb(x, y);
    return c[0] > 240 && c[1] > 240 && c[2] > 240;
  }
  // Number of pixels in the rectangle whose colour satisfies `pred`.
  template <class P>
  int count(int x1, int x2, int y1, int y2, P pred) const {
    int n = 0;
    for (int x = x1; x <= x2; ++x)
      for (int y = y1; y <= y2; ++y)
        if (x >= 0 && y >= 0 && x < width() && y < height() && pred(rgb(x, y))) ++n;
    return n;
  }
};

// The box of everything drawn on the first page of `ps_file`, in points
// from the page's lower-left corner. The page is rendered inside a larger
// one, so that marks beyond the page's edges are measured, not cut off.
struct ink_box {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool found = false;
};
inline ink_box ps_ink_box(const std::string& ps_file, double page_w, double page_h) {
  constexpr double m = 100;  // points of room around the page
  const std::string out = shell_output(
      "gs -q -dNOPAUSE -dBATCH -sDEVICE=bbox -dFIXEDMEDIA -dDEVICEWIDTHPOINTS=" + std::to_string(page_w + 2 * m) +
      " -dDEVICEHEIGHTPOINTS=" + std::to_string(page_h + 2 * m) + " -c '<</Install {" + std::to_string(m) + " " +
      std::to_string(m) + " translate}>> setpagedevice' -f '" + ps_file + "' 2>&1");
  ink_box b;
  static const std::regex re(R"(%%HiResBoundingBox: ([-\d.]+) ([-\d.]+) ([-\d.]+) ([-\d.]+))");
  std::smatch mm;
  if (std::regex_search(out, mm, re)) {
    b.x1 = std::stod(mm[1]) - m;
    b.y1 = std::stod(mm[2]) - m;
    b.x2 = std::stod(mm[3]) - m;
    b.y2 = std::stod(mm[4]) - m;
    b.found = b.x2 > b.x1;
  }
  return b;
}

inline bool reddish(const std::array<int, 3>& c) { return c[0] > 180 && c[1] < 100 && c[2] < 100; }
inline bool dark(const std::array<int, 3>& c) { return c[0] < 80 && c[1] < 80 && c[2] < 80; }

}  // namespace plot_test
