// Axis auto-scaling: division search, tick limits, axis range, decimal
// places, minor divisions, and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "plot/quick_plot.hpp"
#include "tests/support/run_child.hpp"

namespace {

using plot::qp_axis_struct;

// Expected results for one data range with given bounds and type. A negative "places" appears when
// the step is a multiple of ten or more: 20 gives −1 and 10000 gives −4.
struct scale_case {
  double d_min, d_max;
  const char* bounds;
  const char* type;
  int major_div;
  double tick_min, tick_max, dtick, min, max;
  int places;
};

// Worked examples of the scaling rules (4 to 8 divisions).
const scale_case cases[] = {
    {0.8, 1.2, "GENERAL", "LINEAR", 4, 0.8, 1.2, 0.1, 0.8, 1.2, 1},
    {1, 113, "GENERAL", "LINEAR", 6, 0, 120, 20, 0, 120, -1},
    {113, 1, "GENERAL", "LINEAR", 6, 0, 120, 20, 0, 120, -1},
    {0.93, 1.08, "GENERAL", "LINEAR", 4, 0.92, 1.08, 0.04, 0.92, 1.08, 2},
    {0.93, 1.08, "EXACT", "LINEAR", 5, 0.93, 1.08, 0.03, 0.93, 1.08, 2},
    {-7, -2, "ZERO_AT_END", "LINEAR", 7, -7, 0, 1, -7, 0, 0},
    {-3, 7, "ZERO_AT_END", "LINEAR", 7, 0, 7, 1, -3, 7, 0},
    {-3, 7, "ZERO_SYMMETRIC", "LINEAR", 4, -6, 6, 3, -6, 7, 0},
    {0.93, 1.08, "ZERO_SYMMETRIC", "LINEAR", 4, -1, 1, 0.5, -1, 1.08, 1},
    {0, 45000, "GENERAL", "LINEAR", 5, 0, 50000, 10000, 0, 50000, -4},
    {2, 2, "GENERAL", "LINEAR", 4, 1.999998, 2.000002, 1e-6, 1.999998, 2.000002, 6},
    {2, 2, "EXACT", "LINEAR", 4, 1.999998, 2.000002, 1e-6, 1.999998, 2.000002, 6},
    {0.5, 20, "GENERAL", "LOG", 6, 0.1, 100, 10, 0.1, 100, 0},
    {1e-6, 1e6, "GENERAL", "LOG", 6, 1e-6, 1e6, 100, 1e-6, 1e6, 0},
    {0.8, 1.2, "GENERAL", "LOG", 6, 0.1, 1, 10, 0.1, 1.2, 0},
    {3, 3, "GENERAL", "LOG", 6, 1, 10, 10, 1, 10, 0},
    // A lower-case type is not "LOG": linear scaling.
    {0.8, 1.2, "GENERAL", "log", 4, 0.8, 1.2, 0.1, 0.8, 1.2, 1},
};

// Each case scales with 4 to 8 major divisions. For example, 1..113 GENERAL gives 6 steps of 20
// over 0..120, and reversed data gives the same result. EXACT keeps the data ends (0.93..1.08 in 5
// steps of 0.03). ZERO_AT_END with −3..7 puts the ticks on 0..7 but keeps min at −3.
TEST(QpScale, WorkedExamples) {
  for (const auto& c : cases) {
    qp_axis_struct a;
    a.bounds = c.bounds;
    a.type = c.type;
    plot::qp_calc_axis_params(c.d_min, c.d_max, 4, 8, a);
    const std::string id = std::to_string(c.d_min) + ".." + std::to_string(c.d_max) + " " + c.bounds + " " + c.type;
    // The tolerance grows with the size of tick_max. The 1e-6 lower limits are checked a further
    // million times tighter so that they are not lost in it.
    const double tol = 1e-9 * std::max(1.0, std::abs(c.tick_max));
    EXPECT_EQ(a.major_div, c.major_div) << id;
    EXPECT_NEAR(a.tick_min, c.tick_min, tol * (c.tick_min == 1e-6 ? 1e-6 : 1)) << id;
    EXPECT_NEAR(a.tick_max, c.tick_max, tol) << id;
    EXPECT_NEAR(a.dtick, c.dtick, c.dtick * 1e-6) << id;
    EXPECT_NEAR(a.min, c.min, tol * (c.min == 1e-6 ? 1e-6 : 1)) << id;
    EXPECT_NEAR(a.max, c.max, tol) << id;
    // LOG axes keep their places.
    EXPECT_EQ(a.places, c.places) << id;
  }
}

// With both ends zero, the ticks span ±2e-30 in 4 divisions and the axis still straddles zero.
TEST(QpScale, BothZeroGivesATinySymmetricScale) {
  qp_axis_struct a;
  plot::qp_calc_axis_params(0, 0, 4, 8, a);
  EXPECT_EQ(a.major_div, 4);
  EXPECT_NEAR(a.tick_min, -2e-30, 1e-31);
  EXPECT_NEAR(a.tick_max, 2e-30, 1e-31);
  EXPECT_LT(a.min, 0);
  EXPECT_GT(a.max, 0);
}

// The best score of each division count decides the search.
TEST(QpScale, NicenessPerDivisionCount) {
  // Each row fixes the division count and gives the score and tick limits that qp_calc_axis_scale
  // reports for it.
  struct count_case {
    double d_min, d_max;
    int n;
    double tick_min, tick_max, score;
  };
  // Within each range the highest score wins. For 1..113, 6 divisions score 59.327, above 4, 5, 7
  // and 8, which is why the worked example picks 6. For 0.8..1.2, 4 divisions score 31.497 and
  // win.
  const count_case cc[] = {
      {0.8, 1.2, 4, 0.80, 1.20, 31.497}, {0.8, 1.2, 5, 0.80, 1.20, 28.564}, {0.8, 1.2, 6, 0.82, 1.18, 28.899},
      {0.8, 1.2, 7, 0.78, 1.20, 25.963}, {0.8, 1.2, 8, 0.80, 1.20, 25.897}, {1, 113, 4, 0, 120, 55.841},
      {1, 113, 5, 0, 150, 50.029},       {1, 113, 6, 0, 120, 59.327},       {1, 113, 7, 0, 140, 55.819},
      {1, 113, 8, 0, 160, 52.794},       {0.93, 1.08, 4, 0.92, 1.08, 47.794}, {0.93, 1.08, 8, 0.92, 1.08, 47.350},
  };
  for (const auto& c : cc) {
    qp_axis_struct a;
    a.major_div = c.n;
    double score = 0;
    plot::qp_calc_axis_scale(c.d_min, c.d_max, a, &score);
    EXPECT_NEAR(score, c.score, 5e-4) << c.d_min << ".." << c.d_max << " n=" << c.n;
    EXPECT_NEAR(a.tick_min, c.tick_min, 1e-9) << c.n;
    EXPECT_NEAR(a.tick_max, c.tick_max, 1e-9) << c.n;
  }
}

// With EXACT bounds the score depends only on the step. 0.03 for 5 divisions scores 0, the best,
// which matches the EXACT worked example with 5 divisions.
TEST(QpScale, ExactStepScores) {
  // Steps 0.0375, 0.03, 0.025, 0.0214..., 0.01875 for 4..8 divisions.
  const double expected[] = {-2, 0, -1, -7, -3};
  for (int n = 4; n <= 8; ++n) {
    qp_axis_struct a;
    a.bounds = "EXACT";
    a.major_div = n;
    double score = 1;
    plot::qp_calc_axis_scale(0.93, 1.08, a, &score);
    EXPECT_EQ(score, expected[n - 4]) << n;
  }
}

TEST(QpScale, NicenessRules) {
  // Equal ends score −1000. 0..10 in 4 steps of 2.5 needs one more digit and scores −1. Thirds of
  // 10 never come out even and score −500. 0..1 in 8 steps of 0.125 scores −3.
  EXPECT_EQ(plot::qp_axis_niceness(3, 3, 4), -1000);
  EXPECT_EQ(plot::qp_axis_niceness(0, 10, 4), -1);   // 2.5 per division: one more digit
  EXPECT_EQ(plot::qp_axis_niceness(0, 10, 3), -500);  // thirds never come out
  EXPECT_EQ(plot::qp_axis_niceness(0, 1, 8), -3);
  // 0..20 by 5: zero bonus, ticks on multiples of 5, 20 and 2, the odd 15
  // above 6 counted against, 100 - 50 log10(20), step bonus 3.
  EXPECT_NEAR(plot::qp_axis_niceness(0, 20, 4), 48.1485, 1e-4);
}

TEST(QpScale, MinorDivisions) {
  struct md {
    double delta;
    int div_max, expected;
  };
  // Examples: a step of 2.5 gives 5 minor divisions. 0.3 gives 3 with a maximum of 5 but 6 with a
  // maximum of 10. A zero step gives 1, a maximum of 0 gives 0, and −2 gives the same 4 as 2.
  const md cases_md[] = {{1, 5, 2},   {10, 5, 2},  {2, 5, 4},   {2.5, 5, 5},  {5, 5, 5},  {20, 5, 4},
                         {0.3, 5, 3}, {0.04, 5, 4}, {1.5, 5, 3}, {7, 5, 5},    {5, 10, 10}, {0.3, 10, 6},
                         {0, 5, 1},   {3, 0, 0},   {-2, 5, 4},  {0.1, 5, 2}};
  for (const auto& c : cases_md) {
    // Seeded with −99 so that a call that never writes the result fails the check.
    int d = -99;
    plot::qp_calc_minor_div(c.delta, c.div_max, d);
    EXPECT_EQ(d, c.expected) << c.delta << " max " << c.div_max;
  }
}

TEST(QpScale, PlacesFromTicks) {
  struct pc {
    double tick_min, dtick;
    int n, places;
  };
  // Decimal places follow the step and the tick values: 0.00011 by 0.00001 needs 5, 0 by 80 gives
  // −1, and 0 by 8 gives 0.
  const pc cases_p[] = {{0.8, 0.1, 4, 1}, {0, 20, 6, -1}, {-0.6, 0.2, 6, 1}, {0.00011, 0.00001, 8, 5},
                        {0, 80, 4, -1},   {0, 0.5, 4, 1}, {0, 5, 4, 0},      {0, 8, 4, 0}};
  for (const auto& c : cases_p) {
    qp_axis_struct a;
    a.tick_min = a.min = c.tick_min;
    a.dtick = c.dtick;
    a.major_div = c.n;
    a.tick_max = a.max = c.tick_min + c.n * c.dtick;
    // Seeded with 99 so the check fails if the call leaves places unchanged.
    a.places = 99;
    plot::qp_calc_axis_places(a);
    EXPECT_EQ(a.places, c.places) << c.tick_min << " by " << c.dtick;
  }
  // Nothing to compute: places unchanged.
  qp_axis_struct a;
  a.places = 7;
  // When min equals max, qp_calc_axis_places leaves places alone: it stays 7.
  a.min = a.max = 1;
  plot::qp_calc_axis_places(a);
  EXPECT_EQ(a.places, 7);
}

TEST(QpScale, SetAxisByNameOnTheCurrentState) {
  // The stack is reset and pushed once so that qp_com is element 1, and reset again at the end so
  // that later tests are not affected.
  plot::qp_reset_state_stack();
  plot::qp_save_state(false);
  // The axis is chosen by the name "X" or "Y". When no type is passed, the axis type is LINEAR.
  plot::qp_calc_and_set_axis("Y", 0.8, 1.2, 4, 8, "GENERAL");
  plot::qp_calc_and_set_axis("X", 1, 113, 4, 8, "GENERAL");
  EXPECT_EQ(plot::qp_com->plot.y.major_div, 4);
  EXPECT_EQ(plot::qp_com->plot.y.bounds, "GENERAL");
  EXPECT_EQ(plot::qp_com->plot.y.type, "LINEAR");
  EXPECT_EQ(plot::qp_com->plot.x.major_div, 6);
  EXPECT_DOUBLE_EQ(plot::qp_com->plot.x.tick_max, 120);
  plot::qp_calc_and_set_axis("X", 0.5, 20, 4, 8, "GENERAL", "LOG");
  EXPECT_EQ(plot::qp_com->plot.x.type, "LOG");
  EXPECT_DOUBLE_EQ(plot::qp_com->plot.x.tick_max, 100);
  plot::qp_reset_state_stack();
}

// A major_div below 1 prints an ABORT message with the value but does not end the run. The count
// is raised to 1 and the scale is still computed.
TEST(QpScale, MajorDivBelowOneIsReportedAndRaised) {
  qp_axis_struct a;
  a.major_div = 0;
  testing::internal::CaptureStdout();
  plot::qp_calc_axis_scale(0, 10, a);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[ABORT | "), std::string::npos) << out;
  EXPECT_NE(out.find("qp_calc_axis_scale:"), std::string::npos);
  EXPECT_NE(out.find("    \"AXIS%MAJOR_DIV\" NUMBER IS LESS THAN 1!            0\n"), std::string::npos) << out;
  EXPECT_EQ(a.major_div, 1);
  EXPECT_GT(a.tick_max, a.tick_min);
}

TEST(QpScaleDeath, RefusalsEndTheRun) {
  struct refusal {
    const char* bounds;
    const char* type;
    double d_min;
    std::string line;
  };
  // Bounds names are matched in upper case only, and "ZERO" alone is unknown. LOG axes refuse data
  // at or below zero, so even 0 is reported as negative.
  const refusal cases_r[] = {
      {"general", "LINEAR", 0, "    I DO NOT UNDERSTAND \"AXIS%BOUNDS\": general\n"},
      {"ZERO", "LINEAR", 0, "    I DO NOT UNDERSTAND \"AXIS%BOUNDS\": ZERO\n"},
      {"GENERAL", "LOG", -1, "    DATA IS NEGATIVE FOR LOG AXIS CALC:    -1.00E+00\n"},
      {"GENERAL", "LOG", 0, "    DATA IS NEGATIVE FOR LOG AXIS CALC:     0.00E+00\n"},
  };
  for (const auto& c : cases_r) {
    const auto r = test_support::run_child([&] {
      qp_axis_struct a;
      a.bounds = c.bounds;
      a.type = c.type;
      plot::qp_calc_axis_params(c.d_min, 1, 4, 8, a);
    });
    // Each refusal ends the child with exit code 1 after the err_exit traceback line.
    EXPECT_EQ(r.exit_code, 1) << c.line;
    EXPECT_NE(r.out.find("qp_calc_axis_scale:\n" + c.line), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ERR_EXIT: WILL BOMB PROGRAM TO GIVE TRACEBACK..."), std::string::npos);
  }
}

}  // namespace
