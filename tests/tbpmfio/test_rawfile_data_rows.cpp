// Data rows: the reader's direct conversion of the row format against the
// line engine's general conversion (the scanf rules with the format), on
// many random rows and on files whose rows are written in unusual forms.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tbpmfio/api/tbpm_file_input.hpp"
#include "tbpmfio/api/tbpm_rawfile.hpp"
#include "tbpmfio/api/tbpm_rawfile_arrays.hpp"
#include "tbpmfio/code/rdv3_records.hpp"
#include "tests/tbpmfio/rawfile_test_util.hpp"
#include "tools/bpm_model/bpm_model.hpp"
#include "tools/fixture_gen/rawfile_writer.hpp"

using namespace tbpmfio;
using namespace rawfile_test;

namespace {

struct conversion {
  int n = 0;
  std::size_t end = 0;
  std::vector<std::int32_t> values;  // the n values converted
};

// The general conversion with the row table's format.
conversion by_format(const std::string& line) {
  std::int32_t v[TBPMFIO_ROW_FIELDS] = {};
  TBPMFIO_TARGET t[TBPMFIO_NUM_TARGETS] = {};
  for (int k = 0; k < TBPMFIO_ROW_FIELDS; ++k) t[k] = {TBPMFIO_INT, &v[k], sizeof v[k]};
  conversion c;
  c.n = tbpmfio_convert(line.data(), line.size(), RDV3_raw_data_spec[0].format, t, &c.end);
  c.values.assign(v, v + c.n);
  return c;
}

// The direct conversion: with only the line's bytes loadable, and with the
// line at the start of a longer buffer whose further bytes must not matter.
conversion direct(const std::string& line, const std::string& behind) {
  const std::string buffer = line + behind;
  std::int32_t v[TBPMFIO_ROW_FIELDS] = {};
  conversion c;
  c.n = tbpmfio_convert_data_row(buffer.data(), line.size(), v, &c.end, buffer.size());
  c.values.assign(v, v + c.n);
  return c;
}

void expect_same(const std::string& line, const std::string& behind) {
  const conversion want = by_format(line);
  for (const std::string& tail : {std::string(), behind}) {
    const conversion got = direct(line, tail);
    EXPECT_EQ(got.n, want.n) << "row \"" << line << "\", " << tail.size() << " bytes behind";
    EXPECT_EQ(got.end, want.end) << "row \"" << line << "\", " << tail.size() << " bytes behind";
    EXPECT_EQ(got.values, want.values) << "row \"" << line << "\", " << tail.size() << " bytes behind";
  }
}

// Random rows: mostly well-formed six-number rows in the written layout or
// with other spacing, mixed with signs, prefixes, leading zeros, numbers
// wider than their column or beyond 32 bits, letters, other white space,
// punctuation, missing and extra numbers, and lines longer than 64.
class row_maker {
 public:
  explicit row_maker(unsigned long long seed) : rng_(seed) {}

  std::string row() {
    const int style = pick(10);
    const int fields = style == 0 ? 3 + pick(6) : TBPMFIO_ROW_FIELDS;
    std::string s = pick(4) == 0 ? blanks() : "";
    for (int f = 0; f < fields; ++f) {
      if (f > 0) s += style < 4 ? std::string(f == 1 ? 7 : 2, ' ') : separator();
      s += style < 4 ? plain_number(f) : number(f);
    }
    if (pick(4) == 0) s += blanks();
    if (style >= 8) s[pick(static_cast<int>(s.size()))] = garbage();
    return s;
  }

  std::string behind() {
    std::string t;
    const int n = 72 + pick(16);
    for (int k = 0; k < n; ++k) t += pick(2) ? static_cast<char>('0' + pick(10)) : garbage();
    return t;
  }

 private:
  int pick(int n) { return static_cast<int>(rng_.next() % static_cast<unsigned long long>(n)); }

  std::string digits(int n, const char* set) {
    std::string d;
    for (int k = 0; k < n; ++k) d += set[pick(static_cast<int>(std::strlen(set)))];
    return d;
  }

  // As the files are written: the timing block, 7 hexadecimal digits, cards
  // right-aligned in 7 columns.
  std::string plain_number(int f) {
    if (f == 0) return pick(8) == 0 ? digits(1 + pick(8), "0123456789") : std::to_string(pick(2));
    if (f == 1) return digits(7, "0123456789abcdef");
    const std::string v = digits(1 + pick(7), "0123456789");
    return std::string(7 - v.size(), ' ') + v;
  }

  std::string number(int f) {
    std::string sign;
    switch (pick(8)) {
      case 0: sign = "-"; break;
      case 1: sign = "+"; break;
      default: break;
    }
    switch (pick(12)) {
      case 0: return sign;                                         // a sign alone
      case 1: return sign + digits(8 + pick(5), "0123456789");     // beyond the column or 32 bits
      case 2: return sign + "000000000" + digits(1 + pick(3), "0123456789");  // leading zeros
      case 3: return sign + (pick(2) ? "0x" : "0X") + digits(pick(7), "0123456789abcdefABCDEF");
      case 4: return sign + digits(1 + pick(8), "0123456789abcdefABCDEF");
      case 5: return std::to_string(2147483640LL + pick(16)) + (pick(2) ? "" : "0");
      case 6: return "-" + std::to_string(2147483640LL + pick(16));
      case 7: return sign + digits(1 + pick(4), "0123456789") + garbage() + digits(pick(3), "0123456789");
      default: return sign + (f == 1 ? digits(1 + pick(7), "0123456789abcdef") : digits(1 + pick(7), "0123456789"));
    }
  }

  std::string blanks() { return std::string(static_cast<std::size_t>(1 + pick(pick(5) == 0 ? 40 : 8)), ' '); }

  std::string separator() {
    if (pick(12) == 0) return "";  // numbers run together
    std::string s = blanks();
    if (pick(4) == 0) s[pick(static_cast<int>(s.size()))] = "\t\r\v\f"[pick(4)];
    return s;
  }

  char garbage() {
    static const char set[] = "xXgG:.#%,;=-+ \t\r\v\f\n\x01\x7f\x80\xff";
    return set[pick(sizeof set - 1)];
  }

  bpm_model::rng rng_;
};

}  // namespace

TEST(RawfileDataRows, DirectConversionFollowsTheFormatRules) {
  ASSERT_TRUE(tbpmfio_data_row_format_known(RDV3_raw_data_spec[0].format))
      << "the row table's format is not the one the direct conversion knows";

  // Rows whose outcome the rules fix; each must also come out the same both ways.
  struct row_case {
    const char* line;
    int n;             // values converted
    bool whole;        // the conversion ends at the line's end
    std::int32_t last;  // the last value converted
  };
  const row_case cases[] = {
      {"0       0a3f21c    20037    20048    21234    20999", 6, true, 20999},
      {"1       FFFFFFF  9999999        0  0000001        7   ", 6, true, 7},
      {"-1 -0x10 -5 +5 -0 +0", 6, true, 0},
      {"000000000001  0 1 2 3 4", 6, true, 4},  // leading zeros: any width
      {"+2147483647 0 1 2 3 4", 6, true, 4},
      {"-2147483648 0 1 2 3 4", 6, true, 4},
      {"2147483648 0 1 2 3 4", 0, false, 0},  // beyond 32 bits
      {"4294967296 0 1 2 3 4", 0, false, 0},
      {"0 12345678 1 2 3", 6, true, 3},        // a column holds 7 characters: the 8 is the next value
      {"0 0 1 2 3 12345678", 6, false, 1234567},
      {"0 0x 1 2 3 4", 2, false, 0},           // "0" without a prefix, then the x
      {"0 0x1a2b3 1 2 3 4", 6, true, 4},
      {"0\t0\v1\f2\r3  4", 6, true, 4},
      {"0 0 1 2 3 4 5", 6, false, 4},
      {"0 0 1 2 3", 5, true, 3},
      {"0 0 1 2 3 4a", 6, false, 4},
      {"0 0 1 2 3 a", 5, false, 3},
      {"0 0 1 2 3 4:", 6, false, 4},
      {"", 0, true, 0},
  };
  bpm_model::rng tail_rng(7);
  for (const row_case& c : cases) {
    const std::string line = c.line;
    const conversion want = by_format(line);
    EXPECT_EQ(want.n, c.n) << line;
    EXPECT_EQ(want.end == line.size(), c.whole) << line;
    if (c.n > 0 && want.n == c.n) {
      EXPECT_EQ(want.values.back(), c.last) << line;
    }
    expect_same(line, std::string(80, static_cast<char>('0' + tail_rng.next() % 10)));
  }

  // Lines around 64 characters, the longest a plain row may be.
  for (std::size_t len : {63u, 64u, 65u, 66u}) {
    const std::string core = "0       0a3f21c    20037    20048    21234    20999";
    for (const std::string& line : {core + std::string(len - core.size(), ' '),
                                    std::string(len - core.size(), ' ') + core,
                                    "0" + std::string(len - core.size(), ' ') + core.substr(1)})
      expect_same(line, "9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9");
  }

  row_maker make(20270105);
  int complete = 0;
  for (int k = 0; k < 200000; ++k) {
    const std::string line = make.row();
    const conversion want = by_format(line);
    complete += want.n == TBPMFIO_ROW_FIELDS && want.end == line.size();
    expect_same(line, make.behind());
    if (HasFailure()) break;  // the first differing rows are enough to see the fault
  }
  // The random rows cover both outcomes in quantity.
  EXPECT_GT(complete, 60000);
  EXPECT_LT(complete, 190000);
}

// A file whose rows use the format's freedoms (other spacing, tabs, signs,
// prefixes, upper-case digits, leading zeros, comments between rows, long
// rows) loads the same values as the file as written.
TEST(RawfileDataRows, UnusualRowsLoadTheSameValues) {
  const std::string dir = fresh_dir();
  const std::string plain = fixture_gen::rawfile_text(small_spec(1201));
  std::string odd;
  std::size_t at = 0;
  int row = 0;
  while (at < plain.size()) {
    std::size_t nl = plain.find('\n', at);
    std::string line = plain.substr(at, nl - at + 1);
    at = nl + 1;
    const bool data = !line.empty() && (line[0] == '0' || line[0] == '1') && line.find(':') == std::string::npos;
    if (!data) {
      odd += line;
      continue;
    }
    unsigned tb, pw;
    int c[4];
    ASSERT_EQ(std::sscanf(line.c_str(), "%u %x %d %d %d %d", &tb, &pw, &c[0], &c[1], &c[2], &c[3]), 6) << line;
    char buf[160];
    switch (row++ % 5) {
      case 0: std::snprintf(buf, sizeof buf, "%u\t%07X\t%d\t%d\t%d\t%d\r\n", tb, pw, c[0], c[1], c[2], c[3]); break;
      case 1:  // "0x" counts in the column's 7 characters
        std::snprintf(buf, sizeof buf, pw < 0x100000 ? "  +%u 0x%x +%d +%d %d %d  \n" : "  +%u %x +%d +%d %d %d  \n", tb,
                      pw, c[0], c[1], c[2], c[3]);
        break;
      case 2: std::snprintf(buf, sizeof buf, "# a comment\n000000000%u %x %d %d %d %d\n", tb, pw, c[0], c[1], c[2], c[3]); break;
      case 3:
        std::snprintf(buf, sizeof buf, "%u%60s%07x  %7d  %7d  %7d  %7d\n", tb, "", pw, c[0], c[1], c[2], c[3]);
        break;
      default: buf[0] = '\0'; odd += line; break;
    }
    odd += buf;
  }
  ASSERT_NE(odd, plain);

  // Everything the rows give: raw and corrected card values, positions, phase words.
  auto values = [] {
    std::vector<double> v;
    for (const char* loc : {"12W", "9E"}) {
      for (int card = 0; card < 4; ++card) {
        const auto raw = tbpm_rawfile_raw_ptr_f(loc, card);
        const auto tbt = tbpm_rawfile_tbt_ptr_f(loc, card);
        for (int w = 1; w <= raw.size(); ++w) v.insert(v.end(), {double(raw(w)), double(tbt(w))});
      }
      for (int plane = 0; plane < 2; ++plane) {
        const auto pos = tbpm_rawfile_pos_ptr_f(loc, plane);
        for (int w = 1; w <= pos.size(); ++w) v.push_back(pos(w));
      }
      char name[8];
      std::snprintf(name, sizeof name, "%s", loc);
      const auto phase = tbpm_whole_phase_array(name);  // every bunch's phase words
      v.insert(v.end(), phase.p, phase.p + phase.n);
    }
    return v;
  };
  std::string out;
  auto load = [&](const std::string& name, const std::string& text) {
    testing::internal::CaptureStdout();
    const int r = tbpm_read_rawfile_from_fullfilename(write_text(dir + "/" + name, text).c_str());
    out = testing::internal::GetCapturedStdout();
    return r;
  };
  ASSERT_EQ(load("plain.dat", plain), 0) << out;
  const std::vector<double> want = values();
  ASSERT_EQ(want.size(), 2u * 6 * (8 + 2 + 1));
  ASSERT_EQ(load("odd.dat", odd), 0) << out;
  EXPECT_EQ(out, "");
  EXPECT_EQ(values(), want);
}
