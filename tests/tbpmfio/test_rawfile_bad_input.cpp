// Bad raw data files: each gives result 1 and one clear line naming the
// file, the line and what was expected; never a crash or silent garbage.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "tbpmfio/api/tbpm_file_input.hpp"
#include "tbpmfio/api/tbpm_rawfile.hpp"
#include "tests/tbpmfio/rawfile_test_util.hpp"
#include "tools/bpm_model/bpm_model.hpp"
#include "tools/fixture_gen/rawfile_writer.hpp"

using namespace tbpmfio;
using namespace rawfile_test;

namespace {

int read_path(const std::string& path, std::string* out) {
  testing::internal::CaptureStdout();
  const int r = tbpm_read_rawfile_from_fullfilename(path.c_str());
  *out = testing::internal::GetCapturedStdout();
  return r;
}

long count_lines(const std::string& s) {
  long n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

// Data rows lines of instrument 1 ("12W"): the text between its data-start
// line and the next instrument's Location line.
std::string drop_last_rows(const std::string& text, int rows) {
  std::size_t loc2 = text.find("Location          : 9E");
  std::size_t cut = loc2;
  for (int k = 0; k <= rows; ++k) cut = text.rfind('\n', cut - 1);
  return text.substr(0, cut + 1) + text.substr(loc2);
}

}  // namespace

TEST(RawfileBadInput, EachFaultGivesOneClearLine) {
  const std::string dir = fresh_dir();
  const std::string good = fixture_gen::rawfile_text(small_spec(1100));
  const std::string path = dir + "/bad.dat";
  const std::string head = "Error: bad RD file " + path + ", line ";
  const std::string row1 = "--BEGIN DATA--\n0       ";

  struct fault {
    const char* name;
    std::function<std::string(const std::string&)> mutate;
    const char* line_needle;  // the line the message names (in the mutated text); nullptr: the last line
    std::string what;         // a trailing '*' compares only the beginning
  };
  const fault faults[] = {
      {"too many instruments", [](auto t) { return replaced(t, "Num_Instruments   : 2", "Num_Instruments   : 121"); },
       "Num_Instruments", "Num_Instruments 121 is more than 120"},
      {"bits differ from bunches", [](auto t) { return replaced(t, "Number_of_Bunches : 2", "Number_of_Bunches : 3"); },
       "Number_of_Bunches", "Number_of_Bunches 3 differs from the 2 bunches set in the bunch pattern"},
      {"negative turns", [](auto t) { return replaced(t, "Number_of_Turns   : 3", "Number_of_Turns   : -1"); },
       "Number_of_Turns", "Number_of_Turns -1 is negative"},
      {"turns beyond the file", [](auto t) { return replaced(t, "Number_of_Turns   : 3", "Number_of_Turns   : 2000000000"); },
       "Number_of_Turns", "2 instruments x 2 bunches x 2000000000 turns are more data rows than the *"},
      {"timing block 2", [&](auto t) { return replaced(t, row1, "--BEGIN DATA--\n2       "); },
       "--BEGIN DATA--\n2", "timing block 2 is neither 0 nor 1"},
      {"zero gain in the block used", [](auto t) { return replaced(t, "Gain_Coeffs       : 4.000000", "Gain_Coeffs       : 0.000000"); },
       "--BEGIN DATA--\n0", "a gain coefficient of timing block 0 of instrument 1 (12W) is 0"},
      {"malformed header number", [](auto t) { return replaced(t, "Detector_Coeffs   : 10.000000  10.000000", "Detector_Coeffs   : 10.000000  1O.0"); },
       "Detector_Coeffs", "malformed value in the \"Detector_Coeffs\" line (expected 2 numbers)"},
      {"malformed data row", [](auto t) { return replaced(t, "  11001  ", "  11O01  "); },
       "11O01", "malformed data row (expected timing block, phase word and 4 card values)"},
      {"value too wide for its column", [](auto t) { return replaced(t, "    11001  ", " 11001000  "); },
       "11001000", "malformed data row (expected timing block, phase word and 4 card values)"},
      {"truncated inside a row", [](auto t) { return t.substr(0, t.size() - 3); }, nullptr,
       "file ends inside a data row"},
      {"truncated data block", [](auto t) { return t.substr(0, t.rfind('\n', t.size() - 2) + 1); }, nullptr,
       "file ends after 5 of 6 data rows of instrument 2 (9E)"},
      {"short block", [](auto t) { return drop_last_rows(t, 2); }, "Location          : 9E",
       "data block of instrument 1 (12W) ends after 4 of 6 rows"},
      {"rows behind the last block", [](auto t) { return t + "0       0000000        1        2        3        4\n"; },
       nullptr, "more lines behind the data block of the last instrument"},
      {"39 pattern registers", [](auto t) { return replaced(t, "Bunch_Patt_(hex)  : 0 ", "Bunch_Patt_(hex)  : "); },
       "Bunch_Patt_(hex)", "expected 40 bunch-pattern registers, found 39"},
      {"pattern register beyond 16 bits", [](auto t) { return replaced(t, "Bunch_Patt_(hex)  : 0 ", "Bunch_Patt_(hex)  : 10000 "); },
       "Bunch_Patt_(hex)", "bunch-pattern register \"10000\" is not a 16-bit hexadecimal number"},
      {"missing header line", [](auto t) { return replaced(t, "Species           : POSITRONS\n", ""); },
       "--BEGIN DATA--", "\"--BEGIN DATA--\" where the \"Species\" line is expected"},
      {"data row inside the header", [](auto t) { return replaced(t, "Species ", "1 2 3\nSpecies "); },
       "1 2 3", "data row where the \"Species\" line is expected"},
      {"row before the data start", [](auto t) { return replaced(t, "--BEGIN DATA--\n", "0 0 1 2 3 4\n--BEGIN DATA--\n"); },
       "0 0 1 2 3 4", "data row where \"--BEGIN DATA--\" of instrument 1 (12W) is expected"},
  };
  for (const fault& f : faults) {
    SCOPED_TRACE(f.name);
    const std::string text = f.mutate(good);
    write_text(path, text);
    std::string out;
    EXPECT_EQ(read_path(path, &out), 1);
    const long line = f.line_needle ? line_of(text, f.line_needle) + (std::string(f.line_needle).find('\n') != std::string::npos)
                                    : count_lines(text) + (text.back() != '\n');
    const std::string want = head + std::to_string(line) + ": " + f.what;
    if (f.what.back() == '*') {
      EXPECT_EQ(out.substr(0, want.size() - 1), want.substr(0, want.size() - 1));
      EXPECT_EQ(count_lines(out), 1);
    } else {
      EXPECT_EQ(out, want + "\n");
    }
  }

  // Counts that leave the file empty keep the established messages.
  write_text(path, replaced(good, "Num_Instruments   : 2", "Num_Instruments   : 0"));
  std::string out;
  EXPECT_EQ(read_path(path, &out), 1);
  EXPECT_EQ(out, "Error: Empty RD file, no instruments, " + path + "\n");
  write_text(path, replaced(replaced(good, "Number_of_Bunches : 2", "Number_of_Bunches : 0"), "5 \n", "0 \n"));
  EXPECT_EQ(read_path(path, &out), 1);
  EXPECT_EQ(out, "Error: Empty RD file, no bunches, " + path + "\n");
}

// A short block gives its labelled line back: the next instrument is read
// from its Location line, although the read as a whole fails.
TEST(RawfileBadInput, ShortBlockGivesItsLabelledLineBack) {
  const std::string dir = fresh_dir();
  const std::string path = write_text(dir + "/short.dat", drop_last_rows(fixture_gen::rawfile_text(small_spec(1101)), 2));
  std::string out;
  ASSERT_EQ(read_path(path, &out), 1);
  const auto raw12 = tbpm_rawfile_raw_ptr_f("12W", 1);
  const auto raw9 = tbpm_rawfile_raw_ptr_f("9E", 1);
  ASSERT_EQ(raw12.size(), 6);
  ASSERT_EQ(raw9.size(), 6);
  EXPECT_EQ(raw12(4), value(0, 1, 0, 1));
  EXPECT_EQ(raw12(5), 0);  // rows not read stay 0, never unset memory
  for (int w = 1; w <= 6; ++w) EXPECT_EQ(raw9(w), value(1, (w - 1) / 3, (w - 1) % 3, 1));
}

TEST(RawfileBadInput, CrlfTrailingBlanksAndUnusedZeroGainAreRead) {
  const std::string dir = fresh_dir();
  auto spec = small_spec(1102);
  spec.rows = [](int i, int b, int t) {
    fixture_gen::rawfile_row r;
    for (int k = 1; k <= 4; ++k) r.button[static_cast<std::size_t>(k - 1)] = value(i, b, t, k);
    return r;  // every row sampled by timing block 0
  };
  spec.instruments[0].gain_coeffs[1] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::string text = fixture_gen::rawfile_text(spec);
  text = replaced(text, "Location          : 12W\n", "Location          : 12W  \n");
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::string path = write_text(dir + "/crlf.dat", crlf);
  std::string out;
  ASSERT_EQ(read_path(path, &out), 0) << out;
  for (const char* loc : {"12W", "9E"}) {
    const auto raw = tbpm_rawfile_raw_ptr_f(loc, 0);
    ASSERT_EQ(raw.size(), 6) << loc;
    EXPECT_EQ(raw(6), value(loc[0] == '9', 1, 2, 3));
  }
}

// Every truncation point of a valid file and a few hundred seeded random
// byte edits: each gives a clean load or a clean failure (under the
// sanitizers: no invalid memory access, no undefined behaviour).
TEST(RawfileBadInput, TruncationsAndRandomEdits) {
  const std::string dir = fresh_dir();
  const std::string good = fixture_gen::rawfile_text(small_spec(1103));
  const std::string path = dir + "/cut.dat";
  auto one_error_line = [](const std::string& out) {
    return out.rfind("Error: ", 0) == 0 && count_lines(out) == 1 && out.back() == '\n';
  };
  for (std::size_t n = 0; n < good.size(); ++n) {
    write_text(path, good.substr(0, n));
    std::string out;
    ASSERT_EQ(read_path(path, &out), 1) << "truncated at " << n;
    ASSERT_TRUE(one_error_line(out)) << "truncated at " << n << ": " << out;
  }
  bpm_model::rng rng(20261214);
  const char alphabet[] = "0123456789abcdefx:-+. \n\r#%";
  int loaded = 0;
  for (int k = 0; k < 300; ++k) {
    std::string text = good;
    const int edits = 1 + static_cast<int>(rng.next() % 3);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = rng.next() % text.size();
      text[at] = (rng.next() % 4 == 0) ? static_cast<char>(rng.next() % 256) : alphabet[rng.next() % (sizeof alphabet - 1)];
    }
    write_text(path, text);
    std::string out;
    const int r = read_path(path, &out);
    if (r == 0) {
      ++loaded;
      EXPECT_EQ(out, "");
      // Whatever loaded answers every accessor within its arrays.
      std::string name(10, ' ');
      while (tbpm_rawfile_inst_names_f(name) == 0)
        for (int c = 0; c < 4; ++c) {
          const auto raw = tbpm_rawfile_raw_ptr_f(name, c);
          for (int w = 1; w <= raw.size(); ++w) (void)raw(w);
        }
    } else {
      ASSERT_EQ(r, 1);
      ASSERT_TRUE(one_error_line(out)) << "edit " << k << ": " << out;
    }
  }
  EXPECT_GT(loaded, 0);  // harmless edits (in texts, in values) still load
}
