// Older turn-by-turn text files: both layouts into the orbit store, on small
// files written per test, and the archive trees of the fixture writer.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "acquisition/text_files.hpp"
#include "gain_fit/gain_fit_mod.hpp"
#include "tests/acquisition/child_capture.hpp"
#include "tools/fixture_gen/text_files.hpp"

namespace fs = std::filesystem;
namespace gf = gain_fit;
using namespace acquisition;

namespace {

using acquisition_test::child_result;
using acquisition_test::run_child;

class TextFiles : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::path(MORVELIN_BINARY_DIR) / "tmp" / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    gf::reset_gain_fit_mod();
    reset_text_files_state();
  }
  fs::path write(const std::string& name, const std::string& text) {
    const fs::path p = dir / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
    return p;
  }
  // Runs a reader on `path` with standard output captured.
  std::string read(void (*reader)(), const fs::path& path) {
    gf::in_file = path.string();
    testing::internal::CaptureStdout();
    reader();
    return testing::internal::GetCapturedStdout();
  }
  static const gf::bpm_struct& at(int orbit, int b) {
    const gf::orbit_store& s = gf::orbit_data;
    return s(orbit).detector(b);
  }
  static std::array<double, 4> buttons(int orbit, int b) {
    const auto& d = at(orbit, b);
    return {d.button(1), d.button(2), d.button(3), d.button(4)};
  }
};

using B4 = std::array<double, 4>;

const char* const earlier_version =
    "# TROV turn-by-turn data\n"
    "Location: 12W\n"
    "Pedestal\n"
    "            b3      b1      b2      b4\n"
    "ped:        12.0    11.5    13.0    12.2\n"
    " 500.0  600.0  700.0  800.0  1.0  2.0  0  1  2\n"  // before the marker: not a turn
    "# --- Bunch 1 ---\n"
    " -250.0  300.0  400.0  500.0  1.5  -2.5  1  128  256\n"   // turn 1
    " 99.5  300.0  400.0  500.0  0.0  0.0  2  0  0\n"          // turn 2: too small
    "           1000.0 1000.0 1000.0 1000.0 0 0 0 0 0\n"       // ten blanks: skipped
    " 1000.0  2000.0  3000.0  4000.0  0.1  0.2  3  1  511\n"   // turn 3
    "# --- Bunch 2 ---\n"                                      // a comment here
    " 1100.0  2100.0  3100.0  4100.0  0.1  0.2  4  0  0\n"     // turn 4
    "location: 33W\n"                                          // not a location line: turn 5, unreadable
    " 1200.0  2200.0  3200.0  4200.0  0.3  0.4  6  2  3\n"     // turn 6
    "Location: 12E\n"
    "# --- Bunch 1 ---\n"
    " 150.0  160.0  170.0  180.0  -1.0  1.0  1  0  0\n"
    " 150.0  160.0  170.0  180.0  -1.0  1.0  2  0  0\n";

TEST_F(TextFiles, EarlierVersionSectionsAndTurns) {
  // Readings of an earlier file in the orbit store.
  gf::orbit_data(2).detector(12).button(1) = 77.0;
  gf::orbit_data(9).detector(12).button(3) = 77.0;
  gf::norbits = 55;

  const fs::path p = write("RD-002101.dat", earlier_version);
  const std::string out = read(read_turn_by_turn, p);
  EXPECT_NE(out.find(p.string() + "\n"), std::string::npos) << out;

  EXPECT_EQ(gf::dets(1), 12);
  EXPECT_EQ(gf::dets(2), 87);  // 12E
  EXPECT_EQ(gf::dets(3), 0);
  EXPECT_EQ(gf::bpm, 87);
  // Every turn of BPM 12 is kept: the highest orbit stored, not the last BPM's.
  EXPECT_EQ(gf::norbits, 6);

  EXPECT_EQ(buttons(1, 12), (B4{300000, 400000, 250000, 500000}));
  EXPECT_DOUBLE_EQ(at(1, 12).x, 1.5);
  EXPECT_DOUBLE_EQ(at(1, 12).y, -2.5);
  EXPECT_EQ(at(1, 12).phase_h, 1.5707963267948966);
  EXPECT_EQ(at(1, 12).phase_v, 3.141592653589793);
  EXPECT_EQ(buttons(2, 12), (B4{0, 0, 0, 0}));  // rejected turn: no earlier data
  EXPECT_EQ(buttons(3, 12), (B4{2000000, 3000000, 1000000, 4000000}));
  EXPECT_EQ(at(3, 12).phase_v, 511 * 6.283185307179586 * 0.001953125);
  EXPECT_EQ(buttons(4, 12), (B4{2100000, 3100000, 1100000, 4100000}));
  EXPECT_EQ(buttons(5, 12), (B4{0, 0, 0, 0}));
  EXPECT_EQ(buttons(6, 12), (B4{2200000, 3200000, 1200000, 4200000}));
  EXPECT_EQ(buttons(9, 12), (B4{0, 0, 0, 0}));
  EXPECT_EQ(buttons(2, 87), (B4{160000, 170000, 150000, 180000}));
  const gf::orbit_store& s = gf::orbit_data;
  for (int i : {1, 3, 4, 6}) EXPECT_EQ(s(i).current, 1.0);
  EXPECT_EQ(s(5).current, 0.0);
  EXPECT_EQ(at(1, 12).true_gain(1), 0.0);
  EXPECT_EQ(gf::bpm_names(12)[0], '\0');
}

TEST_F(TextFiles, SixValueLinesFromTheCopyOutsideTheArchive) {
  write("RDe-005123.dat",
        "Location: 5W\n# --- Bunch 1 ---\n 1000.0 2000.0 3000.0 4000.0 1.5 2.5\n 1000.0 2000.0 3000.0\n");
  const fs::path archived = dir / "archive" / "RDe-005123.dat";
  const std::string out = read(read_turn_by_turn, archived);
  EXPECT_EQ(out.substr(0, out.find("\n", out.find('\n') + 1) + 1),
            archived.string() + "\n" + (dir / "RDe-005123.dat").string() + "\n");
  EXPECT_EQ(gf::dets(1), 5);
  EXPECT_EQ(gf::norbits, 1);
  EXPECT_EQ(buttons(1, 5), (B4{2000000, 3000000, 1000000, 4000000}));
  EXPECT_DOUBLE_EQ(at(1, 5).y, 2.5);
  EXPECT_EQ(at(1, 5).phase_h, 0.0);
  EXPECT_EQ(buttons(2, 5), (B4{0, 0, 0, 0}));  // too few values: passed over
}

TEST_F(TextFiles, ReadsThatBringNothingSaySo) {
  gf::norbits = 55;
  std::string out = read(read_turn_by_turn, dir / "archive" / "RD-009999.dat");
  EXPECT_NE(out.find(" Cannot open turn-by-turn file: "), std::string::npos) << out;
  EXPECT_NE(out.find(" No turns stored from file"), std::string::npos) << out;
  EXPECT_EQ(gf::norbits, 0);

  // Lines before the first location line belong to no BPM of this file.
  gf::bpm = 12;
  gf::norbits = 55;
  const fs::path p = write("RD-002200.dat", "# --- Bunch 1 ---\n 1000.0 2000.0 3000.0 4000.0 0 0 1 0 0\n");
  out = read(read_turn_by_turn, p);
  EXPECT_EQ(gf::norbits, 0);
  EXPECT_EQ(buttons(1, 12), (B4{0, 0, 0, 0}));
  EXPECT_NE(out.find(" No turns stored from file"), std::string::npos) << out;
}

// A turn is passed over when any one of its four signals is below 100 in
// magnitude, whichever column it stands in; 100 itself is a signal.
TEST_F(TextFiles, EarlierVersionSignalThresholdOnEveryButton) {
  const struct {
    const char* line;  // b3 b1 b2 b4 x y turn phase_h phase_v
    bool stored;
  } cases[] = {
      {" 99.5  300.0  400.0  500.0  0 0 1 0 0", false},   // button 3
      {" 200.0  -99.9  400.0  500.0  0 0 1 0 0", false},  // button 1
      {" 200.0  300.0  99.0  500.0  0 0 1 0 0", false},   // button 2
      {" 200.0  300.0  400.0  -99.5  0 0 1 0 0", false},  // button 4
      {" 200.0  300.0  400.0  0.0  0 0 1 0 0", false},
      {" 100.0  -100.0  100.0  100.0  0 0 1 0 0", true},
  };
  for (const auto& c : cases) {
    gf::reset_gain_fit_mod();
    read(read_turn_by_turn, write("RD-002400.dat", std::string("Location: 7W\n# --- Bunch 1 ---\n") + c.line +
                                                       "\n 1000.0 2000.0 3000.0 4000.0 0 0 2 0 0\n"));
    EXPECT_EQ(gf::norbits, 2) << c.line;  // the turn counts either way
    EXPECT_EQ(buttons(1, 7), c.stored ? (B4{100000, 100000, 100000, 100000}) : (B4{0, 0, 0, 0})) << c.line;
    EXPECT_EQ(buttons(2, 7), (B4{2000000, 3000000, 1000000, 4000000})) << c.line;
  }
}

// A signal or position that is no measurement (not finite, or beyond 1e14
// in magnitude) ends the read with the line named, in both layouts.
TEST_F(TextFiles, ValuesThatAreNoMeasurementAreFatal) {
  const std::string tag = "TROV BPM 12W  0.1 0.2 0.3 7 T T F T 1 2 3 4  ";
  const std::string head2 = "Location: 12W\n# --- Bunch 1 ---\n 1000.0 2000.0 3000.0 4000.0 0.5 0.5 1 0 0\n";
  const std::string head6 = "Location: 12W\n# --- Bunch 1 ---\n 1000.0 2000.0 3000.0 4000.0 0.5 0.5\n";
  const std::string head1 = "TROV BPM Raw\n   0 " + tag + "0.1 0.2 0.3 0.4\n";
  const struct {
    void (*reader)();
    const char* name;
    std::string head;  // two or three lines before the line named
    std::string line;
    const char* message;
  } cases[] = {
      {read_turn_by_turn, "RD-002500.dat", head2, " NaN 2000.0 3000.0 4000.0 0.5 0.5 2 0 0",
       "line 4: a button signal is not a finite number"},
      {read_turn_by_turn, "RD-002501.dat", head2, " 1000.0 2000.0 3000.0 1.5e14 0.5 0.5 2 0 0",
       "line 4: a button signal is larger than 1e14 in magnitude"},
      {read_turn_by_turn, "RD-002502.dat", head2, " 1000.0 -inf 3000.0 4000.0 0.5 0.5 2 0 0",
       "line 4: a button signal is not a finite number"},
      {read_turn_by_turn, "RD-002503.dat", head2, " 1000.0 2000.0 3000.0 4000.0 0.5 nan 2 0 0",
       "line 4: a position is not a finite number"},
      {read_turn_by_turn, "RDe-002504.dat", head6, " 1000.0 2000.0 nan 4000.0 0.5 0.5",
       "line 4: a button signal is not a finite number"},
      {read_turn_by_turn, "RDe-002505.dat", head6, " 1000.0 2000.0 3000.0 4000.0 -2e14 0.5",
       "line 4: a position is larger than 1e14 in magnitude"},
      {read_turn_by_turn_tbpm1, "tbpm_nan", head1, "   1 " + tag + "0.1 NaN 0.3 0.4",
       "line 3: a button signal is not a finite number"},
      {read_turn_by_turn_tbpm1, "tbpm_big", head1, "   1 " + tag + "0.1 0.2 0.3 1.0000001e14",
       "line 3: a button signal is larger than 1e14 in magnitude"},
  };
  for (const auto& c : cases) {
    const fs::path p = write(c.name, c.head + c.line + "\n");
    gf::in_file = p.string();
    const auto r = run_child(c.reader, dir / "out");
    EXPECT_FALSE(r.exited_ok()) << c.line;
    EXPECT_NE(r.out.find("Fatal input error: " + std::string(c.message) + ": \"" + c.line + "\", file " + p.string() +
                         "\n"),
              std::string::npos)
        << r.out;
  }
}

TEST_F(TextFiles, EarlierVersionLimits) {
  // A location outside the store is refused; a section longer than the
  // store is capped; the next section is still read.
  std::string text = "Location: 150E\n# --- Bunch 1 ---\n 1000.0 2000.0 3000.0 4000.0 0 0 1 0 0\n";
  text += "Location: 3W\n# --- Bunch 1 ---\n";
  for (int t = 1; t <= 3002; ++t) text += " 1000.0 2000.0 3000.0 " + std::to_string(1000 + t) + ".0 0 0 1 0 0\n";
  text += "Location: 4W\n# --- Bunch 1 ---\n 1000.0 2000.0 3000.0 4000.0 0 0 1 0 0\n";
  const std::string out = read(read_turn_by_turn, write("RD-002300.dat", text));
  EXPECT_NE(out.find("Location 150E gives BPM number"), std::string::npos) << out;
  EXPECT_NE(out.find("has more than 3000 turns: turns after 3000 not stored"), std::string::npos) << out;
  EXPECT_EQ(gf::dets(1), 3);
  EXPECT_EQ(gf::dets(2), 4);
  EXPECT_EQ(gf::norbits, 3000);
  EXPECT_EQ(at(3000, 3).button(4), 4000000.0);
  EXPECT_EQ(buttons(1, 4), (B4{2000000, 3000000, 1000000, 4000000}));
}

TEST_F(TextFiles, EarlierVersionMalformedFilesAreFatal) {
  const std::pair<const char*, const char*> cases[] = {
      {"Location:\n", "Location line without a BPM name"},
      {"Location: xxW\n", "Bad BPM location name \"xxW\""},
      {"Location: 12\n", "Bad BPM location name \"12\""},  // no side letter: not BPM 1
      {"Location: 12W\nPedestal\n  b3 b1 b2 b4\n", "End of file within the pedestal block"},
  };
  int n = 0;
  for (const auto& [text, message] : cases) {
    const fs::path p = write("bad" + std::to_string(++n) + ".dat", text);
    gf::in_file = p.string();
    const auto r = run_child([] { read_turn_by_turn(); }, dir / "out");
    EXPECT_FALSE(r.exited_ok()) << text;
    EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(p.filename().string()), std::string::npos) << r.out;
  }
}

TEST_F(TextFiles, FirstGenerationLines) {
  gf::orbit_data(30).detector(87).button(1) = 5.0;  // an earlier file's reading
  const fs::path p = write("tbpm_05_001.dat",
                           "TROV BPM Raw turn-by-turn data\n"
                           "NUM ACTIVE BPMS: 2\n"
                           "a line without the tag\n"
                           "    16 TROV BPM 12W  0.1 0.2 0.3 7 T T F T 1 2 3 4  0.1 0.2 0.3 0.4\n"
                           "    17 TROV BPM 12E  0.1 0.2 0.3 7 T T F T 1 2 3 4  -0.0125 0.5 -1.5 2.25\n"
                           "    17 TROV BPM 12W  0.1 0.2 0.3 7 T T F T 1 2 3 4  0.1 0.2 0.3 0.4\n"
                           "     0 TROV BPM  7W  0.1 0.2 0.3 7 T T F T 1 2 3 4  0.1 0.2 0.3 0.4\r\n");
  const std::string out = read(read_turn_by_turn_tbpm1, p);
  EXPECT_EQ(gf::dets(1), 12);
  EXPECT_EQ(gf::dets(2), 87);
  EXPECT_EQ(gf::dets(3), 12);  // a BPM that comes back is entered again
  EXPECT_EQ(gf::dets(4), 7);
  EXPECT_EQ(gf::bpm, 7);
  EXPECT_EQ(gf::norbits, 18);  // the highest turn + 1
  EXPECT_EQ(buttons(18, 87), (B4{5000, -15000, -125, 22500}));
  EXPECT_EQ(buttons(17, 12), (B4{2000, 3000, 1000, 4000}));
  EXPECT_EQ(buttons(1, 7), (B4{2000, 3000, 1000, 4000}));
  EXPECT_EQ(buttons(30, 87), (B4{0, 0, 0, 0}));
  const gf::orbit_store& s = gf::orbit_data;
  EXPECT_EQ(s(18).current, 1.0);
  EXPECT_EQ(at(18, 87).x, 0.0);  // positions are not in this layout
  EXPECT_EQ(out, "");
}

TEST_F(TextFiles, FirstGenerationBadLines) {
  const std::string tag = "TROV BPM 12W  0.1 0.2 0.3 7 T T F T 1 2 3 4  ";
  const std::pair<std::string, const char*> cases[] = {
      {"", "Cannot open turn-by-turn file"},
      {"   1x " + tag + "1 2 3 4\n", "Bad turn number"},
      {"   1 TROV BPM 12   0.1 0.2\n", "No BPM side letter"},
      {"   1 TROV BPM xyW  0.1 0.2\n", "Bad BPM number"},
      {"   1 " + tag + "1 2 3\n", "Bad data line"},
      {"   1 " + tag + "1 2 3 four\n", "Bad data line"},
  };
  int n = 0;
  for (const auto& [text, message] : cases) {
    const fs::path p = dir / ("tbpm_bad" + std::to_string(++n));
    if (!text.empty()) write(p.filename().string(), text);
    gf::in_file = p.string();
    const auto r = run_child([] { read_turn_by_turn_tbpm1(); }, dir / "out");
    EXPECT_FALSE(r.exited_ok()) << text;
    EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(p.filename().string()), std::string::npos) << r.out;
  }
  // A turn beyond the store is reported and passed over.
  const std::string out = read(read_turn_by_turn_tbpm1, write("tbpm_big", "3000 " + tag + "1 2 3 4\n"));
  EXPECT_NE(out.find("Turn        3000 lies outside turns 0 to 2999: not stored"), std::string::npos) << out;
  EXPECT_EQ(gf::norbits, 0);
}

// The caller appends orbits 1..norbits of every BPM behind the orbits of the
// earlier requests: a BPM of an earlier file that this file lacks must not
// show that file's readings there a second time.
TEST_F(TextFiles, BpmsOfAnEarlierFileAreNotCountedAgain) {
  const std::string row = " 1000 2000 3000 4000 0.5 0.5 1 1 1\n";
  const std::string tag = " 0.1 0.2 0.3 7 T T F T 1 2 3 4  0.1 0.2 0.3 0.4\n";
  const struct {
    void (*reader)();
    std::string first, second;
  } cases[] = {
      {read_turn_by_turn, "Location: 12W\n# --- Bunch 1 ---\n" + row + row + row,
       "Location: 13W\n# --- Bunch 1 ---\n" + row + row},
      {read_turn_by_turn_tbpm1, "0 TROV BPM 12W" + tag + "1 TROV BPM 12W" + tag + "2 TROV BPM 12W" + tag,
       "0 TROV BPM 13W" + tag + "1 TROV BPM 13W" + tag},
  };
  for (const auto& c : cases) {
    gf::reset_gain_fit_mod();
    read(c.reader, write("first.dat", c.first));
    ASSERT_EQ(gf::norbits, 3);
    ASSERT_NE(buttons(2, 12)[0], 0.0);
    read(c.reader, write("second.dat", c.second));
    EXPECT_EQ(gf::norbits, 2);
    EXPECT_EQ(buttons(2, 12), (B4{0, 0, 0, 0}));
    EXPECT_EQ(at(2, 12).x, 0.0);
    EXPECT_EQ(at(2, 12).phase_h, 0.0);
    EXPECT_NE(buttons(2, 13)[0], 0.0);
    EXPECT_NE(buttons(3, 12)[0], 0.0);  // beyond this request's orbits: the caller does not take it
  }
}

// The writers end every line with a line end: a last line without one may
// have been cut by the file's end inside its last number. It is read when
// its last value is as wide as in the data lines before it, or blanks or
// text follow its values; otherwise it is not read (as if the file ended
// before it), with a warning naming the file and the line.
TEST_F(TextFiles, LastLineWithoutLineEnd) {
  const std::string rd_head = "Location: 7W\n# --- Bunch 1 ---\n";
  const std::string rd_first = " 1000.0 2000.0 3000.0 4000.0  0.5  0.5     1  100  200\n";
  const std::string tag = "TROV BPM  7W  0.125 -0.250 1.000 7 T T F T 1 2 3 4 ";
  const std::string tbpm_first = "     0 " + tag + "    1.0000     2.0000     3.0000     4.0000\n";
  const struct {
    const char* what;
    void (*reader)();
    const char* name;
    std::string head;  // the lines before the last one, which is line `line`
    std::string last;
    int line;
    B4 stored;  // what orbit 2 of BPM 7 holds then: zero when the line is not read
  } cases[] = {
      {"phase count 200 cut to 2", read_turn_by_turn, "RD-002600.dat", rd_head + rd_first,
       " 1100.0 2100.0 3100.0 4100.0  0.5  0.5     2  100  2", 4, B4{}},
      {"whole nine values", read_turn_by_turn, "RD-002601.dat", rd_head + rd_first,
       " 1100.0 2100.0 3100.0 4100.0  0.5  0.5     2  100  300", 4, B4{2100000, 3100000, 1100000, 4100000}},
      {"fewer values", read_turn_by_turn, "RD-002602.dat", rd_head + rd_first, " 1100.0 2100.0 3100.0 41", 4, B4{}},
      {"position 0.5 cut to 0.", read_turn_by_turn, "RDe-002603.dat", rd_head + " 1000.0 2000.0 3000.0 4000.0 0.5 0.5\n",
       " 1100.0 2100.0 3100.0 4100.0 0.5 0.", 4, B4{}},
      {"signal 2.0960 cut to 2", read_turn_by_turn_tbpm1, "tbpm_05_601.dat", tbpm_first,
       "     1 " + tag + "    2.4320     1.7850     1.8480     2", 2, B4{}},
      {"whole sixteen values", read_turn_by_turn_tbpm1, "tbpm_05_602.dat", tbpm_first,
       "     1 " + tag + "    2.4320     1.7850     1.8480     2.0960", 2, B4{17850, 18480, 24320, 20960}},
      {"a blank behind the values", read_turn_by_turn_tbpm1, "tbpm_05_603.dat", tbpm_first,
       "     1 " + tag + "    2.4320     1.7850     1.8480     2 ", 2, B4{17850, 18480, 24320, 20000}},
      // A data line before the last one shows the width; without one, only
      // what follows the values shows the line whole.
      {"no line before it", read_turn_by_turn_tbpm1, "tbpm_05_604.dat", "",
       "     1 " + tag + "    2.4320     1.7850     1.8480     2.0960", 1, B4{}},
  };
  for (const auto& c : cases) {
    gf::reset_gain_fit_mod();
    const fs::path p = write(c.name, c.head + c.last);
    const std::string out = read(c.reader, p);
    const std::string warning = "Warning: turn-by-turn file " + p.string() + ", line " + std::to_string(c.line) +
                                ": file ends inside this data line, which is not read: \"" + c.last + "\"\n";
    const bool read_whole = c.stored != B4{};
    EXPECT_EQ(out.find(warning) != std::string::npos, !read_whole) << c.what << "\n" << out;
    EXPECT_EQ(out.find("Warning"), out.rfind("Warning")) << c.what << "\n" << out;  // at most one
    EXPECT_EQ(buttons(2, 7), c.stored) << c.what;
    EXPECT_EQ(gf::norbits, read_whole ? 2 : c.head.empty() ? 0 : 1) << c.what;
  }
}

// A number from which no orbit or BPM number can be formed is a bad line:
// the read ends with the file and the line named, and nothing overflows.
// One below that bound is an orbit or BPM outside the store, passed over.
TEST_F(TextFiles, NumbersBeyondOrbitAndBpmNumbers) {
  const std::string tag = "TROV BPM 12W  0.1 0.2 0.3 7 T T F T 1 2 3 4  1000.0 2000.0 3000.0 4000.0\n";
  const std::string row = "# --- Bunch 1 ---\n 1000.0 2000.0 3000.0 4000.0 0.5 0.5 1 0 0\n";
  const struct {
    void (*reader)();
    const char* name;
    std::string text;
    const char* message;  // empty: not fatal
  } cases[] = {
      {read_turn_by_turn_tbpm1, "tbpm_max", "TROV BPM Raw\n   0 " + tag + "2147483647 " + tag,
       "Bad turn number in line 3: turn 2147483647 is too large for an orbit number: \"2147483647 TROV BPM 12W"},
      {read_turn_by_turn_tbpm1, "tbpm_below", "TROV BPM Raw\n   0 " + tag + "2147483646 " + tag, ""},
      {read_turn_by_turn, "RD-002700.dat", "# data\nLocation: -2147483648E\n" + row,
       "Bad BPM location name \"-2147483648E\" in line 2: the number is too large for a BPM number"},
      {read_turn_by_turn, "RD-002701.dat", "# data\nLocation: -2147483549E\n" + row,
       "Bad BPM location name \"-2147483549E\" in line 2: the number is too large for a BPM number"},
      {read_turn_by_turn, "RD-002702.dat", "# data\nLocation: -2147483548E\n" + row, ""},  // BPM 2147483647
  };
  for (const auto& c : cases) {
    const fs::path p = write(c.name, c.text);
    gf::in_file = p.string();
    const auto r = run_child(c.reader, dir / "out");
    EXPECT_EQ(r.out.find("runtime error"), std::string::npos) << r.out;
    if (*c.message == '\0') {
      EXPECT_TRUE(r.exited_ok()) << c.name << "\n" << r.out;
      EXPECT_NE(r.out.find("outside"), std::string::npos) << r.out;
      continue;
    }
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 2) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find("Fatal input error: " + std::string(c.message)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", file " + p.string() + "\n"), std::string::npos) << r.out;
  }
}

// The archive trees of the fixture writer read back as the readers see them.
TEST_F(TextFiles, ArchiveTreesReadBack) {
  fixture_gen::write_archive_trees((dir / "archive/tbpm").string(), (dir / "archive/rd").string());
  read(read_turn_by_turn, dir / "archive/rd/02/RD-002101.dat");
  EXPECT_EQ(gf::dets(1), 12);
  EXPECT_EQ(gf::dets(2), 87);
  EXPECT_EQ(gf::dets(3), 33);
  EXPECT_EQ(gf::norbits, 40);
  EXPECT_EQ(buttons(6, 87), (B4{0, 0, 0, 0}));  // the turn with a signal of 99.5
  for (int b : {12, 87, 33})
    for (int i : {1, 40}) EXPECT_GT(at(i, b).button(1), 5.0e5) << b << " " << i;

  gf::reset_gain_fit_mod();
  read(read_turn_by_turn, dir / "archive/rd/05/RDe-005123.dat");
  EXPECT_EQ(gf::dets(2), 79);
  EXPECT_EQ(gf::norbits, 30);

  gf::reset_gain_fit_mod();
  read(read_turn_by_turn_tbpm1, dir / "archive/tbpm/05/tbpm_05_001.dat");
  EXPECT_EQ(gf::dets(1), 12);
  EXPECT_EQ(gf::dets(2), 87);
  EXPECT_EQ(gf::dets(3), 7);
  EXPECT_EQ(gf::norbits, 40);
  EXPECT_GT(at(40, 7).button(4), 1.0e4);
}

}  // namespace
