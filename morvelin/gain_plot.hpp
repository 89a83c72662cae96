// The gain plot at the end of a run: the normalised gains of the four
// buttons of every fitted BPM against BPM number, in an X11 window and, on
// request, in a PostScript or GIF copy.
#pragma once

#include <optional>
#include "gain_fit/model.hpp"
#include "plot/quick_plot_struct.hpp"
#include "support/farray.hpp"

namespace morvelin {

// Plot columns 1..j; there is room for a column for every BPM number 0..5000.
using gain_plot_columns = support::farray<gain_fit::buttons4, 0, 5001>;

// bpm_max, bpm_min: the largest and smallest BPM number processed;
// bpm_gain(i)(k): the normalised gain of button k in plot column i;
// bpm_mat(i)(k): the BPM number of column i; columns 1..j are drawn.
// Opens an 800 x 540 point window page titled "Fitted Gains" followed by the
// stem of the current input name (in_file_0 up to and including its first
// "."), then asks " Postscript (p) or Gif (g) " / "Postscript (p) or Gif (g) ? "
// for a copy into stem + "ps" or stem + "gif", the stem taken from the input
// name's file part (the copy is written in the working directory); a copy
// that cannot be written ends the run naming it. The window is kept redrawn
// while the question waits. The window page stays open.
void plot_gains(double bpm_max, double bpm_min, const gain_plot_columns& bpm_gain, const gain_plot_columns& bpm_mat,
                int j);

// Draws one picture of the gain plot on the page just opened (layout, axes,
// title and one curve per column). `title` is the whole graph title.
// The frame fills the page but for the texts around it and a margin of
// clear paper (0.15 inch) on every side. Both axes end on ticks far enough
// beyond the extreme values for every plus to lie whole inside the frame:
// the usual gain axis 0.8 to 1.2 too is widened when a gain lies within
// half a plus of its end. The BPM axis is numbered in whole BPMs; neither
// axis numbers a value below 0 unless one is plotted there. A title wider
// than the page between its margins is drawn smaller, to fit there. The
// title stands clear of the top frame; the BPM numbers stand clear of the
// lowest gain number at the corner.
void draw_gain_page(double bpm_max, double bpm_min, const gain_plot_columns& bpm_gain,
                    const gain_plot_columns& bpm_mat, int j, const std::string& title);

// Data range of the gain axis: 0.8 to 1.2, widened to take in every finite
// gain of columns 1..j that lies outside it (a broken or badly matched
// button must not fall off the page).
void gain_axis_range(const gain_plot_columns& bpm_gain, int j, double& low, double& high);

// The lowest and highest finite gain of columns 1..j; false when there is none.
bool gain_extremes(const gain_plot_columns& bpm_gain, int j, double& g_min, double& g_max);

// Moves the ends of the scaled linear axis `a` out to ticks at its own step:
// each end becomes the first tick at least `room` inches beyond the values
// lo..hi on a frame `length` inches long. An axis whose ends are ticks with
// that room already is left as it is. When `lowest_tick` is given, no tick
// lies below it (ticks the scaling put there are dropped): the lower end
// then lies `room` below lo, between ticks, where lo needs the room.
void end_axis_on_ticks(plot::qp_axis_struct& a, double lo, double hi, double length, double room,
                       std::optional<double> lowest_tick = std::nullopt);

// Numbers the scaled BPM axis `a` for BPMs lo..hi in whole BPMs: an axis
// whose ticks would fall between BPMs (a few BPMs, or one alone, which the
// scaling spreads over a fraction of a BPM) gets a tick at every BPM, from
// one BPM below the first to one above the last (33 to 35 for BPM 34
// alone), but none below BPM 0 when no BPM lies below it. An axis already
// numbered in whole BPMs is left as it is.
void number_whole_bpms(plot::qp_axis_struct& a, double lo, double hi);

}  // namespace morvelin
