// The entry nonlin_orbit on tables generated from the image-charge model:
// loading, round trips, offsets, control codes, dead buttons, failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <regex>

#include "nonlin_bpm/nonlin_bpm_minimize_mod.hpp"
#include "nonlin_bpm/nonlin_bpm_mod.hpp"
#include "nonlin_fixture.hpp"

using namespace nonlin_bpm;
using nonlin_test::make_tree;
using nonlin_test::v4;
using nonlin_test::write_file;

#define EXPECT_EXIT_OUT(stmt, code, regex) \
  EXPECT_EXIT({ std::cout.flush(); ::dup2(2, 1); stmt; }, ::testing::ExitedWithCode(code), regex)

namespace {

const fixture_gen::nonlin_tree_spec default_spec{};

// Model signals q * phi_k(x, y) of the table kind of `spec`.
vec4 model_signals(const fixture_gen::nonlin_table_spec& t, double x, double y, double q) {
  vec4 b;
  for (int k = 1; k <= 4; ++k) b(k) = q * fixture_gen::nonlin_button_phi(t, k, x, y);
  return b;
}

// Runs nonlin_orbit with the console captured.
orbit_status run(int bpm, const vec4& but, vec3& x, double* chisq, std::string* out = nullptr) {
  testing::internal::CaptureStdout();
  orbit_status st = nonlin_orbit(bpm, but, x, chisq);
  std::string o = testing::internal::GetCapturedStdout();
  if (out) *out = o;
  return st;
}

// Loads everything (first call) with a control code that changes nothing.
std::string load_all() {
  vec3 x{};
  std::string out;
  run(-3, v4(0, 0, 0, 0), x, nullptr, &out);
  return out;
}

}  // namespace

// Noise-free signals from the model are fitted back to the position and scale
// they came from. The table holds the model on a 1 mm grid; its bicubic
// interpolant (with difference-quotient derivatives) differs from the model by
// less than 5e-5 of the signal within +-18 mm of the arc table (checked by the
// next test; ~2e-5 near the edges, far less in the middle). A button's signal
// changes by about 2/radius * cos(45 deg), i.e. 3 % per mm for the 45 mm pipe
// (more for the 30 mm one), so such an error moves the fitted position by at
// most ~1.5e-3 mm and the scale by ~5e-5 relative: we allow 2e-3 mm and 1e-4.
// Signals taken from the interpolant itself must come back to 1e-6 mm.
TEST(NonlinOrbit, RoundTripRecoversPositionAndScale) {
  make_tree();
  load_all();
  struct row {
    int bpm;
    const fixture_gen::nonlin_table_spec* kind;
    double x, y, q;
  } rows[] = {
      {12, &default_spec.arc, 0.0, 0.0, 1000.0},     {12, &default_spec.arc, 3.3, -7.1, 250.0},
      {30, &default_spec.arc, -14.2, 11.7, 5.0e4},   {60, &default_spec.arc, 16.4, 16.8, 2.0},
      {3, &default_spec.pellau, 2.5, -1.25, 800.0},  {100, &default_spec.pellau, -8.9, 8.3, 800.0},
      {49, &default_spec.bpm48, -19.6, 3.4, 1200.0}, {51, &default_spec.bpm48, 10.05, -20.5, 30.0},
  };
  double worst = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "BPM " << r.bpm << " at " << r.x << ", " << r.y);
    vec3 x{};
    double chisq = -5;
    std::string out;
    ASSERT_EQ(run(r.bpm, model_signals(*r.kind, r.x, r.y, r.q), x, &chisq, &out), orbit_status::ok);
    EXPECT_EQ(out, "");
    EXPECT_NEAR(x(1), r.x, 2e-3);
    EXPECT_NEAR(x(2), r.y, 2e-3);
    EXPECT_NEAR(x(3) / r.q, 1.0, 1e-4);
    EXPECT_GE(chisq, 0.0);
    EXPECT_LT(chisq, 1e-8 * r.q * r.q);
    worst = std::max({worst, std::fabs(x(1) - r.x), std::fabs(x(2) - r.y)});

    // Signals from the table's own interpolant: exact recovery.
    nonlin_bpm_set_pointers(r.bpm);
    vec3 p;
    p(1) = r.x;
    p(2) = r.y;
    p(3) = r.q;
    interp_out d;
    nonlin_bpm_interpolate(p, d);
    ASSERT_EQ(run(r.bpm, v4(d(1, 0, 0), d(2, 0, 0), d(3, 0, 0), d(4, 0, 0)), x, &chisq), orbit_status::ok);
    EXPECT_NEAR(x(1), r.x, 1e-6);
    EXPECT_NEAR(x(2), r.y, 1e-6);
    EXPECT_NEAR(x(3) / r.q, 1.0, 1e-8);
  }
  std::cout << "worst position error from model signals: " << worst << " mm\n";
}

TEST(NonlinOrbit, TableMatchesTheModelToTheStatedAccuracy) {
  make_tree();
  load_all();
  nonlin_bpm_set_pointers(12);  // arc table
  double worst = 0;
  for (double x = -18.0; x <= 18.0; x += 0.37)
    for (double y = -18.0; y <= 18.0; y += 0.41) {
      vec3 p;
      p(1) = x;
      p(2) = y;
      p(3) = 1.0;
      interp_out d;
      nonlin_bpm_interpolate(p, d);
      for (int k = 1; k <= 4; ++k) {
        double m = fixture_gen::nonlin_button_phi(default_spec.arc, k, x, y);
        worst = std::max(worst, std::fabs(d(k, 0, 0) - m) / m);
      }
    }
  EXPECT_LT(worst, 5e-5);
}
