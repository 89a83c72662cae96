// The entry nonlin_orbit on tables generated from the image-charge model:
// loading, round trips, offsets, control codes, dead buttons, failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "support/file_slots.hpp"
#include "support/fortran_format.hpp"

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

TEST(NonlinOrbit, FirstCallLoadsEverythingInOrder) {
  std::string root = make_tree();
  EXPECT_FALSE(bpm_arc.allocated());
  std::string expected =
      " nonlin_bpm:  Initializing bpm48 lookup table...  using input file\n"
      " nonlin_bpm:  Initializing ARC lookup table...  using input file\n"
      " nonlin_bpm:  Initializing PELLA-U lookup table...  using input file\n"
      " nonlin_bpm: initializing quad offsets\n";
  std::ostringstream paths;
  support::write_list(paths, "Reading quad offsets from ", root + "/machine_data/meas/orbit/offset.bpm");
  expected += paths.str() + " nonlin_bpm:  Initializing button calibration\n";
  std::ostringstream opened;
  support::write_list(opened, " Opened TROV constants file ", root + "/machine_data/meas/orbit/bad_bpm_buttons.dat");
  expected += opened.str();

  // Whatever the first call asks (here a BPM number the reconstruction
  // refuses), everything is loaded first.
  vec3 x{};
  x(1) = 7.0;
  std::string out;
  EXPECT_EQ(run(121, v4(1, 1, 1, 1), x, nullptr, &out), orbit_status::bad_bpm);
  EXPECT_EQ(out, expected + " Bad BPM location:          121\n");
  EXPECT_TRUE(bpm_48.allocated() && bpm_arc.allocated() && bpm_pellau.allocated());
  EXPECT_EQ(bpm_arc.nx(), 41);
  EXPECT_EQ(bpm_pellau.ny(), 25);
  EXPECT_EQ(bpm_48.nx(), 51);
  EXPECT_EQ(x(1), 7.0);
  // Later calls load nothing again.
  EXPECT_EQ(run(121, v4(1, 1, 1, 1), x, nullptr, &out), orbit_status::bad_bpm);
  EXPECT_EQ(out, " Bad BPM location:          121\n");
}

TEST(NonlinOrbit, TableOfEachBpmKind) {
  make_tree();
  load_all();
  struct row {
    int bpm;
    const table_struct* table;
  } rows[] = {{48, &bpm_48},    {51, &bpm_48},     {47, &bpm_arc},     {52, &bpm_arc},  {1, &bpm_pellau},
              {7, &bpm_pellau}, {93, &bpm_pellau}, {110, &bpm_pellau}, {8, &bpm_arc},   {92, &bpm_arc},
              {111, &bpm_arc},  {0, &bpm_arc},     {200, &bpm_arc},    {-7, &bpm_arc}};
  for (const row& r : rows) {
    nonlin_bpm_set_pointers(r.bpm);
    EXPECT_EQ(func_bpm, r.table) << r.bpm;
    EXPECT_EQ(bpm_index_com, r.bpm);
  }
}

// BPM numbers outside 1..120 that are not control codes are refused.
TEST(NonlinOrbit, BadBpmNumbersAreRefused) {
  make_tree();
  load_all();
  for (int bpm : {0, -5, -100, 121, 5000}) {
    vec3 x;
    x(1) = 1.5;
    x(2) = -2.5;
    x(3) = 3.5;
    double chisq = 42;
    std::string out;
    EXPECT_EQ(run(bpm, v4(10, 10, 10, 10), x, &chisq, &out), orbit_status::bad_bpm) << bpm;
    std::ostringstream msg;
    support::write_list(msg, "Bad BPM location: ", bpm);
    EXPECT_EQ(out, msg.str());
    EXPECT_EQ(x(1), 1.5);
    EXPECT_EQ(x(2), -2.5);
    EXPECT_EQ(x(3), 3.5);
    EXPECT_EQ(chisq, 42);
  }
}

// "offset.bpm": BPM, vertical, horizontal, each times 0.001 (single precision).
TEST(NonlinOrbit, OffsetsAndControlCodes) {
  fixture_gen::nonlin_tree_spec spec;
  spec.offsets = {{5, 2.0, -1.5}, {9, 100.0, 100.0}, {5, 200.0, -300.0}, {12, 7.0, 8.0}};
  std::string root = make_tree(spec);
  load_all();
  const double milli = static_cast<double>(0.001f);
  EXPECT_EQ(bpm_calib(5).offset(2), 200.0 * milli);  // a later line replaces an earlier one
  EXPECT_EQ(bpm_calib(5).offset(1), -300.0 * milli);
  EXPECT_EQ(bpm_calib(12).offset(1), 8.0 * milli);
  EXPECT_EQ(bpm_calib(13).offset(1), 0.0);

  const vec4 but = model_signals(default_spec.pellau, 1.0, 2.0, 500.0);
  vec3 on{}, off{};
  double c_on = 0, c_off = 0;
  ASSERT_EQ(run(5, but, on, &c_on), orbit_status::ok);
  std::string out;
  vec3 dummy{};
  EXPECT_EQ(run(-1, but, dummy, nullptr, &out), orbit_status::control_code);
  EXPECT_EQ(out, "");
  ASSERT_EQ(run(5, but, off, &c_off), orbit_status::ok);
  EXPECT_NEAR(off(1), 1.0, 2e-3);
  EXPECT_NEAR(off(2), 2.0, 2e-3);
  EXPECT_EQ(on(1), off(1) - (-300.0 * milli));
  EXPECT_EQ(on(2), off(2) - 200.0 * milli);
  EXPECT_EQ(on(3), off(3));
  EXPECT_EQ(c_on, c_off);

  // -2 reads the changed file afresh and switches the offsets back on; a BPM
  // no longer listed returns to 0.
  write_file(root + "/machine_data/meas/orbit/offset.bpm", "12, 1.0, 2.0\n");
  EXPECT_EQ(run(-2, but, dummy, nullptr, &out), orbit_status::control_code);
  EXPECT_NE(out.find(" nonlin_bpm: initializing quad offsets\n"), std::string::npos);
  EXPECT_EQ(bpm_calib(5).offset(1), 0.0);
  EXPECT_EQ(bpm_calib(12).offset(1), 2.0 * milli);
  vec3 again{};
  ASSERT_EQ(run(5, but, again, nullptr), orbit_status::ok);
  EXPECT_EQ(again(1), off(1));

  EXPECT_EQ(run(-3, but, dummy, nullptr, &out), orbit_status::control_code);
  EXPECT_EQ(out, " Toggling normalization is no longer supported\n");
  EXPECT_EQ(run(-4, but, dummy, nullptr, &out), orbit_status::control_code);
  EXPECT_EQ(out, " Toggling normalization is no longer supported\n");
}

TEST(NonlinOrbit, ControlCodeOnTheFirstCallReadsOffsetsTwice) {
  make_tree();
  vec3 x{};
  std::string out;
  EXPECT_EQ(run(-2, v4(0, 0, 0, 0), x, nullptr, &out), orbit_status::control_code);
  std::size_t n = 0;
  for (std::size_t p = 0; (p = out.find("Reading quad offsets from", p)) != std::string::npos; ++p) ++n;
  EXPECT_EQ(n, 2u);
}

// No signal: exactly (0, 0, 0) even for a BPM with offsets; chisq untouched.
TEST(NonlinOrbit, SignalsBelowThresholdGiveZeros) {
  fixture_gen::nonlin_tree_spec spec;
  spec.offsets = {{5, 2.0, -1.5}};
  make_tree(spec);
  load_all();
  for (const vec4& but : {v4(0, 0, 0, 0), v4(9e-11, 0, 5e-11, 1e-12), v4(-3, -1, 0, 0)}) {
    vec3 x;
    x.fill(4.0);
    double chisq = 42;
    std::string out;
    EXPECT_EQ(run(5, but, x, &chisq, &out), orbit_status::no_signal);
    EXPECT_EQ(out, "");
    EXPECT_EQ(x(1), 0.0);
    EXPECT_EQ(x(2), 0.0);
    EXPECT_EQ(x(3), 0.0);
    EXPECT_EQ(chisq, 42);
  }
}

// A fit that fails hands back zeros and chisq = -1, with no offset
// subtracted, whatever the array held before.
TEST(NonlinOrbit, FailedAndRefusedFitsAreMarked) {
  fixture_gen::nonlin_tree_spec spec;
  spec.offsets = {{12, 2.0, -1.5}, {17, 3.0, 4.0}};
  spec.bad_buttons = {{17, 2}};
  make_tree(spec);
  load_all();

  // The start lands in an outermost cell of the table, where the
  // interpolation has no coefficients: singular matrix.
  vec3 x;
  x.fill(5.0);
  double chisq = 42;
  std::string out;
  EXPECT_EQ(run(12, model_signals(default_spec.arc, -19.6, 0.0, 100.0), x, &chisq, &out), orbit_status::fit_failed);
  EXPECT_EQ(out, " Bad data at BPM          12\n");
  EXPECT_EQ(x(1), 0.0);
  EXPECT_EQ(x(2), 0.0);
  EXPECT_EQ(x(3), 0.0);
  EXPECT_EQ(chisq, -1.0);

  // Only the dead button has a signal: nothing to fit.
  x.fill(5.0);
  chisq = 42;
  EXPECT_EQ(run(17, v4(0, 5, 0, 0), x, &chisq, &out), orbit_status::no_start);
  EXPECT_EQ(out, " nonlin_bpm_minimize: could not compute initial guess\n");
  EXPECT_EQ(x(1), 0.0);
  EXPECT_EQ(x(2), 0.0);
  EXPECT_EQ(x(3), 0.0);
  EXPECT_EQ(chisq, -1.0);
  // Without a chi-square argument nothing else is touched.
  EXPECT_EQ(run(17, v4(0, 5, 0, 0), x, nullptr), orbit_status::no_start);

  // The same through the fit itself: a refused start leaves x as passed.
  vec3 y;
  y.fill(5.0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(nonlin_bpm_minimize(17, v4(0, 5, 0, 0), y, &chisq), fit_status::no_start);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(y(1), 5.0);
}

// A dead button's measured value plays no part: three buttons, three unknowns.
TEST(NonlinOrbit, DeadButtonIsIgnored) {
  fixture_gen::nonlin_tree_spec spec;
  spec.bad_buttons = {{17, 2}};
  make_tree(spec);
  load_all();
  EXPECT_EQ(bpm_calib(17).ix_bad_button, 2);
  EXPECT_EQ(bpm_calib(16).ix_bad_button, 0);
  vec4 but = model_signals(default_spec.arc, 4.0, -3.0, 300.0);
  vec3 a{}, b{};
  ASSERT_EQ(run(17, but, a, nullptr), orbit_status::ok);
  but(2) = 12345.0;
  ASSERT_EQ(run(17, but, b, nullptr), orbit_status::ok);
  EXPECT_EQ(a(1), b(1));
  EXPECT_EQ(a(2), b(2));
  EXPECT_EQ(a(3), b(3));
  EXPECT_NEAR(a(1), 4.0, 2e-3);
  EXPECT_NEAR(a(2), -3.0, 2e-3);
  EXPECT_NEAR(a(3) / 300.0, 1.0, 1e-4);
}

TEST(NonlinOrbit, ButtonCoefficientsAndConstantsDirectory) {
  fixture_gen::nonlin_tree_spec spec;
  spec.coefficients = {{12, {1.0, 0.98, 1.02, 1.01}}};
  std::string root = make_tree(spec);
  std::string custom = root + "/../custom";
  write_file(custom + "/bad_bpm_buttons.dat", "&bad_button ix_bad_button(17) = 2 /\n");
  ::setenv("TROV_CUSTOM_ORBIT_CONST_DIR", custom.c_str(), 1);
  std::string out = load_all();
  EXPECT_NE(out.find(custom + "/bad_bpm_buttons.dat"), std::string::npos);
  // The offsets still come from the online tree.
  std::ostringstream offsets_line;
  support::write_list(offsets_line, "Reading quad offsets from ", root + "/machine_data/meas/orbit/offset.bpm");
  EXPECT_NE(out.find(offsets_line.str()), std::string::npos) << out;
  EXPECT_EQ(bpm_calib(17).ix_bad_button, 2);
  EXPECT_EQ(bpm_calib(12).coeff(2), 0.98);
  EXPECT_EQ(bpm_calib(13).coeff(2), 1.0);

  // Blank: the online tree again. A heading at the top of the coefficients
  // file ends its reading: every BPM keeps coefficients 1.
  ::setenv("TROV_CUSTOM_ORBIT_CONST_DIR", "   ", 1);
  write_file(root + "/machine_data/meas/orbit/nonlin_bpm/button_coefficients.dat",
             "BPM  b1 b2 b3 b4\n12 1.0 0.98 1.02 1.01\n");
  reset_nonlin_bpm_mod();
  load_all();
  EXPECT_EQ(bpm_calib(17).ix_bad_button, 0);
  EXPECT_EQ(bpm_calib(12).coeff(2), 1.0);
}

// Missing or malformed files: one message naming the file (and line), then
// the fatal end; never a crash.
TEST(NonlinOrbitDeathTest, MissingAndMalformedFiles) {
  const std::string orbit = "/machine_data/meas/orbit/";
  struct row {
    const char* name;
    std::string file;  // relative to the root; empty: remove nothing
    const char* text;  // nullptr: remove the file
    int code;
    const char* regex;
  } rows[] = {
      {"no_table", orbit + "nonlin_bpm/bpm_arc_xyp.txt", nullptr, 2,
       "Fatal input error: cannot open, file .*/nonlin_bpm/bpm_arc_xyp.txt"},
      {"no_offsets", orbit + "offset.bpm", nullptr, 2, "Fatal input error: cannot open, file .*/offset.bpm"},
      {"no_coefficients", orbit + "nonlin_bpm/button_coefficients.dat", nullptr, 2,
       "cannot open, file .*/button_coefficients.dat"},
      {"no_bad_buttons", orbit + "bad_bpm_buttons.dat", nullptr, 2, "cannot open, file .*/bad_bpm_buttons.dat"},
      {"offset_heading", orbit + "offset.bpm", "BPM  vert  horiz\n5 1 2\n", 1,
       "ERROR IN NONLIN_BPM_INIT_OFFSETS. ERROR READING FILE: .*offset.bpm\n at line 1: BPM  vert  horiz\n"},
      {"offset_bpm_range", orbit + "offset.bpm", "5 1 2\n\n121 1.0 2.0\n", 1,
       "ERROR READING FILE: .*\n BPM number out of range 1..120 at line 3: 121 1.0 2.0\n"},
      {"coefficient_bpm_range", orbit + "nonlin_bpm/button_coefficients.dat", "0 1 1 1 1\n", 1,
       "BPM number out of range 1..120 in file: .*button_coefficients.dat\n line 1: 0 1 1 1 1\n"},
      {"bad_button_value", orbit + "bad_bpm_buttons.dat", "&bad_button ix_bad_button(3) = 7 /\n", 1,
       "bad button number 7 for BPM 3 in file: .*bad_bpm_buttons.dat"},
      {"bad_button_index", orbit + "bad_bpm_buttons.dat", "&bad_button\n ix_bad_button(121) = 1\n/\n", 2,
       "at line 2: index 121 of ix_bad_button is outside 1..120, file .*bad_bpm_buttons.dat"},
      {"no_group", orbit + "bad_bpm_buttons.dat", "ix_bad_button(3) = 1\n", 2,
       "end of file before the group &bad_button, file .*bad_bpm_buttons.dat"},
      {"bad_member", orbit + "bad_bpm_buttons.dat", "&bad_button bad_button(3) = 1 /\n", 2,
       "at line 1: \"bad_button\" is not a member of the group &bad_button"},
      {"bad_integer", orbit + "bad_bpm_buttons.dat", "&bad_button ix_bad_button = 1.5 /\n", 2,
       "value \"1.5\" of ix_bad_button is not an integer"},
  };
  for (const row& r : rows) {
    std::string root = make_tree();
    if (r.text)
      write_file(root + r.file, r.text);
    else
      std::filesystem::remove(root + r.file);
    vec3 x{};
    EXPECT_EXIT_OUT(nonlin_orbit(12, v4(1, 1, 1, 1), x), r.code, r.regex) << r.name;
  }

  // TROV_ONLINE not set: say so instead of opening "$TROV_ONLINE/...".
  make_tree();
  ::unsetenv("TROV_ONLINE");
  vec3 x{};
  EXPECT_EXIT_OUT(nonlin_orbit(12, v4(1, 1, 1, 1), x), 2,
                  "Fatal input error: environment variable TROV_ONLINE is not set: cannot open, file "
                  "\\$TROV_ONLINE/machine_data/meas/orbit/nonlin_bpm/bpm_48_xyp.txt");
}

// The opener of the facility constants files: the custom directory when set
// (for either name, trailing blanks of the name ignored), else the online
// tree; any other name is refused with a failure status.
TEST(NonlinOrbit, ConstantsFileOpener) {
  fixture_gen::nonlin_tree_spec spec;
  spec.offsets = {{5, 2.0, -1.5}};
  std::string root = make_tree(spec);
  std::string custom = root + "/../custom";
  write_file(custom + "/offset.bpm", "7 1 2\n");
  struct row {
    const char* custom_dir;  // nullptr: unset
    const char* who;
    std::string opened;
  } rows[] = {
      {nullptr, "bad_bpm_buttons.dat", root + "/machine_data/meas/orbit/bad_bpm_buttons.dat"},
      {"  ", "offset.bpm  ", root + "/machine_data/meas/orbit/offset.bpm"},
      {custom.c_str(), "offset.bpm", custom + "/offset.bpm"},
  };
  for (const row& r : rows) {
    if (r.custom_dir)
      ::setenv("TROV_CUSTOM_ORBIT_CONST_DIR", r.custom_dir, 1);
    else
      ::unsetenv("TROV_CUSTOM_ORBIT_CONST_DIR");
    testing::internal::CaptureStdout();
    const int unit = open_trov_constants_file(r.who);
    const std::string out = testing::internal::GetCapturedStdout();
    std::ostringstream want;
    support::write_list(want, " Opened TROV constants file ", r.opened);
    EXPECT_EQ(out, want.str()) << r.who;
    EXPECT_GE(unit, 30);
    EXPECT_LE(unit, 60);
    std::string line;
    EXPECT_TRUE(support::unit_read_line(unit, line)) << r.opened;
    support::unit_close(unit);
  }
}

TEST(NonlinOrbitDeathTest, ConstantsFileOpenerRefusesOtherNames) {
  make_tree();
  // A plain stop with status 0 would report this programming error as success.
  EXPECT_EXIT_OUT(open_trov_constants_file("sorvik.dat"), 1, "^ open_trov_constants_file: BAD WHO!!!: sorvik.dat\n$");
}
