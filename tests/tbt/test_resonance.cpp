// Resonance analysis on records built with known tunes, phases and
// amplitudes: drive phases, wraps and tunes, the first- and second-order
// lines, the removal of the driven oscillation, the mean positions, which
// BPMs are analysed, and the resize of a turn array.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>

#include "tbt/resonance.hpp"

using namespace tbt;

namespace {

// A record of one or more bunches whose shaker phases advance by ka and kb
// steps of 2 pi / 512 per turn (tunes 2 pi ka / 512 and 2 pi kb / 512).
tbt_all_data_struct driven_record(int nturns, int ka, int kb, int nbunch = 1) {
  tbt_all_data_struct t;
  t.bunch.allocate(nbunch);
  t.shaker.allocate(nturns);
  t.resonance.allocate(nturns);
  for (int k = 1; k <= nturns; ++k) {
    t.shaker(k).a_phase = ((ka * (k - 1) + 3) % 512) * f_rad;
    t.shaker(k).b_phase = ((kb * (k - 1) + 500) % 512) * f_rad;
  }
  return t;
}

// Gives BPM i of bunch ib turns with positions f(k, phase_a, phase_b), the
// drive phases of turn k as the record's shaker phases give them.
template <class F>
void fill_bpm(tbt_all_data_struct& t, int ib, int i, F f) {
  auto& b = t.bunch(ib).bpm(i);
  b.data_ok = true;
  b.turn.allocate(t.shaker.size());
  for (int k = 1; k <= t.shaker.size(); ++k) {
    const auto xy = f(k, t.shaker(k).a_phase, t.shaker(k).b_phase);
    b.turn(k).x = xy.first;
    b.turn(k).y = xy.second;
  }
}

void expect_line(const sex_res_amp_struct& q, double amp, double phase, double tol, const char* what) {
  EXPECT_NEAR(q.a_in, amp * std::cos(phase), tol) << what;
  EXPECT_NEAR(q.a_out, amp * std::sin(phase), tol) << what;
}

}  // namespace

// Drive phases: a plane driven at the reflection tune runs as 2 pi minus the
// shaker phase (0 gives exactly 2 pi); the other plane takes it unchanged.
TEST(ResonanceAnalysis, DrivePhasesAndReflection) {
  tbt_all_data_struct t;
  t.shaker.allocate(2);
  t.resonance.allocate(2);
  t.shaker(1) = {0.0, 0.5};
  t.shaker(2) = {1.0, 2.0};
  t.shake_at_reflection_tune_a = true;
  sex_res_all_data_struct s;
  tbt_resonance_analysis(t, s, false);
  EXPECT_EQ(t.resonance(1).a_phase, twopi);
  EXPECT_EQ(t.resonance(2).a_phase, twopi - 1.0);
  EXPECT_EQ(t.resonance(1).b_phase, 0.5);
  EXPECT_EQ(t.resonance(2).b_phase, 2.0);
  EXPECT_EQ(t.resonance(2).cos_a, std::cos(twopi - 1.0));
  EXPECT_EQ(t.resonance(2).sin_a, std::sin(twopi - 1.0));
  EXPECT_EQ(t.resonance(2).cos_b, std::cos(2.0));
  EXPECT_EQ(t.resonance(2).sin_b, std::sin(2.0));
  EXPECT_TRUE(s.bunch.allocated());
  EXPECT_EQ(s.bunch.size(), 0);
}

// A phase rising 0.1 rad per turn from 0.05, kept within 0..2 pi, over 101
// turns: one wrap, tune 0.1 rad per turn; the vertical one falls back
// through reflection and gives 2 pi - 0.3 per turn.
TEST(ResonanceAnalysis, TuneCountsPhaseWraps) {
  const int n = 101;
  tbt_all_data_struct t;
  t.bunch.allocate(1);
  t.shaker.allocate(n);
  t.resonance.allocate(n);
  for (int k = 1; k <= n; ++k) {
    t.shaker(k).a_phase = std::fmod(0.05 + 0.1 * (k - 1), twopi);
    t.shaker(k).b_phase = std::fmod(0.3 * (k - 1), twopi);
  }
  t.shake_at_reflection_tune_b = true;
  fill_bpm(t, 1, 7, [](int, double, double) { return std::make_pair(1.0, -2.0); });
  sex_res_all_data_struct s;
  tbt_resonance_analysis(t, s, false);
  EXPECT_NEAR(s.bunch(1).tune_a, 0.1, 1e-12);
  // Reflected, the drive phase falls by 0.3 per turn: a drop on every turn
  // but the four on which the shaker phase wraps.
  EXPECT_NEAR(s.bunch(1).tune_b, twopi - 0.3, 1e-12);
  EXPECT_DOUBLE_EQ(s.bunch(1).bpm(7).x_ave, 1.0);
  EXPECT_DOUBLE_EQ(s.bunch(1).bpm(7).y_ave, -2.0);
}

// Positions built from known lines over whole drive periods (512 turns):
//   x = x0 + A cos(a + ta) + C cos(b + tb) + E cos(2(a + pa) + e)
//   y = y0 + G cos(b + tg) + H cos(a + th) + P cos((a + pa) + (b + pb) + p) + M cos((a + pa) - (b + pb) + m)
// where pa, pb are the betatron phases the analysis finds (ta for x at a,
// tg for y at b). Every component comes back, and the tunes.
TEST(ResonanceAnalysis, KnownLinesComeBack) {
  const int ka = 37, kb = 101;  // all lines of the analysis lie on distinct harmonics
  const double x0 = 0.25, y0 = -0.4, A = 1.5, ta = 0.7, C = 0.3, tb = -2.0, E = 0.05, e = 0.4;
  const double G = 0.8, tg = 2.5, H = 0.2, th = -0.9, P = 0.04, p = -1.1, M = 0.03, m = 2.2;
  auto lines = [=](int, double a, double b) {
    const double x = x0 + A * std::cos(a + ta) + C * std::cos(b + tb) + E * std::cos(2 * (a + ta) + e);
    const double y = y0 + G * std::cos(b + tg) + H * std::cos(a + th) + P * std::cos((a + ta) + (b + tg) + p) +
                     M * std::cos((a + ta) - (b + tg) + m);
    return std::make_pair(x, y);
  };
  tbt_all_data_struct t = driven_record(512, ka, kb, 2);
  fill_bpm(t, 2, 40, lines);
  sex_res_all_data_struct s;
  tbt_resonance_analysis(t, s, false);

  const double tol = 1e-12;
  const sex_res_bpm_struct& r = s.bunch(2).bpm(40);
  expect_line(r.qa_x, A, ta, tol, "qa_x");
  expect_line(r.qb_x, C, tb, tol, "qb_x");
  expect_line(r.qb_y, G, tg, tol, "qb_y");
  expect_line(r.qa_y, H, th, tol, "qa_y");
  expect_line(r.q2a, E, e, tol, "q2a");
  expect_line(r.q2b, 0.0, 0.0, tol, "q2b");
  expect_line(r.qa_plus_qb, P, p, tol, "qa_plus_qb");
  expect_line(r.qa_minus_qb, M, m, tol, "qa_minus_qb");
  EXPECT_NEAR(r.x_ave, x0, tol);
  EXPECT_NEAR(r.y_ave, y0, tol);
  EXPECT_NEAR(s.bunch(2).tune_a, twopi * ka / 512, tol);
  EXPECT_NEAR(s.bunch(2).tune_b, twopi * kb / 512, tol);
  EXPECT_NEAR(s.bunch(1).tune_a, 0.0, 0.0);  // bunch 1 has no BPM with data
  // Without the removal the positions are left as they were.
  EXPECT_EQ(t.bunch(2).bpm(40).turn(9).x, lines(9, t.shaker(9).a_phase, t.shaker(9).b_phase).first);
}

// With the removal the driven lines leave the positions: what stays is the
// offset and the second-order terms, whose lines and means are then found.
TEST(ResonanceAnalysis, SubtractingTheDrivenOscillation) {
  const double x0 = 0.1, A = 2.0, ta = -0.3, C = 0.5, tb = 1.2, E = 0.07, e = 0.9;
  tbt_all_data_struct t = driven_record(512, 37, 101);
  fill_bpm(t, 1, 3, [=](int, double a, double b) {
    return std::make_pair(x0 + A * std::cos(a + ta) + C * std::cos(b + tb) + E * std::cos(2 * (a + ta) + e),
                          0.6 * std::cos(b + 0.4));
  });
  sex_res_all_data_struct s;
  tbt_resonance_analysis(t, s, true);
  for (int k = 1; k <= 512; ++k) {
    const double a = t.shaker(k).a_phase;
    ASSERT_NEAR(t.bunch(1).bpm(3).turn(k).x, x0 + E * std::cos(2 * (a + ta) + e), 1e-12) << k;
    ASSERT_NEAR(t.bunch(1).bpm(3).turn(k).y, 0.0, 1e-12) << k;
  }
  expect_line(s.bunch(1).bpm(3).q2a, E, e, 1e-12, "q2a");
  EXPECT_NEAR(s.bunch(1).bpm(3).x_ave, x0, 1e-12);
  EXPECT_NEAR(s.bunch(1).bpm(3).y_ave, 0.0, 1e-12);
}

// Only BPMs with data are written (here BPM 0 and BPM 150); a result record
// of the right size keeps its other entries, one of another size is
// replaced by one per bunch of the record. BPMs that cannot be analysed are
// reported and keep what they held.
TEST(ResonanceAnalysis, WhichBpmsAreAnalysed) {
  tbt_all_data_struct t = driven_record(64, 5, 9, 2);
  auto flat = [](int, double, double) { return std::make_pair(3.0, 4.0); };
  fill_bpm(t, 1, 0, flat);
  fill_bpm(t, 1, 150, flat);
  fill_bpm(t, 2, 20, flat);
  t.bunch(2).bpm(20).turn.allocate(1);  // one turn only
  fill_bpm(t, 2, 21, flat);
  t.bunch(2).bpm(21).turn.allocate(65);  // more turns than drive phases
  sex_res_all_data_struct s;
  s.bunch.allocate(2);
  for (int ib : {1, 2})
    for (int i : {1, 20, 21, 149}) s.bunch(ib).bpm(i).x_ave = -99.0;

  std::ostringstream out;
  auto* co = std::cout.rdbuf(out.rdbuf());
  tbt_resonance_analysis(t, s, false);
  std::cout.rdbuf(co);

  EXPECT_EQ(s.bunch(1).bpm(0).x_ave, 3.0);
  EXPECT_EQ(s.bunch(1).bpm(150).y_ave, 4.0);
  for (int ib : {1, 2})
    for (int i : {1, 20, 21, 149}) EXPECT_EQ(s.bunch(ib).bpm(i).x_ave, -99.0) << ib << " " << i;
  EXPECT_EQ(out.str(),
            " tbt_resonance1_analysis: bunch 2 BPM 20: 1 turns, fewer than two: not analysed\n"
            " tbt_resonance1_analysis: bunch 2 BPM 21: 65 turns but only 64 drive phases: not analysed\n");

  sex_res_all_data_struct wrong;
  wrong.bunch.allocate(5);
  wrong.bunch(1).bpm(1).x_ave = -99.0;
  t.bunch(2).bpm(20).data_ok = t.bunch(2).bpm(21).data_ok = false;
  tbt_resonance_analysis(t, wrong, false);
  EXPECT_EQ(wrong.bunch.size(), 2);
  EXPECT_EQ(wrong.bunch(1).bpm(1).x_ave, 0.0);
  EXPECT_EQ(wrong.bunch(1).bpm(150).x_ave, 3.0);
}

// The drive phases follow the shaker phases even when the work space was
// left with another length.
TEST(ResonanceAnalysis, WorkSpaceFollowsTheShakerPhases) {
  tbt_all_data_struct t = driven_record(10, 1, 2);
  t.resonance.allocate(4);
  fill_bpm(t, 1, 5, [](int k, double, double) { return std::make_pair(double(k), 0.0); });
  sex_res_all_data_struct s;
  tbt_resonance_analysis(t, s, false);
  EXPECT_EQ(t.resonance.size(), 10);
  EXPECT_EQ(t.resonance(10).a_phase, t.shaker(10).a_phase);
  EXPECT_DOUBLE_EQ(s.bunch(1).bpm(5).x_ave, 5.5);
}

TEST(ReAllocateTbtTurn, KeepsContentsAndZeroesNewTurns) {
  auto filled = [](int n) {
    alloc_array<tbt_turn_position_struct> a;
    a.allocate(n);
    for (int k = 1; k <= n; ++k) {
      a(k).x = k;
      a(k).y = -k;
      a(k).button(4) = 10 * k;
    }
    return a;
  };
  struct {
    int from, to;
    std::optional<bool> exact;
    int size;
  } cases[] = {{5, 3, std::nullopt, 3}, {5, 3, true, 3}, {5, 3, false, 5}, {3, 5, std::nullopt, 5},
               {3, 5, false, 5},        {4, 4, true, 4},  {4, -2, true, 0}};
  for (const auto& c : cases) {
    auto a = filled(c.from);
    re_allocate_tbt_turn(a, c.to, c.exact);
    ASSERT_EQ(a.size(), c.size) << c.from << " -> " << c.to;
    for (int k = 1; k <= a.size(); ++k) {
      const bool kept = k <= c.from;
      EXPECT_EQ(a(k).x, kept ? k : 0.0);
      EXPECT_EQ(a(k).y, kept ? -k : 0.0);
      EXPECT_EQ(a(k).button(4), kept ? 10.0 * k : 0.0);
      EXPECT_EQ(a(k).button(1), 0.0);
    }
  }
  alloc_array<tbt_turn_position_struct> none;
  re_allocate_tbt_turn(none, 0);
  EXPECT_TRUE(none.allocated());
  EXPECT_EQ(none.size(), 0);
  re_allocate_tbt_turn(none, 2, false);
  EXPECT_EQ(none.size(), 2);
}
