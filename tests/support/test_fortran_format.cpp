#include <gtest/gtest.h>

#include <sstream>

#include "support/fortran_format.hpp"

using namespace support;

// kind selects the formatter, 'E' for fmt_e, 'S' for fmt_es and anything else for fmt_f; w is the
// field width and d the digits after the point.
struct edit_case {
  char kind;
  double v;
  int w, d;
  const char* want;
};

TEST(EditDescriptors, NumericFields) {
  // E writes the digits after "0." and scales the exponent to match, so 1.234 gives 0.1234E+01. A
  // three-digit exponent drops the E to keep the width (0.1000+101), while E-99 still fits. ES
  // puts one nonzero digit before the point. A field too narrow is all asterisks.
  const edit_case cases[] = {
      {'E', 1.234, 12, 4, "  0.1234E+01"},
      {'E', 0.99995, 12, 4, "  0.1000E+01"},  // rounding carries into the exponent
      {'E', 0.0, 12, 4, "  0.0000E+00"},
      {'E', -0.001234567, 12, 4, " -0.1235E-02"},
      {'E', 1.0e100, 12, 4, "  0.1000+101"},
      {'E', 1.0e-101, 12, 4, "  0.1000-100"},
      {'E', 1.0e-100, 12, 4, "  0.1000E-99"},
      {'E', -1.5, 10, 4, "-.1500E+01"},  // no room: leading zero dropped
      {'E', -1.5, 9, 4, "*********"},
      {'S', 1.234, 12, 4, "  1.2340E+00"},
      {'S', 0.0, 12, 4, "  0.0000E+00"},
      {'S', -99999.5, 12, 4, " -1.0000E+05"},
      {'S', 1.0e-300, 12, 4, "  1.0000-300"},
      {'F', 3.14159, 8, 3, "   3.142"},
      {'F', -0.5, 6, 2, " -0.50"},
      {'F', 0.5, 3, 2, ".50"},
      {'F', 1234.5, 5, 2, "*****"},
  };
  for (const auto& c : cases) {
    std::string got = c.kind == 'E' ? fmt_e(c.v, c.w, c.d) : c.kind == 'S' ? fmt_es(c.v, c.w, c.d) : fmt_f(c.v, c.w, c.d);
    EXPECT_EQ(got, c.want) << c.kind << " " << c.v;
  }
}

TEST(EditDescriptors, IntegerAndText) {
  // fmt_i right-aligns in w columns, gives asterisks when the number needs more, and with width 0
  // takes as many columns as the number needs; fmt_a right-aligns a short text and keeps the first
  // w characters of a long one.
  EXPECT_EQ(fmt_i(42, 5), "   42");
  EXPECT_EQ(fmt_i(-42, 3), "-42");
  EXPECT_EQ(fmt_i(123456, 4), "****");
  EXPECT_EQ(fmt_i(7, 0), "7");
  EXPECT_EQ(fmt_a("ab", 4), "  ab");
  EXPECT_EQ(fmt_a("abcdef", 4), "abcd");
}

// ---------------------------------------------------------------------------
// Free-format output

namespace {
template <class... A>
std::string listed(const A&... items) {
  // Streams every argument into one writer in order and returns the finished record; with no
  // arguments nothing is streamed and only the record end is left.
  list_writer w;
  if constexpr (sizeof...(A) > 0) (w << ... << items);
  return w.str();
}
}  // namespace

TEST(ListWriter, ItemsSeparatorsAndReals) {
  struct lw_case {
    std::string got, want;
  };
  // A default int fills 12 right-aligned columns, and a text gets one blank before it at the start
  // or after a number, with none between two texts. Logicals print as T or F. Doubles take 17
  // significant digits in 25 columns after a blank, in fixed form from 0.1 up to 1e16 and in
  // exponent form with three exponent digits outside that; floats take 9 digits.
  const lw_case cases[] = {
      {listed(), "\n"},
      {listed(""), " \n"},
      {listed("abc"), " abc\n"},
      {listed(5), "           5\n"},
      {listed("a", 5), " a           5\n"},
      {listed(5, "a"), "           5 a\n"},
      {listed("a", "b"), " ab\n"},
      {listed(-7, 2147483647, -2147483647 - 1), "          -7  2147483647 -2147483648\n"},
      {listed(123456789012345LL), " 123456789012345\n"},
      {listed(true, false, "z", true), " T F z T\n"},
      {listed(1.5), "   1.5000000000000000     \n"},
      {listed("x=", 1.5, "y"), " x=   1.5000000000000000      y\n"},
      {listed(0.0), "   0.0000000000000000     \n"},
      {listed(-2.5), "  -2.5000000000000000     \n"},
      {listed(1.0 / 3.0), "  0.33333333333333331     \n"},
      {listed(0.1), "  0.10000000000000001     \n"},
      {listed(1.0e15), "   1000000000000000.0     \n"},
      {listed(1.0e16), "   10000000000000000.     \n"},
      {listed(123456789.0), "   123456789.00000000     \n"},
      {listed(0.01), "   1.0000000000000000E-002\n"},
      {listed(1.0e-5), "   1.0000000000000001E-005\n"},
      {listed(-1.0e100), "  -1.0000000000000000E+100\n"},
      {listed(1.0e17), "   1.0000000000000000E+017\n"},
      {listed(1.5f, 0.1f, 0.0f), "   1.50000000      0.100000001       0.00000000    \n"},
      {listed(1.0e-5f, -1.0e10f), "   9.99999975E-06  -1.00000000E+10\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(ListWriter, ContinuesPastColumn80) {
  // Twelve integers: six fit in 72 columns, the seventh would pass 80.
  list_writer w;
  // Six 12-column fields end at column 72; a seventh would end at 84, so it starts a new record.
  for (int i = 1; i <= 12; ++i) w << i;
  std::string row1, row2;
  for (int i = 1; i <= 6; ++i) row1 += fmt_i(i, 12);
  for (int i = 7; i <= 12; ++i) row2 += fmt_i(i, 12);
  EXPECT_EQ(w.str(), row1 + "\n" + row2 + "\n");

  // A text costs its length plus one blank, so 1 + 67 + 12 = 80 fits and 1 + 68 + 12 = 81 moves
  // the number to a new record. A text longer than a line is written whole on a record of its own.
  const std::string a68(68, 'a'), a67(67, 'a'), b21(21, 'b'), long_name(120, 'n');
  EXPECT_EQ(listed(a67, 5), " " + a67 + "           5\n");   // exactly 80 columns
  EXPECT_EQ(listed(a68, 5), " " + a68 + "\n           5\n");  // 81: the number moves on
  EXPECT_EQ(listed(a67, b21), " " + a67 + "\n " + b21 + "\n");
  EXPECT_EQ(listed("file: ", long_name), " file: \n " + long_name + "\n");  // a name stays whole
  EXPECT_EQ(listed(long_name), " " + long_name + "\n");

  std::ostringstream os;
  // write_list writes one record to any stream, and with no items writes just the newline.
  write_list(os, "n =", 3);
  write_list(os);
  EXPECT_EQ(os.str(), " n =           3\n\n");
}

// ---------------------------------------------------------------------------
// Free-format input

TEST(ListReader, TableOfLines) {
  struct lr_case {
    const char* line;
    list_status st;
    int a, b, c;  // targets start at -1
  };
  // Blanks, tabs or commas separate items. An empty item between commas leaves its target as it
  // was, "/" ends the read with the rest untouched, r*v repeats v r times, and r* skips r targets.
  // A line that runs out first gives end_of_file but keeps the values already read. A bad item
  // stops the read, so later targets keep -1, and extra items are ignored.
  const lr_case cases[] = {
      {"1 2 3", list_status::ok, 1, 2, 3},
      {"1,2,3", list_status::ok, 1, 2, 3},
      {" 1 ,\t2 , 3 extra", list_status::ok, 1, 2, 3},
      {"1 2 / 9", list_status::ok, 1, 2, -1},
      {"/", list_status::ok, -1, -1, -1},
      {"1,,3", list_status::ok, 1, -1, 3},
      {",5,", list_status::end_of_file, -1, 5, -1},
      {", , 7", list_status::ok, -1, -1, 7},
      {"3*4", list_status::ok, 4, 4, 4},
      {"2*,8", list_status::ok, -1, -1, 8},
      {"2*7/", list_status::ok, 7, 7, -1},
      {"+5 -6 007", list_status::ok, 5, -6, 7},
      {"1 2", list_status::end_of_file, 1, 2, -1},
      {"", list_status::end_of_file, -1, -1, -1},
      {"1 1.5 3", list_status::bad_value, 1, -1, -1},
      {"1 x 3", list_status::bad_value, 1, -1, -1},
      {"9999999999", list_status::bad_value, -1, -1, -1},
      {"'1' 2 3", list_status::bad_value, -1, -1, -1},
      {"0*1 2 3", list_status::bad_value, -1, -1, -1},
  };
  for (const auto& c : cases) {
    int a = -1, b = -1, cc = -1;
    EXPECT_EQ(list_read_line(c.line, a, b, cc), c.st) << c.line;
    EXPECT_EQ(a, c.a) << c.line;
    EXPECT_EQ(b, c.b) << c.line;
    EXPECT_EQ(cc, c.c) << c.line;
  }
}

TEST(ListReader, RealsLogicalsAndTexts) {
  struct real_case {
    const char* text;
    bool ok;
    double v;
  };
  // A real may use d as its exponent letter or only a sign before the exponent ("1.5+2" is 150),
  // and a plain integer is taken; an exponent with no digits, a lone point, a second point or
  // trailing letters is bad_value.
  const real_case reals[] = {
      {"2.5d1", true, 25.0}, {"1.5+2", true, 150.0}, {"-.5E-1", true, -0.05}, {"7", true, 7.0},
      {"3.", true, 3.0},     {"1e", false, 0},        {".", false, 0},        {"1.2.3", false, 0},
      {"abc", false, 0},     {"1.5x", false, 0},
  };
  for (const auto& c : reals) {
    double x = -1;
    EXPECT_EQ(list_read_line(c.text, x), c.ok ? list_status::ok : list_status::bad_value) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(x, c.v) << c.text;
    }
  }
  float f = 0;
  EXPECT_EQ(list_read_line("0.1", f), list_status::ok);
  EXPECT_EQ(f, 0.1f);

  bool l1 = false, l2 = true, l3 = false;
  // .TRUE., f and t are read whatever their case, and "yes" is refused.
  EXPECT_EQ(list_read_line(".TRUE. f t", l1, l2, l3), list_status::ok);
  EXPECT_TRUE(l1);
  EXPECT_FALSE(l2);
  EXPECT_TRUE(l3);
  EXPECT_EQ(list_read_line("yes", l1), list_status::bad_value);

  // Texts keep their length; quoted texts hold blanks, commas and slashes.
  std::string s(6, '.'), t(2, '.'), u(4, '.');
  // Every text target keeps its size: a short value is blank-padded and a long one cut, so
  // 'it''s', where a doubled quote stands for one quote, fills the 2-character t with "it". An
  // unquoted text ends at a blank, comma or slash.
  EXPECT_EQ(list_read_line("\"ab,c\" 'it''s' abc/def", s, t, u), list_status::ok);
  EXPECT_EQ(s, "ab,c  ");
  EXPECT_EQ(t, "it");
  EXPECT_EQ(u, "abc ");
  s = std::string(6, '.');
  int n = 0;
  // The slash ends the text and also the whole read, so n keeps 0 and the 3 is never reached.
  EXPECT_EQ(list_read_line("abc/def 3", s, n), list_status::ok);
  EXPECT_EQ(s, "abc   ");
  EXPECT_EQ(n, 0);
  EXPECT_EQ(list_read_line("2*'x y'", s, t), list_status::ok);
  EXPECT_EQ(s, "x y   ");
  EXPECT_EQ(t, "x ");
}

TEST(ListReader, StreamContinuesOverLines) {
  // Blank lines are skipped, a read that ends partway through a line drops the rest of that line,
  // a comma at a line end carries the read on to the next line, and a quoted text can span lines.
  std::istringstream in("\n   \n1,\n2\n3 4 5\n,5,\n\n7\n' open\n quote' 9\n");
  int a = 0, b = 0, c = 0;
  // a is 1 from "1,", b is 2, c is 3, and "4 5" is dropped with its line.
  EXPECT_EQ(list_read(in, a, b, c), list_status::ok);
  EXPECT_EQ(a * 100 + b * 10 + c, 123);
  a = b = c = -1;
  // The rest of "3 4 5" was dropped with its line.
  EXPECT_EQ(list_read(in, a, b, c), list_status::ok);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, 5);
  EXPECT_EQ(c, 7);
  std::string s(12, ' ');
  EXPECT_EQ(list_read(in, s, a), list_status::ok);
  EXPECT_EQ(s, " open quote ");
  EXPECT_EQ(a, 9);
  // Only the final newline is left after 9, so the read meets end_of_file.
  EXPECT_EQ(list_read(in, a), list_status::end_of_file);
}

TEST(ListReader, FatalInputErrorNamesTheSource) {
  // EXPECT_EXIT runs the call in a child process and matches its stderr; an empty file name is
  // reported as standard input.
  EXPECT_EXIT(fatal_input_error("bad integer", "data/file.idx"), testing::ExitedWithCode(2),
              "^Fatal input error: bad integer, file data/file\\.idx\n$");
  EXPECT_EXIT(fatal_input_error("end of file", ""), testing::ExitedWithCode(2),
              "Fatal input error: end of file, standard input");
}
