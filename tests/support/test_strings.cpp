/*
 * Tests of text helpers that write into fixed-length outputs, where results are padded with blanks
 * or cut to the output's length. Word matching accepts unique abbreviations and reports ambiguity.
 * Number and logical parsing accept the word that follows leading blanks, and some calls also
 * accept trailing text after a blank. The option helpers return a present value in place of the
 * default.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/options.hpp"
#include "support/strings.hpp"

using namespace support;

// string_trim drops leading blanks and tabs and moves the text left, padding with blanks. The word
// length counts up to the first blank or tab, so "\t\tx\ty" gives 1, while a NUL counts as text.
TEST(StringTrim, MovesTextLeftAndMeasuresFirstWord) {
  struct tc {
    std::string in;
    std::size_t out_len;
    std::string want;
    int word_len;
  };
  const tc cases[] = {
      {"   ab cd", 10, "ab cd     ", 2},
      {"\t\tx\ty", 5, "x\ty  ", 1},
      {"", 4, "    ", 0},
      {"   ", 4, "    ", 0},
      {" \t \t", 3, "   ", 0},
      {"  abcdef", 3, "abc", 3},  // the word fills the output
      {std::string("  ok\0z", 6), 6, std::string("ok\0z  ", 6), 4},  // NUL counts as text
  };
  for (const auto& c : cases) {
    // The output is prefilled with '#', so any position the call does not overwrite shows up in
    // the comparison.
    std::string out(c.out_len, '#');
    int wl = -1;
    string_trim(c.in, out, wl);
    EXPECT_EQ(out, c.want) << "input '" << c.in << "'";
    EXPECT_EQ(wl, c.word_len) << "input '" << c.in << "'";
  }
}

TEST(StringTrim, SameVariableAsInputAndOutput) {
  std::string s = "  ab    ";
  int wl = 0;
  // The input and the output may be the same string.
  string_trim(s, s, wl);
  EXPECT_EQ(s, "ab      ");
  EXPECT_EQ(wl, 2);
}

TEST(StringTrim, EmptyOutputTakesInputLength) {
  std::string out;
  int wl = 0;
  // An empty output takes the input's length of 6.
  string_trim("  xy z", out, wl);
  EXPECT_EQ(out, "xy z  ");
  EXPECT_EQ(wl, 2);
}

TEST(CaseConversion, AsciiLettersOnlyAndOutputLength) {
  std::string dst(5, '#');
  // Only ASCII letters change case. The output keeps its own length, padding "AB1" to 5 and
  // cutting "ABCDEF" to 3.
  str_upcase(dst, "ab1");
  EXPECT_EQ(dst, "AB1  ");
  std::string short_dst(3, '#');
  str_upcase(short_dst, "abcdef");
  EXPECT_EQ(short_dst, "ABC");

  // Punctuation, digits and bytes above 127 are left unchanged by both uppercase helpers.
  const std::string odd = "p-9_{}\xe9\xff z";
  std::string up = odd;
  upcase_string(up);
  EXPECT_EQ(up, "P-9_{}\xe9\xff Z");
  std::string up2 = odd;
  str_upcase(up2, up2);
  EXPECT_EQ(up2, up);

  EXPECT_EQ(downcase("MiXeD 1"), "mixed 1");
  EXPECT_EQ(downcase(""), "");
  std::string low(4, ' ');
  str_downcase(low, "AbC\xc9");
  EXPECT_EQ(low, "abc\xc9");
}

TEST(MatchWord, LineStyleTable) {
  // A result ix > 0 is the 1-based index of the single match and 0 means no match. A negative
  // result marks an ambiguous word: "dash" fits both dashed and dash_dot and gives -2, the first
  // match. Leading blanks and tabs are skipped, and only the first word is matched.
  const std::vector<std::string> names = {"solid", "dashed", "dash_dot", "dotted"};
  struct tc {
    const char* word;
    bool exact_case, can_abbrev;
    int ix;
  };
  const tc cases[] = {
      {"dashed", false, true, 2},  {"DASHED", false, true, 2}, {"DASHED", true, true, 0},
      {"dash", false, true, -2},   {"dot", false, true, 4},    {"dash", false, false, 0},
      {"dashed_x", false, true, 0}, {"   ", false, true, 0},   {"", true, false, 0},
      {" \tdotted more words", false, false, 4},
  };
  for (const auto& c : cases) {
    int ix = 99;
    match_word(c.word, names, ix, c.exact_case, c.can_abbrev);
    EXPECT_EQ(ix, c.ix) << "word '" << c.word << "'";
  }
}

TEST(MatchWord, ExactMatchBeatsAbbreviationAndDuplicatesAreAmbiguous) {
  int ix = 0;
  // An exact match wins over an abbreviation, whatever the order of the entries.
  match_word("dash", std::vector<std::string>{"dash", "dashed"}, ix);
  EXPECT_EQ(ix, 1);
  match_word("dash", std::vector<std::string>{"dashed", "dash"}, ix);
  EXPECT_EQ(ix, 2);

  std::string matched = "previous";
  // The word matches entries 1 and 3, giving -1; matched is blanked at its own length of 8.
  match_word("red", std::vector<std::string>{"red", "blue", "red"}, ix, false, true, &matched);
  EXPECT_EQ(ix, -1);
  EXPECT_EQ(matched, "        ");  // blank, at its length

  std::string got;
  // Entries are compared without their surrounding blanks, and an empty entry never matches.
  match_word("BL", std::vector<std::string>{"  red", " blue  ", ""}, ix, false, true, &got);
  EXPECT_EQ(ix, 2);
  EXPECT_EQ(got, " blue  ");  // the entry itself
}

// In plain mode the whole text must be a number, optionally between blanks. In ignoring mode, text
// after a blank is allowed, as in "12 ab". A d exponent is accepted, and a leading tab is refused.
TEST(IsReal, AcceptedFormsAndValues) {
  struct tc {
    std::string text;
    bool plain, ignoring;
    double value;  // with ignore when only that accepts
  };
  const tc cases[] = {
      {"1", true, true, 1.0},
      {"  1.5  ", true, true, 1.5},
      {"+.5", true, true, 0.5},
      {"1.", true, true, 1.0},
      {"2.5d-1", true, true, 0.25},
      {"1e2", true, true, 100.0},
      {"-3E+01 ", true, true, -30.0},
      {"12 ab", false, true, 12.0},
      {" 1 2", false, true, 1.0},
      {"-", false, false, 0},
      {".", false, false, 0},
      {"1e", false, false, 0},
      {"1e+ ", false, false, 0},
      {"1e 5", false, false, 0},
      {"e5", false, false, 0},
      {"1.5.3", false, false, 0},
      {"1e5.3", false, false, 0},
      {"12ab", false, false, 0},
      {"1,5", false, false, 0},
      {"\t1", false, false, 0},
      {"   ", false, false, 0},
      {"", false, false, 0},
  };
  for (const auto& c : cases) {
    double v = -777.0;
    EXPECT_EQ(is_real(c.text, false, &v), c.plain) << "'" << c.text << "'";
    if (c.plain) {
      EXPECT_DOUBLE_EQ(v, c.value) << "'" << c.text << "'";
    }
    v = -777.0;
    EXPECT_EQ(is_real(c.text, true, &v), c.ignoring) << "'" << c.text << "' ignoring";
    // On refusal the value is never written, so it stays -777.
    EXPECT_DOUBLE_EQ(v, c.ignoring ? c.value : -777.0) << "'" << c.text << "' ignoring";
  }
}

TEST(IsReal, OverflowIsRefusedWhenTheValueIsAsked) {
  double v = 5.0;
  // Without a value to return, the form alone is checked; asking for the value refuses a number
  // that overflows and leaves v untouched.
  EXPECT_TRUE(is_real("1e999"));
  EXPECT_FALSE(is_real("1e999", false, &v));
  EXPECT_EQ(v, 5.0);
}

TEST(OptionDefaults, PresentValuesWinWhateverTheyAre) {
  EXPECT_EQ(integer_option(5, std::nullopt), 5);
  EXPECT_EQ(integer_option(5, 0), 0);
  EXPECT_FALSE(logic_option(true, false));
  EXPECT_DOUBLE_EQ(real_option(2.5, std::nullopt), 2.5);
  // A present text is returned as it is, trailing blanks included.
  EXPECT_EQ(string_option("abc", std::string("x  ")), "x  ");
  EXPECT_EQ(string_option("abc", std::nullopt), "abc");
}

TEST(LogicalWords, EvalLogicalAndOnOff) {
  struct tc {
    const char* word;
    bool value, err;
  };
  // Words starting with T or F, with optional dots and after blanks or tabs, are accepted, and
  // anything after a blank is ignored. "T1" and "yes" are errors.
  const tc cases[] = {{"  true", true, false},   {"f", false, false},  {".false. and more", false, false},
                      {"T", true, false},        {".TRUE.", true, false}, {"T1", false, true},
                      {"yes", false, true},      {"   ", false, true},  {"\tFalse", false, false}};
  for (const auto& c : cases) {
    // err starts as the opposite of the expected result, so the test only passes if the call sets
    // it both ways.
    bool err = !c.err;
    const bool v = eval_logical(c.word, err);
    EXPECT_EQ(err, c.err) << c.word;
    if (!c.err) {
      EXPECT_EQ(v, c.value) << c.word;
    }
  }
  // The results are padded to 8 characters, and a longer custom text is cut to 8.
  EXPECT_EQ(on_off_logic(true), "ON      ");
  EXPECT_EQ(on_off_logic(false), "OFF     ");
  EXPECT_EQ(on_off_logic(false, std::nullopt, std::string("DISABLED!")), "DISABLED");
  EXPECT_EQ(on_off_logic(true, std::string("yes")), "yes     ");
}
