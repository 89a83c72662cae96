// Resonance analysis of a shaker-driven turn-by-turn record.
#include "tbt/resonance.hpp"

#include <cmath>
#include <iostream>

namespace tbt {

namespace {

// Adds one turn to a line's sums: cos times the value to a_in and minus sin times the value to
// a_out, which gives the signs of the convention in the header.
void add_line(sex_res_amp_struct& q, double c, double s, double v) {
  q.a_in += c * v;
  q.a_out -= s * v;
}

// Turns the sums into amplitudes. For a position A cos(phase) over many turns, the sum of cos
// squared is about n/2, so a_in comes out near A. 2 * q.a_in is a double, so the division is not
// an integer division.
void scale_line(sex_res_amp_struct& q, int n) {
  q.a_in = 2 * q.a_in / n;
  q.a_out = 2 * q.a_out / n;
}

}  // namespace

void tbt_resonance_analysis(tbt_all_data_struct& tbt_all, sex_res_all_data_struct& sex_all,
                            bool subtract_betatron_res) {
  // The drive phases are work space of this analysis: one per shaker phase.
  if (tbt_all.resonance.size() != tbt_all.shaker.size()) tbt_all.resonance.resize(tbt_all.shaker.size());
  // alloc_array counts from 1. At the reflection tune the phase is mirrored: a shaker phase of 0.5
  // rad becomes about 5.783 rad.
  for (int i = 1; i <= tbt_all.resonance.size(); ++i) {
    const tbt_shaker_phase_struct& sh = tbt_all.shaker(i);
    tbt_resonance_phase_struct& r = tbt_all.resonance(i);
    r.a_phase = tbt_all.shake_at_reflection_tune_a ? twopi - sh.a_phase : sh.a_phase;
    r.cos_a = std::cos(r.a_phase);
    r.sin_a = std::sin(r.a_phase);
    r.b_phase = tbt_all.shake_at_reflection_tune_b ? twopi - sh.b_phase : sh.b_phase;
    r.cos_b = std::cos(r.b_phase);
    r.sin_b = std::sin(r.b_phase);
  }

  const int n_bunch = tbt_all.bunch.size();
  // allocate clears every entry, so this happens only when the bunch count changes. Otherwise a
  // BPM left unanalysed keeps its results from an earlier call.
  if (!sex_all.bunch.allocated() || sex_all.bunch.size() != n_bunch) sex_all.bunch.allocate(n_bunch);

  // BPM indexes run from 0 to max_tbt_bpm, like the farray of the record.
  for (int ib = 1; ib <= n_bunch; ++ib)
    for (int i = 0; i <= max_tbt_bpm; ++i)
      if (tbt_all.bunch(ib).bpm(i).data_ok) tbt_resonance1_analysis(ib, i, tbt_all, sex_all, subtract_betatron_res);
}

void tbt_resonance1_analysis(int ix_bunch, int ix_bpm, tbt_all_data_struct& tbt_all,
                             sex_res_all_data_struct& sex_all, bool subtract_betatron_res) {
  // T is written to when the driven oscillation is removed.
  auto& T = tbt_all.bunch(ix_bunch).bpm(ix_bpm);
  auto& R = tbt_all.resonance;
  sex_res_bunch_struct& B = sex_all.bunch(ix_bunch);
  sex_res_bpm_struct& S = B.bpm(ix_bpm);
  const int n = T.turn.size();

  // Tune and averages need two turns; every turn needs its drive phase.
  if (n < 2 || n > R.size()) {
    std::cout << " tbt_resonance1_analysis: bunch " << ix_bunch << " BPM " << ix_bpm << ": " << n
              << (n < 2 ? " turns, fewer than two" : " turns but only " + std::to_string(R.size()) + " drive phases")
              << ": not analysed" << '\n';
    return;
  }

  // Reset only after the check above, so a rejected BPM keeps its old values.
  S.qa_x = S.qa_y = S.qb_x = S.qb_y = sex_res_amp_struct{};
  int n_turn_a = 0, n_turn_b = 0;
  for (int k = 1; k <= n; ++k) {
    const double x = T.turn(k).x, y = T.turn(k).y;
    const tbt_resonance_phase_struct& p = R(k);
    add_line(S.qa_x, p.cos_a, p.sin_a, x);
    add_line(S.qa_y, p.cos_a, p.sin_a, y);
    add_line(S.qb_x, p.cos_b, p.sin_b, x);
    add_line(S.qb_y, p.cos_b, p.sin_b, y);
    if (k >= 2) {
      // Mirrored phases decrease from turn to turn, so with a reflection tune a drop is counted on
      // nearly every turn.
      if (R(k).a_phase < R(k - 1).a_phase) ++n_turn_a;  // the phase wrapped past 2 pi
      if (R(k).b_phase < R(k - 1).b_phase) ++n_turn_b;
    }
  }

  const double turns = static_cast<double>(n - 1);
  // Total advance over n-1 intervals. With phases 1.0, 4.0, 0.5 there is one wrap, and (2π + 0.5 −
  // 1.0)/2 ≈ 2.892 rad is the mean of the advances 3.0 and 2.783.
  B.tune_a = (twopi * static_cast<double>(n_turn_a) + R(n).a_phase - R(1).a_phase) / turns;
  B.tune_b = (twopi * static_cast<double>(n_turn_b) + R(n).b_phase - R(1).b_phase) / turns;

  scale_line(S.qa_x, n);
  scale_line(S.qa_y, n);
  scale_line(S.qb_x, n);
  scale_line(S.qb_y, n);

  // Betatron phase offsets: x at phase a, y at phase b.
  const double phi_qa = std::atan2(S.qa_x.a_out, S.qa_x.a_in);
  const double phi_qb = std::atan2(S.qb_y.a_out, S.qb_y.a_in);

  // a_in cos − a_out sin is A cos(phase + theta), so each line is subtracted. This runs before the
  // second-order lines and the averages, so they see the cleaned positions.
  if (subtract_betatron_res) {
    for (int k = 1; k <= n; ++k) {
      const tbt_resonance_phase_struct& p = R(k);
      tbt_turn_position_struct& t = T.turn(k);
      t.x = t.x - S.qa_x.a_in * p.cos_a + S.qa_x.a_out * p.sin_a - S.qb_x.a_in * p.cos_b + S.qb_x.a_out * p.sin_b;
      t.y = t.y - S.qa_y.a_in * p.cos_a + S.qa_y.a_out * p.sin_a - S.qb_y.a_in * p.cos_b + S.qb_y.a_out * p.sin_b;
    }
  }

  S.q2a = S.q2b = S.qa_plus_qb = S.qa_minus_qb = sex_res_amp_struct{};
  S.x_ave = S.y_ave = 0;
  for (int k = 1; k <= n; ++k) {
    const double x = T.turn(k).x, y = T.turn(k).y;
    const tbt_resonance_phase_struct& p = R(k);
    // Betatron phase of each turn: the drive phase plus the offset fitted from x at a, or from y
    // at b.
    const double phi_a = p.a_phase + phi_qa;
    const double phi_b = p.b_phase + phi_qb;
    add_line(S.q2a, std::cos(2 * phi_a), std::sin(2 * phi_a), x);
    add_line(S.q2b, std::cos(2 * phi_b), std::sin(2 * phi_b), x);
    add_line(S.qa_plus_qb, std::cos(phi_a + phi_b), std::sin(phi_a + phi_b), y);
    add_line(S.qa_minus_qb, std::cos(phi_a - phi_b), std::sin(phi_a - phi_b), y);
    S.x_ave += x;
    S.y_ave += y;
  }
  scale_line(S.q2a, n);
  scale_line(S.q2b, n);
  scale_line(S.qa_plus_qb, n);
  scale_line(S.qa_minus_qb, n);
  S.x_ave = S.x_ave / n;
  S.y_ave = S.y_ave / n;
}

// exact is true when it is absent. With 10 turns held and n = 5, exact false keeps all 10, while
// an absent or true exact resizes the array to 5.
void re_allocate_tbt_turn(alloc_array<tbt_turn_position_struct>& turn, int n, std::optional<bool> exact) {
  if (n < 0) n = 0;
  if (turn.allocated()) {
    const int n_old = turn.size();
    if (n == n_old) return;
    if (!exact.value_or(true) && n < n_old) return;
    turn.resize(n);  // keeps elements 1..min(n, n_old); the new ones are zero
    return;
  }
  turn.allocate(n);
}

}  // namespace tbt
