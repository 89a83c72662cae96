// Stored-orbit input: the dialogue, both command-file layouts, the stored
// orbit files and what reaches the orbit store, and the bad-input ends.
// Every test writes its own command and orbit files into a private
// directory and points the stored-orbit root there.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>

#include "acquisition/stored_orbit.hpp"
#include "gain_fit/gain_fit_mod.hpp"
#include "support/fixed_text.hpp"
#include "tools/fixture_gen/orbit_files.hpp"

namespace fs = std::filesystem;
namespace gf = gain_fit;
namespace fg = fixture_gen;
using namespace acquisition;

namespace {

const char* const dialogue_head =
    " Input command file ? \n"
    " This can be a sorvik input file, e.g. \"sorvik_1.input\" \n"
    "   or, ORM data, e.g. \"steering_2009-DEC-18.cal\" \n"
    " Input command file : ";

// A private directory with an orbit root "orbits" that read_orbit uses.
class StoredOrbit : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::path(MORVELIN_BINARY_DIR) / "tmp" / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    root = (dir / "orbits").string();
    set_stored_orbit_root(root);
    gf::reset_gain_fit_mod();
  }
  void TearDown() override { set_stored_orbit_root(""); }

  std::string path(const std::string& name) const { return (dir / name).string(); }

  // A small orbit: detectors 1, 12, 34 and 100 with buttons d + k/10 scaled
  // by `scale`, electron and positron currents e and p.
  fg::stored_orbit_file small_orbit(int orbit, double scale, double e, double p) const {
    fg::stored_orbit_file o;
    o.orbit = orbit;
    o.e_current = e;
    o.p_current = p;
    for (int d : {1, 12, 34, 100}) {
      fg::stored_orbit_detector det;
      det.d = d;
      for (int k = 0; k < 4; ++k) det.button[static_cast<std::size_t>(k)] = scale * (d + 0.1 * (k + 1));
      o.detectors.push_back(det);
    }
    return o;
  }

  // Runs the dialogue in this process with `input` on standard input.
  std::string run(const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    std::cin.clear();
    auto* ci = std::cin.rdbuf(in.rdbuf());
    auto* co = std::cout.rdbuf(out.rdbuf());
    get_orbit_data();
    std::cin.rdbuf(ci);
    std::cout.rdbuf(co);
    std::cin.clear();
    return out.str();
  }

  struct ended {
    int status = -1;    // exit status; -1: killed by a signal
    std::string text;   // standard output and error
  };
  // Runs `fn` in a child process with `input` on standard input.
  ended run_child(const std::string& input, const std::function<void()>& fn = get_orbit_data) {
    const std::string capture = path("child.out");
    std::cout.flush();
    const pid_t pid = fork();
    if (pid == 0) {
      std::istringstream in(input);
      std::cin.rdbuf(in.rdbuf());
      std::FILE* f = std::fopen(capture.c_str(), "w");
      dup2(fileno(f), 1);
      dup2(fileno(f), 2);
      fn();
      std::cout.flush();
      _exit(0);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ended r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream f(capture);
    std::stringstream s;
    s << f.rdbuf();
    r.text = s.str();
    return r;
  }

  fs::path dir;
  std::string root;
};

double button(int orbit, int d, int k) {
  const gf::orbit_store& s = gf::orbit_data;
  return s(orbit).detector(d).button(k);
}
double current(int orbit) {
  const gf::orbit_store& s = gf::orbit_data;
  return s(orbit).current;
}

}  // namespace

// The block of the example: two BPMs, two orbits; the whole console text,
// the BPM picked by index, both orbits in the store with their currents.
TEST_F(StoredOrbit, ParameterBlockDialogueAndStore) {
  fg::write_stored_orbit_file(root, small_orbit(123456, 1.0, 2.5, 3.0));
  fg::write_stored_orbit_file(root, small_orbit(123457, 2.0, 1.25, 0.5));
  fg::write_sorvik_params(path("cmd.input"), {12, 34}, {123456, 123457}, {"sigma_cutoff = 3, chisq_cutoff = 40"});
  gf::dets(1) = 77;

  const std::string out = run("  " + path("cmd.input") + "\n\n1\n");
  EXPECT_EQ(out, std::string(dialogue_head) +
                     "  Detectors with data \n"
                     " 0-  12, 1-  34,\n"
                     " Index ?   index=           1  fit_bpm_idx(bpm_index)=          34\n");
  EXPECT_EQ(gf::bpm, 34);
  EXPECT_EQ(gf::norbits, 2);
  EXPECT_EQ(support::trim_right(gf::in_file), path("cmd.input"));
  EXPECT_EQ(gf::in_file.size(), 100u);
  EXPECT_DOUBLE_EQ(current(1), 5.5);
  EXPECT_DOUBLE_EQ(current(2), 1.75);
  for (int d : {1, 12, 34, 100})
    for (int k = 1; k <= 4; ++k) {
      EXPECT_DOUBLE_EQ(button(1, d, k), d + 0.1 * k) << d << " " << k;
      EXPECT_DOUBLE_EQ(button(2, d, k), 2.0 * (d + 0.1 * k)) << d << " " << k;
    }
  EXPECT_EQ(button(1, 2, 1), 0.0);
  EXPECT_EQ(button(3, 12, 1), 0.0);
  EXPECT_EQ(gf::dets(1), 77);  // the detector list of the store is not touched
  EXPECT_FALSE(gf::orbit_data.has_bpm(0));
}

// A name that cannot be opened (or names a directory or a device, such as
// /dev/zero, which has no lines) is reported and asked for again; an empty
// answer takes "sorvik_1.input" in the working directory.
TEST_F(StoredOrbit, RetryAndDefaultCommandFile) {
  fg::write_stored_orbit_file(root, small_orbit(123456, 1.0, 2.5, 3.0));
  fg::write_sorvik_params(path("sorvik_1.input"), {12}, {123456});
  fs::create_directories(path("a_directory"));
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);
  const std::string out = run("no_such.input\na_directory\n/dev/zero\n   \n0\n");
  fs::current_path(cwd);
  const std::string retry = "\n ERROR: CANNOT OPEN FILE: \n\n";
  EXPECT_EQ(out, dialogue_head + retry + "no_such.input\n" + dialogue_head + retry + "a_directory\n" +
                     dialogue_head + retry + "/dev/zero\n" + dialogue_head + "  Detectors with data \n 0-  12,\n Index ?   index=           0  fit_bpm_idx(bpm_index)=          12\n");
  EXPECT_EQ(support::trim_right(gf::in_file), "sorvik_1.input");
  EXPECT_EQ(gf::norbits, 1);
}

// Steering calibration list: only H/V lines without "Error" after the first
// line give orbits; every index 0..100 stands for its own BPM number.
TEST_F(StoredOrbit, SteeringListLayout) {
  for (int n : {111101, 111102, 111103, 111104, 111105, 111106})
    fg::write_stored_orbit_file(root, small_orbit(n, n - 111100, 1.0, 2.0));
  std::ofstream(path("steer.cal")) << "H header line 1 2 3 4 99 98 1.0 1.0 1.0 1.0\n"
                                   << "H12W  -400 400 800 111101 111102 1.02 1.01 1.01 0.004\n"
                                   << "  H13W  -400 400 800 999998 999999 1.02 1.01 1.01 0.004\n"
                                   << "V14W  -400 400 800 111103 111104 1.02 1.01 1.01 0.004\n"
                                   << "V15W  Error in fit: 12 13\n"
                                   << "x notes 555555\n"
                                   << "\n"
                                   << "H16W,-400,400,800,111105,111106,1.02,1.01,1.01,0.004\r\n";
  const std::string out = run(path("steer.cal") + "\n100\n");
  const auto body = out.substr(std::string(dialogue_head).size());
  std::istringstream lines(body);
  std::vector<std::string> v;
  for (std::string l; std::getline(lines, l);) v.push_back(l);
  ASSERT_EQ(v.size(), 1u + 11u + 1u);
  EXPECT_EQ(v[0], "  Detectors with data ");
  EXPECT_EQ(v[1], " 0-   0, 1-   1, 2-   2, 3-   3, 4-   4, 5-   5, 6-   6, 7-   7, 8-   8, 9-   9,");
  EXPECT_EQ(v[10], "90-  90,91-  91,92-  92,93-  93,94-  94,95-  95,96-  96,97-  97,98-  98,99-  99,");
  EXPECT_EQ(v[11], "**- 100,");
  EXPECT_EQ(v[12], " Index ?   index=         100  fit_bpm_idx(bpm_index)=         100");
  EXPECT_EQ(gf::bpm, 100);
  ASSERT_EQ(gf::norbits, 6);
  for (int i = 1; i <= 6; ++i) {
    EXPECT_DOUBLE_EQ(button(i, 34, 2), i * 34.2) << i;
    EXPECT_DOUBLE_EQ(current(i), 3.0);
  }
}

// A block that does not start on the first line makes the file a steering
// list; with no H/V line it names no orbit.
TEST_F(StoredOrbit, BlockOnSecondLineIsASteeringList) {
  std::ofstream(path("late.input")) << "! comment\n&sorvik_params fit_bpm_idx = 12, orbit = 123456 /\n";
  run(path("late.input") + "\n7\n");
  EXPECT_EQ(gf::bpm, 7);
  EXPECT_EQ(gf::norbits, 0);
}

// Orbit list with a 0 between orbit numbers: the orbits read are packed
// into orbits 1..norbits in list order.
TEST_F(StoredOrbit, ZeroEntriesLeaveNoGap) {
  fg::write_stored_orbit_file(root, small_orbit(111111, 1.0, 1.0, 1.0));
  fg::write_stored_orbit_file(root, small_orbit(222222, 3.0, 2.0, 2.0));
  std::ofstream(path("gap.input")) << "&sorvik_params\n fit_bpm_idx(5) = 34\n orbit = 111111, 0, 0, 222222\n/\n";
  const std::string out = run(path("gap.input") + "\n5\n");
  // The list shows the first entries, as many as are set.
  EXPECT_NE(out.find("  Detectors with data \n 0-  -1,\n"), std::string::npos) << out;
  EXPECT_EQ(gf::bpm, 34);
  EXPECT_EQ(gf::norbits, 2);
  EXPECT_DOUBLE_EQ(button(2, 12, 1), 3.0 * 12.1);
  EXPECT_DOUBLE_EQ(current(2), 4.0);
  EXPECT_EQ(current(3), 0.0);
}

// An index outside 0..100 is refused and asked for again; an index whose
// entry is -1 names no BPM and is taken: bpm = -1 leaves the choice to the
// BPM question.
TEST_F(StoredOrbit, IndexOutsideZeroToHundredIsAskedAgain) {
  fg::write_sorvik_params(path("cmd.input"), {12, 34}, {});
  const std::string out = run(path("cmd.input") + "\n-1\n101\n\n2\n");
  EXPECT_NE(out.find(" Index ?  ERROR: index -1 is outside 0 to 100: choose another index\n"
                     " Index ?  ERROR: index 101 is outside 0 to 100: choose another index\n"
                     " Index ?   index=           2  fit_bpm_idx(bpm_index)=          -1\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(gf::bpm, -1);
  EXPECT_EQ(gf::norbits, 0);
}

// A block without fit_bpm_idx names no BPM: the detector list is empty,
// every index is taken with bpm = -1, and the orbits are read.
TEST_F(StoredOrbit, BlockWithoutFitBpmIdx) {
  fg::write_stored_orbit_file(root, small_orbit(123456, 1.0, 2.5, 3.0));
  fg::write_sorvik_params(path("all.input"), {}, {123456});
  const std::string out = run(path("all.input") + "\n7\n");
  EXPECT_EQ(out, std::string(dialogue_head) +
                     "  Detectors with data \n"
                     " Index ?   index=           7  fit_bpm_idx(bpm_index)=          -1\n");
  EXPECT_EQ(gf::bpm, -1);
  EXPECT_EQ(gf::norbits, 1);
  EXPECT_DOUBLE_EQ(button(1, 34, 2), 34.2);
}

// Stored orbit file: comment lines are passed over, a current tag is found
// anywhere in its line, reading ends with detector 100. Signals of 1e14 in
// magnitude, the largest a reading may have, are kept.
TEST_F(StoredOrbit, StoredOrbitFileReading) {
  fg::stored_orbit_file o = small_orbit(54321, 1.0, 0.0, 0.0);
  o.electron_line = o.positron_line = false;
  o.comments = {"c   note: det b1 b2 b3 b4 stat", "c  run 7 " + fg::format_current_line('P', 3.0).substr(2),
                "c" + fg::format_current_line('E', 2.5).substr(2), "cx 999 not a detector line"};
  o.detectors.insert(o.detectors.begin(), {4999, {7, 8, 9, 10}, 3});
  o.detectors.insert(o.detectors.begin(), {4998, {1.0e14, -1.0e14, 9, 10}, 0});
  o.trailing = {" 101 1 1 1 1 0", "this is not read", " 5000 x"};
  fg::write_stored_orbit_file(root, o);
  EXPECT_EQ(stored_orbit_file_name(54321), root + "/54/butns. 54321");
  EXPECT_TRUE(fs::exists(root + "/54/butns. 54321"));

  double cur = 0;
  read_orbit(54321, gf::orbit_data(3), cur);
  EXPECT_DOUBLE_EQ(cur, 5.5);
  EXPECT_DOUBLE_EQ(button(3, 4999, 4), 10.0);
  EXPECT_EQ(button(3, 4998, 1), 1.0e14);
  EXPECT_EQ(button(3, 4998, 2), -1.0e14);
  EXPECT_DOUBLE_EQ(button(3, 100, 3), 100.3);
  EXPECT_FALSE(gf::orbit_data.has_bpm(101));
  EXPECT_EQ(current(3), 0.0);  // read_orbit hands the current back; the caller stores it
}

// File names: the number in six columns; its 2nd and 3rd characters name the
// subdirectory; a trailing "/" of the root is not doubled.
TEST(StoredOrbitName, NumberInSixColumns) {
  struct {
    int orbit;
    const char* root;
    const char* want;
  } cases[] = {
      {123456, "/d/orbits", "/d/orbits/23/butns.123456"},
      {123456, "/d/orbits/", "/d/orbits/23/butns.123456"},
      {12345, "/d", "/d/12/butns. 12345"},
      {7, "/d", "/d/  /butns.     7"},
  };
  for (const auto& c : cases) EXPECT_EQ(stored_orbit_file_name(c.orbit, c.root), c.want) << c.orbit;
}

// Bad command files, orbit files and answers: one clear message naming the
// file (and line), exit status 2, no crash.
TEST_F(StoredOrbit, BadInputEndsWithAClearMessage) {
  fg::write_stored_orbit_file(root, small_orbit(100001, 1.0, 2.5, 3.0));
  auto orbit_file = [&](int n, const std::function<void(fg::stored_orbit_file&)>& change) {
    auto o = small_orbit(n, 1.0, 1.0, 1.0);
    change(o);
    fg::write_stored_orbit_file(root, o);
    fg::write_sorvik_params(path("o" + std::to_string(n) + ".input"), {12}, {100001, n});
    return path("o" + std::to_string(n) + ".input") + "\n0\n";
  };
  auto command_file = [&](const std::string& name, const std::string& text) {
    std::ofstream(path(name)) << text;
    return path(name) + "\n0\n";
  };
  std::vector<std::string> steering(503, "H12W -400 400 800 100001 100001 1.0 1.0 1.0 0.0");
  std::string many = "header\n";
  for (const auto& l : steering) many += l + "\n";

  const std::string files = ".*/";
  struct {
    const char* what;
    std::string input;
    std::string want;  // regular expression for the output
  } cases[] = {
      {"orbit file missing", orbit_file(100002, [](auto& o) { o.orbit = 100099; }),
       "cannot open the stored orbit file of orbit 100002, file " + files + "00/butns.100002\n$"},
      {"no current lines: the first file's currents are not taken",
       orbit_file(100003, [](auto& o) { o.electron_line = o.positron_line = false; }),
       "no electron current line \\(\"E T1\"\\) before the line of detector 100, file " + files + "butns.100003\n$"},
      {"no positron line", orbit_file(100004, [](auto& o) { o.positron_line = false; }),
       "no positron current line .*butns.100004\n$"},
      {"short current line",
       orbit_file(100005, [](auto& o) { o.comments = {"c P T1 = 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0"}; }),
       "line 3: the positron current line does not hold nine numbers behind \"P T1\": \"c P T1 = 1.0 2.0 3.0 4.0 "
       "5.0 6.0 7.0 8.0\", file .*butns.100005\n$"},
      {"word in a current line",
       orbit_file(100006, [](auto& o) { o.comments = {"c E T1 = 1.0 2.0 3.0 4.0 five 6.0 7.0 8.0 9.0"}; }),
       "line 3: the electron current line does not hold nine numbers.*butns.100006\n$"},
      {"detector line of five numbers",
       orbit_file(100007, [](auto& o) { o.comments = {"  3 1.0 2.0 3.0 4.0"}; }),
       "line 3: a detector line holds six numbers \\(detector, four button signals, status\\): \"  3 1.0 2.0 3.0 "
       "4.0\", file .*butns.100007\n$"},
      {"real status", orbit_file(100008, [](auto& o) { o.comments = {"  3 1.0 2.0 3.0 4.0 0.5"}; }),
       "line 3: a detector line holds six numbers.*butns.100008\n$"},
      {"blank line", orbit_file(100009, [](auto& o) { o.comments = {""}; }),
       "line 3: a detector line holds six numbers.*\"\", file .*butns.100009\n$"},
      {"infinite button signal", orbit_file(100013, [](auto& o) { o.comments = {"  3 inf 2.0 3.0 4.0 0"}; }),
       "line 3: a button signal is not a finite number: \"  3 inf 2.0 3.0 4.0 0\", file .*butns.100013\n$"},
      {"button signal NaN", orbit_file(100014, [](auto& o) { o.comments = {"  3 1.0 2.0 NaN 4.0 0"}; }),
       "line 3: a button signal is not a finite number.*butns.100014\n$"},
      {"button signal beyond 1e14",
       orbit_file(100015, [](auto& o) { o.comments = {"  3 1.0 -1.0000001e14 3.0 4.0 0"}; }),
       "line 3: a button signal is larger than 1e14 in magnitude: \"  3 1.0 -1.0000001e14 3.0 4.0 0\", file "
       ".*butns.100015\n$"},
      {"detector number outside the store", orbit_file(100010, [](auto& o) { o.comments = {" 5001 1 2 3 4 0"}; }),
       "line 3: detector number 5001 is outside 0 to 5000, file .*butns.100010\n$"},
      {"negative detector number", orbit_file(100011, [](auto& o) { o.comments = {" -1 1 2 3 4 0"}; }),
       "line 3: detector number -1 is outside 0 to 5000.*\n$"},
      {"file ends before detector 100", orbit_file(100012, [](auto& o) { o.detectors.pop_back(); }),
       "the file ends at line 5, before the line of detector 100, file .*butns.100012\n$"},
      {"empty command file", command_file("empty.input", ""), "the command file is empty, file .*empty.input\n$"},
      {"more than 500 steering lines", command_file("many.cal", many),
       "line 502: more than 500 steering lines: the orbit list holds 1000 orbits, file .*many.cal\n$"},
      {"steering line with a word for an orbit",
       command_file("bad.cal", "header\nH12W -400 400 800 100001 100001 1 1 1 0\nV13W -400 400 800 10000x 1 1 1 1 0\n"),
       "line 3: a steering line holds steer, cu1, cu2, dcu, orbit1, orbit2 \\(integers\\), fit_cal, corstr_cal, "
       "ratio, error: \"V13W.*\", file .*bad.cal\n$"},
      {"steering line too short", command_file("short.cal", "header\nH12W -400 400 800 100001\n"),
       "line 2: a steering line holds.*short.cal\n$"},
      {"steering orbit number of seven digits", command_file("big.cal", "header\nH1 1 2 3 1000000 1 1 1 1 1\n"),
       "line 2: orbit number 1000000 cannot name a stored orbit file: orbit numbers run from 1 to 999999 \\(0: no "
       "orbit\\), file .*big.cal\n$"},
      {"cutoff with a decimal point", command_file("cut.input", "&sorvik_params\n fit_bpm_idx = 12\n sigma_cutoff = 2.5\n/\n"),
       ":   ERROR READING .*cut.input\nFatal input error: error reading the group &sorvik_params at line 3: value "
       "\"2.5\" of sigma_cutoff is not an integer, file .*cut.input\n$"},
      {"unknown member", command_file("unk.input", "&sorvik_params\n fit_bpm = 12\n/\n"),
       ":   ERROR READING .*\n.*line 2: \"fit_bpm\" is not a member of the group &sorvik_params, file .*unk.input\n$"},
      {"block without its end", command_file("open.input", "&sorvik_params\n fit_bpm_idx = 12\n"),
       ":   ERROR READING .*\n.*no closing.*open.input\n$"},
      {"index of fit_bpm_idx past 100", command_file("idx.input", "&sorvik_params fit_bpm_idx(101) = 3 /\n"),
       "index 101 of fit_bpm_idx is outside 0..100.*idx.input\n$"},
      {"more than 1000 orbits", command_file("o1001.input", "&sorvik_params fit_bpm_idx = 1, orbit = 1001*100001 /\n"),
       "too many values for orbit.*o1001.input\n$"},
      {"BPM number outside the store",
       command_file("b.input", "&sorvik_params fit_bpm_idx = 12, 9999 /\n"),
       "fit_bpm_idx\\(1\\) = 9999 is not a BPM number \\(0 to 5000, -1: none\\), file .*b.input\n$"},
      {"negative orbit number", command_file("neg.input", "&sorvik_params fit_bpm_idx = 12, orbit = 100001, -5 /\n"),
       "orbit\\(2\\) = -5 cannot name a stored orbit file.*neg.input\n$"},
      {"end of input at the command file question", "", "End of file at the question \" Input command file : \", "
                                                        "standard input\n$"},
      {"end of input at the index question", path("o100003.input") + "\n\n",
       "End of file at the question \" Index \\? \", standard input\n$"},
      {"word at the index question", path("o100003.input") + "\none\n",
       "An integer index was expected at the question \" Index \\? \", standard input\n$"},
  };
  for (const auto& c : cases) {
    gf::reset_gain_fit_mod();
    const auto r = run_child(c.input);
    EXPECT_EQ(r.status, 2) << c.what << "\n" << r.text;
    EXPECT_TRUE(std::regex_search(r.text, std::regex(c.want))) << c.what << "\n" << r.text;
  }
}

// A last line without line end that the file's end cut inside its values
// is not read, with a warning naming the file and the line: a cut steering
// line names no orbits, and an orbit file whose detector 100 line is cut
// ends before that line. The same lines whole, without line end, are read.
TEST_F(StoredOrbit, LastLineCutByTheFileEnd) {
  for (int n : {111201, 111202, 111203, 111204}) fg::write_stored_orbit_file(root, small_orbit(n, 1.0, 1.0, 2.0));
  const std::string first = fg::format_steering_line({"H12W", 111201, 111202}) + "\n";
  const std::string last = fg::format_steering_line({"V13W", 111203, 111204});
  for (const std::size_t cut : {0, 2}) {
    gf::reset_gain_fit_mod();
    const std::string name = path("steer" + std::to_string(cut) + ".cal");
    const std::string kept = last.substr(0, last.size() - cut);
    std::ofstream(name) << "header\n" << first << kept;
    const std::string out = run(name + "\n12\n");
    const std::string warning =
        "Warning: command file " + name + ", line 3: file ends inside this data line, which is not read: \"" + kept +
        "\"\n";
    EXPECT_EQ(out.find(warning) != std::string::npos, cut > 0) << out;
    EXPECT_EQ(gf::norbits, cut > 0 ? 2 : 4) << cut;
    EXPECT_DOUBLE_EQ(button(4, 12, 1), cut > 0 ? 0.0 : 12.1) << cut;
  }

  const fs::path orbit_file = stored_orbit_file_name(111204, root);
  fg::write_sorvik_params(path("cut.input"), {12}, {111201, 111204});
  std::string text;
  {
    std::ifstream in(orbit_file);
    std::stringstream ss;
    ss << in.rdbuf();
    text = ss.str();
  }
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  text.resize(text.size() - 6);  // "   0\n" of the status and 1 of b4: five values
  std::ofstream(orbit_file, std::ios::trunc) << text;
  const auto r = run_child(path("cut.input") + "\n0\n");
  EXPECT_EQ(r.status, 2) << r.text;
  const std::string kept = text.substr(text.rfind('\n') + 1);
  EXPECT_NE(r.text.find("Warning: stored orbit file " + orbit_file.string() + ", line " + std::to_string(lines) +
                        ": file ends inside this data line, which is not read: \"" + kept + "\"\n"),
            std::string::npos)
      << r.text;
  EXPECT_NE(r.text.find("Fatal input error: the file ends at line " + std::to_string(lines - 1) +
                        ", before the line of detector 100, file " + orbit_file.string() + "\n"),
            std::string::npos)
      << r.text;
}

// The shipped sample is what the generator writes (sample-data/orbits and
// sample-data/sorvik_1.input), and its command file reads: the BPM picked,
// 20 orbits with both currents, every listed BPM with signals in each.
TEST_F(StoredOrbit, ShippedSampleIsCurrentAndReads) {
  const fs::path sample = fs::path(MORVELIN_SOURCE_DIR) / "sample-data";
  fg::write_orbit_sample(dir.string());
  auto slurp = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir / "orbits")) {
    if (!e.is_regular_file()) continue;
    ++files;
    const fs::path rel = fs::relative(e.path(), dir);
    EXPECT_EQ(slurp(e.path()), slurp(sample / rel)) << rel << " differs: run gen_orbits --sample sample-data";
  }
  EXPECT_EQ(files, 20);
  EXPECT_EQ(slurp(dir / "sorvik_1.input"), slurp(sample / "sorvik_1.input"));

  set_stored_orbit_root((sample / "orbits").string());
  const std::string out = run((sample / "sorvik_1.input").string() + "\n3\n");
  EXPECT_NE(out.find("  Detectors with data \n 0-  12, 1-  34, 2-  47, 3-  88,\n"), std::string::npos) << out;
  EXPECT_EQ(gf::bpm, 88);
  ASSERT_EQ(gf::norbits, 20);
  for (int i = 1; i <= 20; ++i) {
    EXPECT_GT(current(i), 8.0);
    EXPECT_LT(current(i), 12.0);
    for (int b : {12, 34, 47, 88})
      for (int k = 1; k <= 4; ++k) EXPECT_GT(button(i, b, k), 1000.0) << i << " " << b;
  }
}
