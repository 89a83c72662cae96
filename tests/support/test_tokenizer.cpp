/*
 * Tests of parseme, which splits an answer into tokens at blanks, commas, tabs and carriage
 * returns. It also handles double quotes and '!' comments. For each token it reports the 1-based
 * begin and end, a type code (0 string, 2 integer, 3 real, 4 real with exponent) and integer and
 * float values. err is the index of the last malformed token. typify classifies a single text the
 * same way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tokenizer.hpp"

using namespace support;

namespace {

// Holds parseme's outputs; text cuts token k from the input using its 1-based begin and end, and
// an end before the begin means an empty token.
struct parsed {
  int nt = 0, err = 0;
  std::vector<int> begs, ends, typs, ints;
  std::vector<float> vals;
  std::string text(const std::string& s, int k) const {
    const int b = begs[k - 1], e = ends[k - 1];
    return e >= b ? s.substr(static_cast<std::size_t>(b - 1), static_cast<std::size_t>(e - b + 1)) : "";
  }
};

parsed parse(const std::string& s) {
  parsed p;
  parseme(s, p.nt, p.begs, p.ends, p.typs, p.ints, p.vals, p.err);
  return p;
}

}  // namespace

TEST(Parseme, SeparatorsQuotesAndComments) {
  struct tc {
    std::string text;
    std::vector<std::string> tokens;
    std::vector<int> types;
  };
  // A '!' after a token drops the rest of the line. A '!' that opens the line becomes a "!" token
  // of its own. Commas and blanks in a row make no empty tokens.
  const tc cases[] = {
      {"", {}, {}},
      {"    ", {}, {}},
      {"5, 7", {"5", "7"}, {2, 2}},
      {"5 7", {"5", "7"}, {2, 2}},
      {"5,,7", {"5", "7"}, {2, 2}},
      {"\t5\t7\r", {"5", "7"}, {2, 2}},
      {",,", {}, {}},
      {"\"1,2\"", {"1,2"}, {0}},
      {"\"\"", {""}, {0}},
      {"ab\"c d\"x", {"ab", "c d", "x"}, {0, 0, 0}},  // a quote ends a word and opens a quoted token
      {"x \"open to the end", {"x", "open to the end"}, {0, 0}},
      {"7 \"", {"7", ""}, {2, 0}},  // opening quote at the end: an empty quoted token
      {"12 ! note", {"12"}, {2}},
      {"! note", {"!"}, {0}},
      {"!", {"!"}, {0}},
      {"x5 QUIT <5> \"123\"", {"x5", "QUIT", "<5>", "123"}, {0, 0, 0, 0}},
      {"5>", {"5>"}, {0}},
  };
  for (const auto& c : cases) {
    const parsed p = parse(c.text);
    ASSERT_EQ(p.nt, static_cast<int>(c.tokens.size())) << "'" << c.text << "'";
    EXPECT_EQ(p.err, 0) << "'" << c.text << "'";
    for (int k = 1; k <= p.nt; ++k) {
      EXPECT_EQ(p.text(c.text, k), c.tokens[static_cast<std::size_t>(k - 1)]) << "'" << c.text << "' token " << k;
      EXPECT_EQ(p.typs[static_cast<std::size_t>(k - 1)], c.types[static_cast<std::size_t>(k - 1)])
          << "'" << c.text << "' token " << k;
    }
  }
}

TEST(Parseme, NumberTypesAndValues) {
  struct tc {
    const char* text;
    int typ, int_val;
    float val;
  };
  // For type 4, the integer value is the real rounded half away from zero: 2.5 gives 3 and -2.5
  // gives -3. For type 3, the integer value stays 0.
  const tc cases[] = {
      {"1.5", 3, 0, 1.5f},       {"1e3", 4, 1000, 1000.0f}, {"2.5E0", 4, 3, 2.5f}, {"-2.5e0", 4, -3, -2.5f},
      {"+7", 2, 7, 7.0f},        {"-12", 2, -12, -12.0f},   {"+", 0, 0, 0.0f},     {"2E-1", 4, 0, 0.2f},
      {".5", 3, 0, 0.5f},        {"007", 2, 7, 7.0f},
  };
  for (const auto& c : cases) {
    const parsed p = parse(c.text);
    ASSERT_EQ(p.nt, 1) << c.text;
    EXPECT_EQ(p.err, 0) << c.text;
    EXPECT_EQ(p.typs[0], c.typ) << c.text;
    EXPECT_EQ(p.ints[0], c.int_val) << c.text;
    EXPECT_FLOAT_EQ(p.vals[0], c.val) << c.text;
  }
}

TEST(Parseme, MalformedNumbersAreReportedByTheLastOne) {
  // Each of these texts is a single malformed token, so err is 1.
  for (const char* bad : {"-", "1.2.3", "1d5", "5abc", "3*4", ".", "99999999999", "1e50", "3e12", "e", "--5"}) {
    const parsed p = parse(bad);
    ASSERT_EQ(p.nt, 1) << bad;
    EXPECT_EQ(p.typs[0], tok_malformed) << bad;
    EXPECT_EQ(p.err, 1) << bad;
  }
  // Tokens 1 and 3 are malformed, so err reports 3, the last one; "x" is a plain string.
  const parsed p = parse("1.2.3 4 - x");
  EXPECT_EQ(p.nt, 4);
  EXPECT_EQ(p.err, 3);
  EXPECT_EQ(p.typs[1], tok_integer);
}

TEST(Parseme, LongAnswersHaveNoTokenLimit) {
  // More tokens than a prompt's slots or the quote table ever held, a quoted
  // token far beyond the hundredth, and a 300-character number.
  std::string s;
  for (int i = 1; i <= 150; ++i) s += std::to_string(i) + " ";
  s += "\"q\" ";
  s += std::string(300, '1');
  const parsed p = parse(s);
  // 150 numbers, one quoted token and the long number make 152 tokens.
  ASSERT_EQ(p.nt, 152);
  EXPECT_EQ(p.ints[149], 150);
  EXPECT_EQ(p.typs[150], tok_string);
  EXPECT_EQ(p.typs[151], tok_malformed);  // too large for an integer
  EXPECT_EQ(p.err, 152);

  int typ = 9, iv = 9;
  float v = 9;
  // typify skips any number of leading blanks, here 250.
  typify(std::string(250, ' ') + "42", typ, iv, v);
  EXPECT_EQ(typ, tok_integer);
  EXPECT_EQ(iv, 42);
}

TEST(Typify, ControlCharactersAndLeadingPlus) {
  int typ = 0, iv = 0;
  float v = 0;
  typify("\t 12\tjunk", typ, iv, v);  // the first control character after text ends it
  EXPECT_EQ(typ, tok_integer);
  EXPECT_EQ(iv, 12);
  typify("abc", typ, iv, v);
  EXPECT_EQ(typ, tok_string);
  // A string result sets both the integer and the float value to 0.
  EXPECT_EQ(iv, 0);
  EXPECT_EQ(v, 0.0f);
  typify("  +", typ, iv, v);
  EXPECT_EQ(typ, tok_string);
  // typify reads "++5" as the integer 5, and a lone "+" stays a string.
  typify("++5", typ, iv, v);
  EXPECT_EQ(typ, tok_integer);
  EXPECT_EQ(iv, 5);
}
