// Resonance analysis of a turn-by-turn record measured while a shaker drives
// the beam in both planes: per-turn drive phases from the shaker phases,
// then for every bunch and BPM with data the Fourier components of x and y
// at the two drive phases, the betatron phases, optionally the positions
// with the driven oscillation removed, the second-order lines (x at twice
// each betatron phase, y at their sum and difference), the mean positions
// and the mean drive-phase advance per turn (tune) of each plane.
//
// A line's components over n turns: a_in = 2/n sum cos(phase) * position,
// a_out = -2/n sum sin(phase) * position; a position A cos(phase + theta)
// gives a_in = A cos theta, a_out = A sin theta.
#pragma once
#include <optional>

#include "support/farray.hpp"
#include "tbt/tbt_mod.hpp"

namespace tbt {

struct sex_res_amp_struct {
  double a_in = 0;   // cosine component
  double a_out = 0;  // minus the sine component
};

struct sex_res_bpm_struct {
  double x_ave = 0, y_ave = 0;  // mean positions (after the optional removal)
  sex_res_amp_struct qa_x, qa_y;  // x and y at the horizontal drive phase a
  sex_res_amp_struct qb_x, qb_y;  // x and y at the vertical drive phase b
  sex_res_amp_struct q2a, q2b;    // x at twice the horizontal / vertical betatron phase
  sex_res_amp_struct qa_plus_qb, qa_minus_qb;  // y at the sum / difference of the betatron phases
};

struct sex_res_bunch_struct {
  support::farray<sex_res_bpm_struct, 0, max_tbt_bpm> bpm;  // same indexes as tbt_bunch_struct
  double tune_a = 0, tune_b = 0;  // mean drive-phase advance per turn, radians
};

struct sex_res_all_data_struct {
  alloc_array<sex_res_bunch_struct> bunch;  // one per bunch of the record
};

inline constexpr double twopi = 6.283185307179586;

// Fills the drive phases of tbt_all.resonance from its shaker phases (2 pi
// minus the shaker phase in a plane driven at the reflection tune), sizes
// sex_all.bunch to the record's bunches and analyses every BPM with data.
// With subtract_betatron_res the driven oscillation is removed from their
// positions.
void tbt_resonance_analysis(tbt_all_data_struct& tbt_all, sex_res_all_data_struct& sex_all,
                            bool subtract_betatron_res);

// The analysis of BPM ix_bpm of bunch ix_bunch; the drive phases must be
// filled and sex_all.bunch must hold bunch ix_bunch. A BPM with fewer than
// two turns, or with more turns than drive phases, is not analysed (a line
// says so) and its entry keeps what it held.
void tbt_resonance1_analysis(int ix_bunch, int ix_bpm, tbt_all_data_struct& tbt_all,
                             sex_res_all_data_struct& sex_all, bool subtract_betatron_res);

// Resizes `turn` to n elements (n below 0: 0), keeping the contents; new
// elements are all zero. With exact false a smaller n keeps the array as it is.
void re_allocate_tbt_turn(alloc_array<tbt_turn_position_struct>& turn, int n, std::optional<bool> exact = {});

}  // namespace tbt
