/*
 * Checks the reader of button gain files and the BPM name lookups it relies on. gain_file_run
 * feeds the file-name answer through a redirected std::cin, writes the file text under
 * button_gain_dir, calls read_tbpmii_button_gain and keeps the echoed console text. The reader
 * fills one label and four 11-value button rows per BPM index in table 0 and table 1, plus the
 * comment lines. Bad names, unreadable gain lines and a missing file are run in a child process,
 * because they end the run with a non-zero status.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "report_test_util.hpp"
#include "reports/button_gain_table.hpp"

using namespace report_test;

namespace {

// Feeds `answer` to the prompt and reads `file_text` as the gain file.
struct gain_file_run {
  // The reader hands back the name it read, with leading blanks removed and padded, so "
  // gains.dat" comes back as "gains.dat ".
  std::string file;
  std::vector<std::string> comments;
  std::vector<reports::button_gain_struct> t0, t1;
  std::string console;

  void run(const std::string& dir, const std::string& file_text, const std::string& answer) {
    // The reader opens button_gain_dir followed by the answered name, so the directory set here
    // must end in a slash.
    std::ofstream(dir + "/gains.dat") << file_text;
    reports::button_gain_dir = dir + "/";
    std::istringstream in(answer + "\n");
    std::ostringstream out;
    // Both stream buffers are swapped for the call only and restored before console is read, so
    // gtest's own output still reaches the real stdout.
    auto* old_in = std::cin.rdbuf(in.rdbuf());
    auto* old_out = std::cout.rdbuf(out.rdbuf());
    reports::read_tbpmii_button_gain(file, comments, t0, t1);
    std::cin.rdbuf(old_in);
    std::cout.rdbuf(old_out);
    console = out.str();
  }
};

// Eleven numbers from first to first+10, one per gain range, so first = 1 gives "1 2 ... 11" and a
// newline.
std::string gains_line(double first) {
  std::ostringstream s;
  for (int i = 0; i < 11; ++i) s << first + i << (i < 10 ? " " : "\n");
  return s.str();
}

// The label shares a line with button 0's gains, and each further button adds 100, so
// button(k).range(i) = base + 100k + i: base 1 gives button(3).range(10) = 311.
std::string table(const char* label, double base) {
  return std::string(label) + " " + gains_line(base) + gains_line(base + 100) + gains_line(base + 200) +
         gains_line(base + 300);
}

}  // namespace

// Sections by number and side, by special name, comments, a section whose
// first block is table 1, and the table-0 label taken from the header line.
TEST(ButtonGainTable, ReadsSectionsTablesAndComments) {
  const std::string dir = fresh_dir();
  const std::string text = "# first comment\n"
                           "[BPM_7W] west seven\n" +
                           table(".GAIN_TABLE_0", 1) + table(".GAIN_TABLE_1", 1001) +
                           "[BPM_12E]\n" + table(".GAIN_TABLE_0", 2001) + table(".GAIN_TABLE_1", 3001) +
                           "a line that is skipped\n"
                           "# [BPM_9W] a comment, not a header\n"
                           "[BPM_43AW]\n" + table("B43.GAIN_TABLE_0", 4001) + table(".GAIN_TABLE_1", 5001) +
                           "[BPM_????]\n" + table(".GAIN_TABLE_1", 6001);
  gain_file_run r;
  // t1 is sized up front only so that a sentinel can be planted at index 111 and checked after the
  // run.
  r.t1.resize(121);
  r.t1[111].button(2).range(0) = -5;  // left alone: that section's table 1 is never matched
  r.run(dir, text, "  gains.dat");

  EXPECT_EQ(r.file.substr(0, 10), "gains.dat ");
  EXPECT_EQ(r.t0[7].label, "[BPM_7W] w");
  EXPECT_EQ(r.t0[7].button(0).range(0), 1);
  EXPECT_EQ(r.t0[7].button(0).range(10), 11);
  EXPECT_EQ(r.t0[7].button(3).range(10), 311);
  EXPECT_EQ(r.t1[7].label, std::string(10, ' '));
  EXPECT_EQ(r.t1[7].button(1).range(0), 1101);
  // 2206 = 2001 + 2*100 + 5.
  EXPECT_EQ(r.t0[87].button(2).range(5), 2206);  // 99 - 12 on the east side
  EXPECT_EQ(r.t1[87].button(0).range(0), 3001);
  // "B43.GAIN_TABLE_0" does not name table 0: only its label line is taken,
  // the next (a gain line) is then the second label, which matches nothing.
  EXPECT_EQ(r.t0[107].button(0).range(0), 0);
  EXPECT_EQ(r.t1[107].button(0).range(0), 0);
  EXPECT_EQ(r.t1[111].button(2).range(0), -5);
  EXPECT_EQ(r.comments[1].substr(0, 15), "# first comment");
  EXPECT_EQ(r.comments[2].substr(0, 9), "# [BPM_9W");
  // Comments are counted from 1 and padded to 120 characters.
  EXPECT_EQ(r.comments[1].size(), 120u);
  // Each header that is recognised is echoed with its BPM index right-aligned at the end of the
  // line.
  EXPECT_NE(r.console.find("[BPM_7W] west seven            7\n"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("[BPM_12E]                     87\n"), std::string::npos);
  EXPECT_NE(r.console.find("[BPM_????]                   111\n"), std::string::npos);
}

TEST(ButtonGainTable, BadInputEndsTheRun) {
  const std::string dir = fresh_dir();
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"three-character name read as a number", "[BPM_8AW]\n" + table(".GAIN_TABLE_0", 1)},
      {"gain line of 10 numbers", "[BPM_7W]\n.GAIN_TABLE_0 " + gains_line(1) + "1 2 3 4 5 6 7 8 9 x\n"},
  };
  for (const auto& c : cases) {
    const auto r = run_in_child(dir + "/out.txt", [&] {
      gain_file_run g;
      g.run(dir, c.text, "gains.dat");
    });
    EXPECT_NE(r.status, 0) << c.what;
  }
  const auto missing = run_in_child(dir + "/out.txt", [&] {
    gain_file_run g;
    // The directory is set by hand because g.run would write the very file this case needs to be
    // absent.
    reports::button_gain_dir = dir + "/";
    std::istringstream in("nothere.dat\n");
    std::cin.rdbuf(in.rdbuf());
    reports::read_tbpmii_button_gain(g.file, g.comments, g.t0, g.t1);
  });
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.output.find("nothere.dat"), std::string::npos) << missing.output;
}

// The good names give fixed indices. Blank, lower-case and all-digit names give ok = false and
// leave bpm at -7.
TEST(ButtonGainTable, SpecialNames) {
  const struct {
    const char* name;
    bool ok;
    int bpm;
  } cases[] = {{"43AW", true, 107}, {"????", true, 111}, {"8AW ", true, 101}, {"43E2", true, 113},
               {"    ", false, -7}, {"8aw", false, -7},   {"1234", false, -7}};
  for (const auto& c : cases) {
    int bpm = -7;
    // ok starts as the opposite of the expected result, so the test only passes if the call sets
    // it.
    bool ok = !c.ok;
    reports::bpm_name_to_number(bpm, c.name, ok);
    EXPECT_EQ(ok, c.ok) << c.name;
    EXPECT_EQ(bpm, c.bpm) << c.name;
  }
  std::string name;
  reports::bpm_number_to_name(107, name);
  EXPECT_EQ(name, "43AW");
  reports::bpm_number_to_name(104, name);
  // 104 has no special name, so the name comes back as four blanks.
  EXPECT_EQ(name, "    ");
}
