// Pages: an X11 window or a PostScript or GIF file. Opening a page pushes a
// plot state and a device record, so pages nest and closing one brings back
// the enclosing page's settings and device.
#include <string>

#include "plot/pgplot_interface.hpp"
#include "plot/quick_plot.hpp"
#include "support/out_io.hpp"
#include "support/fixed_text.hpp"
#include "support/strings.hpp"

namespace plot {

// Only the size conversion runs with a default units code of 2; once the device page is open it
// becomes 1. The first three letters of page_type pick the default file name: "GIF" gives
// quick_plot.gif, "PDF" gives quick_plot.pdf, and any other type gives quick_plot.ps.
void qp_open_page(std::string_view page_type, int* i_chan, std::optional<double> x_len, std::optional<double> y_len,
                  opt_text units, opt_text plot_file, std::optional<double> scale) {
  // Pushes a state for this page; the qp_restore_state in qp_close_page pops it and so restores
  // the enclosing page.
  qp_save_state(false);
  qp_state_struct& s = *qp_com;
  s.dflt_units = 2;
  s.page_type = page_type;
  const std::string_view t3 = s.page_type.view().substr(0, 3);
  if (t3 == "GIF")
    s.plot_file = "quick_plot.gif";
  else if (t3 == "PDF")
    s.plot_file = "quick_plot.pdf";
  else
    s.plot_file = "quick_plot.ps";
  if (plot_file && !support::trim_right(*plot_file).empty()) {
    // The given name is trimmed into a 200-character, blank-padded buffer, which is the width of
    // plot_file.
    std::string f(200, ' ');
    int len = 0;
    support::string_trim(*plot_file, f, len);
    s.plot_file = f;
  }

  double w = 0, h = 0;
  if (y_len) {
    const std::optional<std::string_view> u =
        (units && !support::trim_right(*units).empty()) ? units : std::nullopt;
    qp_to_inch_rel(x_len.value_or(0), *y_len, w, h, u);
  } else {
    qp_to_inch_rel(1, 1, w, h, "%PAGE");
  }
  // With y_len given but x_len omitted, x_len is passed as 0; a zero width falls back to a 7.8 by
  // 10.5 inch page.
  if (w == 0) {
    w = static_cast<double>(7.8f);
    h = 10.5;
  }
  s.page.x1 = 0;
  s.page.x2 = w;
  s.page.y1 = 0;
  s.page.y2 = h;

  // Scale multiplies only the size handed to the device; s.page keeps the unscaled inches.
  const double sc = scale.value_or(1.0);
  double x_page = 0, y_page = 0;
  qp_open_page_basic(s.page_type.view(), w * sc, h * sc, s.plot_file.view(), x_page, y_page, i_chan, sc);

  qp_set_box(1, 1, 1, 1);
  qp_com->dflt_units = 1;
  if (qp_com->page_type.starts_with("GIF")) qp_clear_page();
}

void qp_close_page() {
  // Copied before qp_restore_state, which brings back the enclosing state and so loses these
  // fields.
  const fixed_str<16> page_type = qp_com ? qp_com->page_type : fixed_str<16>();
  const fixed_str<200> plot_file = qp_com ? qp_com->plot_file : fixed_str<200>();
  qp_restore_state();
  // After this page's own save has been popped, a depth above 1 means saves without matching
  // restores, so every level is popped.
  if (ix_qp_com > 1) {
    support::out_io_line12(7, "qp_close_page",
                           {"THERE HAVE BEEN MORE CALLS TO QP_SAVE_STATE THAN CALLS TO QP_RESTORE_STATE!"});
    while (ix_qp_com > 0) qp_restore_state();
  }
  qp_close_page_basic();
  // The message is printed for PS and GIF pages but not for PDF pages.
  if (page_type.starts_with("PS") || page_type.starts_with("GIF"))
    support::out_io_line12(0, "qp_close_page", {"Written: " + plot_file.str()});
}

void qp_select_page(int iw) { qp_select_page_basic(iw); }

void qp_end() { qp_end_basic(); }

void qp_update_page() { qp_update_page_basic(); }

}  // namespace plot
