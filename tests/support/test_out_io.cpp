/*
 * Exercises the message facility: header and indent for each level, number fields between
 * backslashes in message text filled from given values, capture of lines to a buffer or to hook
 * functions, per-level routing to standard output and unit files, and output only from rank 0. The
 * OutIo fixture resets the facility's shared state around each test and points std::cout at a
 * string stream. Each test therefore starts from the default routing and reads exactly what was
 * printed. The NumberFields tests call the field parser and renderers directly, without that
 * state.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <vector>

#include "support/file_slots.hpp"
#include "support/message_numbers.hpp"
#include "support/out_io.hpp"
#include "support/out_io_setup.hpp"
#include "tests/support/run_child.hpp"

using namespace support;

namespace {

// Collects what the facility writes on standard output; puts the facility
// back to its initial state around each test.
class OutIo : public testing::Test {
 protected:
  void SetUp() override {
    // Resetting first keeps routing, capture and hooks set by an earlier test from changing this
    // one.
    out_io_reset_state();
    // The old buffer is kept so TearDown can give std::cout back its own stream; otherwise later
    // output would go to this fixture's destroyed string stream.
    old_ = std::cout.rdbuf(out_.rdbuf());
  }
  void TearDown() override {
    std::cout.rdbuf(old_);
    out_io_reset_state();
  }
  // Clearing after reading means each check sees only what was written since the previous take.
  std::string take() {
    std::string s = out_.str();
    out_.str("");
    return s;
  }
  std::ostringstream out_;
  std::streambuf* old_ = nullptr;
};

// Matches a time stamp: four digits, three capital letters, two digits, then a time of day.
const std::string date_re = R"(\d{4}-[A-Z]{3}-\d\d \d\d:\d\d:\d\d)";

}  // namespace

TEST_F(OutIo, HeaderAndIndentOfEveryLevel) {
  struct level_case {
    int level;
    std::string header_re;  // empty: no header line
    std::string indent;
  };
  // Level -1 and levels 4 and 6 have no header. Levels 0, 2 and 3 have a header without a time
  // stamp, and levels 1, 5 and 7 to 10 have one with it. Every level except -1 indents the text
  // lines by four blanks.
  const level_case cases[] = {
      {-1, "", ""},
      {0, R"(\[INFO\] mat_inverse:)", "    "},
      {1, R"(\[INFO )" + date_re + R"(\] mat_inverse:)", "    "},
      {2, R"(\[SUCCESS\] mat_inverse:)", "    "},
      {3, R"(\[WARNING\] mat_inverse:)", "    "},
      {4, "", "    "},
      {5, R"(\[WARNING \| )" + date_re + R"(\] mat_inverse:)", "    "},
      {6, "", "    "},
      {7, R"(\[ERROR \| )" + date_re + R"(\] mat_inverse:)", "    "},
      {8, R"(\[FATAL \| )" + date_re + R"(\] mat_inverse:)", "    "},
      {9, R"(\[ABORT \| )" + date_re + R"(\] mat_inverse:)", "    "},
      {10, R"(\[MESSAGE \| )" + date_re + R"(\] mat_inverse:)", "    "},
  };
  for (const auto& c : cases) {
    // Trailing blanks of the routine name and of the line are not written.
    out_io_line12(c.level, "mat_inverse   ", {"SINGULAR MATRIX.  ", "  second"});
    const std::string body = c.indent + "SINGULAR MATRIX.\n" + c.indent + "  second\n";
    const std::string got = take();
    const std::string want_re = (c.header_re.empty() ? "" : c.header_re + "\n") + body;
    EXPECT_TRUE(std::regex_match(got, std::regex(want_re))) << "level " << c.level << ":\n" << got;
  }
  // Level -2 writes nothing at all.
  out_io_line12(-2, "mat_inverse", {"SINGULAR MATRIX."});
  EXPECT_EQ(take(), "");
}

TEST_F(OutIo, NoTagLineBlankLinesAndLineArrays) {
  // With false as the last argument, no header and no indent are written, even at level 7.
  out_io_line12(7, "r", {"a", "b"}, {}, false);
  EXPECT_EQ(take(), "a\nb\n");
  // Empty and all-blank lines are written as empty lines, without the indent.
  out_io_line12(0, "r", {"x", "", "   "});
  EXPECT_EQ(take(), "[INFO] r:\n    x\n\n\n");
  const std::vector<std::string> none;
  // An empty line list still writes the header.
  out_io_lines(2, "r", none);
  EXPECT_EQ(take(), "[SUCCESS] r:\n");
  const std::vector<std::string> two{"  keeps leading blanks", "z"};
  out_io_lines(4, "r", two);
  EXPECT_EQ(take(), "      keeps leading blanks\n    z\n");
}

TEST_F(OutIo, SingleNumberEntries) {
  out_io_int(-1, "FullFileName", "Outfile argument string length too small: \\i0\\ ", 300);
  EXPECT_EQ(take(), "Outfile argument string length too small: 300\n");
  out_io_int(-1, "qp", "NUMBER IS LESS THAN 1! \\i\\ ", 0);
  EXPECT_EQ(take(), "NUMBER IS LESS THAN 1!            0\n");
  out_io_real(-1, "qp", "DATA IS NEGATIVE FOR LOG AXIS CALC: \\es12.2\\ ", -1.5);
  EXPECT_EQ(take(), "DATA IS NEGATIVE FOR LOG AXIS CALC:    -1.50E+00\n");
  out_io_logical(-1, "r", "flag=\\l\\", true);
  EXPECT_EQ(take(), "flag= T\n");
  // No field: the line unchanged, the value not shown; only the first field is filled.
  out_io_int(-1, "r", "no field here", 5);
  EXPECT_EQ(take(), "no field here\n");
  out_io_int(-1, "r", "\\i3\\ and \\i3\\", 7);
  EXPECT_EQ(take(), "  7 and \\i3\\\n");
  // Message text is data: printf conversions are shown as written.
  out_io_int(-1, "r%s", "%s %n %d \\i0\\", 1);
  EXPECT_EQ(take(), "%s %n %d 1\n");
}

TEST(NumberFields, FindFormat) {
  struct ff_case {
    const char* line;
    bool found;
    int ix1, ix2;
    const char* fmt;
    int n;
    char letter;
  };
  const ff_case cases[] = {
      {"\\i0\\ start", true, 0, 5, "I0", 1, 'I'},
      {"end \\es12.2\\", true, 4, 13, "ES12.2", 1, 'E'},
      {"a\\\\i\\", true, 2, 6, "I", 1, 'I'},  // empty pair: the second backslash opens the field
      {"\\x\\ \\i\\", true, 4, 8, "I", 1, 'I'},
      {"\\EN12.3\\ \\D12.4\\ \\A\\", false, 0, 0, "", 0, ' '},
      {"\\12\\ \\3f8.2\\", true, 5, 13, "3F8.2", 3, 'F'},
      {"\\12\\", false, 0, 0, "", 0, ' '},
      {"path a\\I\\b", true, 6, 10, "I", 1, 'I'},
      {"\\l5\\", true, 0, 5, "L5", 1, 'L'},
      {"\\i-\\", false, 0, 0, "", 0, ' '},
      {"\\i.s\\", false, 0, 0, "", 0, ' '},  // after the letter only digits and points
      {"\\es\\", true, 0, 5, "ES", 1, 'E'},
      {"x\\i", false, 0, 0, "", 0, ' '},     // no closing backslash
      {"ab\\i", false, 0, 0, "", 0, ' '},
      {"\\e.\\", true, 0, 5, "E.", 1, 'E'},
  };
  for (const auto& c : cases) {
    const number_field f = find_format(c.line);
    EXPECT_EQ(f.found, c.found) << c.line;
    // The positions and format are checked only when both sides found a field.
    if (!f.found || !c.found) continue;
    EXPECT_EQ(f.ix1, c.ix1) << c.line;
    EXPECT_EQ(f.ix2, c.ix2) << c.line;
    EXPECT_EQ(f.fmt, c.fmt) << c.line;
    EXPECT_EQ(f.n_prefix, c.n) << c.line;
    EXPECT_EQ(f.descrip, c.letter) << c.line;
  }
}

TEST(NumberFields, Rendering) {
  struct r_case {
    const char* fmt;
    double v;
    const char* want;
  };
  // G12.4 writes 12.5 and 0.0 in fixed form padded with four blanks, but 1.0e6 in E form. A value
  // too wide for its field gives stars across the width. A bare F is 25 wide with 16 decimals.
  const r_case reals[] = {
      {"F8.3", 3.14159, "   3.142"},   {"F0.2", -2.5, "-2.50"},
      {"E12.4", 1.234, "  0.1234E+01"}, {"ES12.2", -1.5, "   -1.50E+00"},
      {"G12.4", 12.5, "   12.50    "}, {"G12.4", 1.0e6, "  0.1000E+07"},
      {"G12.4", 0.0, "   0.000    "}, {"F4.1", 123.0, "****"},
      {"F", 0.5, "       0.5000000000000000"},
  };
  for (const auto& c : reals) {
    const double v[] = {c.v};
    EXPECT_EQ(render_field_real(c.fmt, v), c.want) << c.fmt;
  }
  struct i_case {
    const char* fmt;
    int v;
    const char* want;
  };
  const i_case ints[] = {
      {"I5", -42, "  -42"}, {"I5.3", 7, "  007"}, {"I0", -300, "-300"}, {"I0.4", 12, "0012"},
      {"I", 5, "           5"}, {"I2", 123, "**"}, {"Z4", 255, "  FF"}, {"O5", 8, "   10"},
      {"Z", -1, "    FFFFFFFF"},
  };
  for (const auto& c : ints) {
    const int v[] = {c.v};
    EXPECT_EQ(render_field_int(c.fmt, v), c.want) << c.fmt;
  }
  const bool l[] = {true, false};
  // 2L3 writes two logicals, each 3 wide; a bare L is 2 wide.
  EXPECT_EQ(render_field_logical("2L3", l), "  T  F");
  EXPECT_EQ(render_field_logical("L", std::span<const bool>(l, 1)), " T");
}

TEST_F(OutIo, MultiLineFieldsTakeValuesInOrder) {
  const int iv[] = {10, 20, 30};
  // Integer values are used in order across the lines, one per field.
  out_io_line12(-1, "r", {"a=\\i0\\", "b=\\i0\\", "c=\\i0\\"}, {.r = {}, .i = iv, .l = {}});
  EXPECT_EQ(take(), "a=10\nb=20\nc=30\n");

  const double rv[] = {1.0, 2.5, -3.25, 9.0};
  const bool lv[] = {true, false};
  out_io_line12(-1, "r", {"x:\\3f8.2\\ |\\l\\|\\L5\\|", "\\i\\ keeps"}, {.r = rv, .i = iv, .l = lv});
  // Values beyond the fields (9.0) are not shown; integers start again at 1 in a new message.
  EXPECT_EQ(take(), "x:    1.00    2.50   -3.25 | T|    F|\n          10 keeps\n");

  out_io_line12(-1, "r", {"plain \\i0\\ text"});
  EXPECT_EQ(take(), "plain \\i0\\ text\n");
  // Too few values: the field stays as written.
  const int one[] = {1};
  out_io_line12(-1, "r", {"\\i0\\ \\i0\\"}, {.r = {}, .i = one, .l = {}});
  EXPECT_EQ(take(), "1 \\i0\\\n");
}

TEST_F(OutIo, BufferedCaptureWithoutPrinting) {
  // The line is not printed but is captured in a buffer.
  out_io_print_and_capture_setup(false, "BUFFERED");
  for (int k = 1; k <= 100; ++k) out_io_int(-1, "r", "line \\i0\\", k);
  EXPECT_EQ(take(), "");
  ASSERT_EQ(out_io_buffer_num_lines(), 100);
  for (int k : {1, 21, 43, 100}) {
    const std::string l = out_io_buffer_get_line(k);
    const std::string text = "line " + std::to_string(k);
    // Each buffered line is 300 characters: the text, a NUL, then blanks.
    ASSERT_EQ(l.size(), 300u);
    EXPECT_EQ(l.substr(0, text.size() + 1), text + '\0');
    EXPECT_EQ(l.find_first_not_of(' ', text.size() + 1), std::string::npos);
  }
  const std::string garbage = "Garbage!" + std::string(292, ' ');
  // Line numbers outside 1..100 return "Garbage!" padded to 300.
  for (int k : {0, -1, 101}) EXPECT_EQ(out_io_buffer_get_line(k), garbage);

  // Without NUL, with a header: the header is captured too, cut at 300.
  out_io_buffer_reset();
  EXPECT_EQ(out_io_buffer_num_lines(), 0);
  // The third argument false stores lines without the NUL. The header is stored as its own line,
  // and the 400-character line is cut to 300 in the buffer but printed whole.
  out_io_print_and_capture_setup(true, "BUFFERED", false);
  out_io_line12(0, "rt", {std::string(400, 'x')});
  EXPECT_EQ(out_io_buffer_num_lines(), 2);
  EXPECT_EQ(out_io_buffer_get_line(1), "[INFO] rt:" + std::string(290, ' '));
  EXPECT_EQ(out_io_buffer_get_line(2), "    " + std::string(296, 'x'));
  EXPECT_EQ(take(), "[INFO] rt:\n    " + std::string(400, 'x') + "\n");
}

TEST_F(OutIo, RoutingPerLevelAndFileCopies) {
  const auto dir = std::filesystem::path(MORVELIN_BINARY_DIR) / "tmp" / "OutIo_Routing";
  // Removing the directory first makes the copy file start empty on every run.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "copy.txt").string();
  ASSERT_TRUE(unit_open(77, path, unit_mode::replace));

  out_io_output_direct_struct before;
  // The get struct is indexed by level + 1, so index 4 is level 3, and it holds the routing from
  // before this call. Afterwards level 3 is neither printed nor captured but is written to unit
  // 77.
  output_direct(77, false, 3, 3, nullptr, &before);
  EXPECT_TRUE(before.print_and_capture[3 + 1]);
  EXPECT_EQ(before.file_unit[3 + 1], -1);
  // Passing nullopt changes only the capture state and leaves printing as it is.
  out_io_print_and_capture_setup(std::nullopt, "BUFFERED");
  out_io_line12(3, "r", {"quiet"});
  out_io_line12(2, "r", {"loud"});
  EXPECT_EQ(take(), "[SUCCESS] r:\n    loud\n");
  // The two buffered lines are the header and "loud".
  EXPECT_EQ(out_io_buffer_num_lines(), 2);  // level 3 neither printed nor captured
  // The unit is closed before the copy is read back.
  unit_close(77);
  std::ifstream in(path);
  std::stringstream copy;
  copy << in.rdbuf();
  EXPECT_EQ(copy.str(), "[WARNING] r:\n    quiet\n");

  // set and get in one call: get sees the routing from before the call.
  out_io_output_direct_struct fresh, got;
  // Setting a default struct puts level 3 back on standard output, as the "back" message shows.
  output_direct(std::nullopt, std::nullopt, std::nullopt, std::nullopt, &fresh, &got);
  EXPECT_FALSE(got.print_and_capture[4]);
  EXPECT_EQ(got.file_unit[4], 77);
  out_io_line12(3, "r", {"back"});
  EXPECT_EQ(take(), "[WARNING] r:\n    back\n");
}

TEST_F(OutIo, HooksInUnbufferedCapture) {
  std::vector<std::string> calls;
  // The first hook is called once per message with the level and the name stripped of blanks. The
  // second is called once per written line, and the third at the end of the message. The strings
  // they receive end in a NUL in this capture mode.
  out_io_set_hooks({[&](int lv, std::string_view n) { calls.push_back("called " + std::to_string(lv) + " " + std::string(n)); },
                    [&](std::string_view l) { calls.push_back("line " + std::string(l)); },
                    [&] { calls.push_back("end"); }});
  // Trailing blanks in the state name are accepted.
  out_io_print_and_capture_setup(false, "UNBUFFERED  ");
  out_io_line12(2, "rt  ", {"one", "two"});
  out_io_line12(-2, "rt", {"never"});
  // A message with no tag line passes no header line to the hook.
  out_io_line12(3, "rt", {"x"}, {}, false);
  const std::vector<std::string> want = {
      std::string("called 2 rt\0", 12), std::string("line [SUCCESS] rt:\0", 19),
      std::string("line     one\0", 13), std::string("line     two\0", 13), "end",
      std::string("called 3 rt\0", 12), std::string("line x\0", 7), "end"};
  EXPECT_EQ(calls, want);
  EXPECT_EQ(take(), "");
  // Unbuffered capture neither prints nor stores lines.
  EXPECT_EQ(out_io_buffer_num_lines(), 0);
}

TEST_F(OutIo, OnlyRankZeroReports) {
  // With a rank other than 0, nothing is written, even at level 9.
  global_rank = 1;
  out_io_line12(9, "r", {"x"});
  out_io_int(9, "r", "\\i\\", 1);
  EXPECT_EQ(take(), "");
}

TEST(OutIoSetup, UnknownCaptureStateIsFatal) {
  // The lower-case "buffered" is not a known state, so the process ends after writing the message
  // below.
  const auto r = test_support::run_child([] { out_io_print_and_capture_setup(std::nullopt, "buffered"); });
  EXPECT_NE(r.exit_code, 0);
  EXPECT_EQ(r.out,
            " OUT_IO_PRINT_AND_CAPTURE_SETUP: SHOULD NOT BE HERE!\n\n"
            " !-------------------------------------------------\n"
            " ERR_EXIT: WILL BOMB PROGRAM TO GIVE TRACEBACK...\n");
}

TEST(NumberFields, HugeWidthsAndValuesStayInBounds) {
  const double big[] = {1.0e308, -2.5};
  const std::string f = render_field_real("F0.2", std::span<const double>(big, 1));
  // F0.2 makes the field as wide as the value needs, however large.
  EXPECT_EQ(f.size(), 312u);  // 309 digits, the point and two decimals
  EXPECT_EQ(f.substr(f.size() - 3), ".00");
  EXPECT_EQ(render_field_real("G40.30", std::span<const double>(big + 1, 1)),
            "    -2.50000000000000000000000000000    ");
  // E20.200 asks for more decimals than 20 columns can hold, so the field is all stars.
  EXPECT_EQ(render_field_real("E20.200", std::span<const double>(big + 1, 1)), std::string(20, '*'));
}
