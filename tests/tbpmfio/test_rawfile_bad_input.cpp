// Damaged raw data files: a damaged line never stops a read. The read goes
// on, keeps what it could read, and names the first damaged line in one
// warning line; only header counts that leave nothing to read (or more rows
// than the file can hold) give result 1. Never a crash or unset memory.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tbpmfio/api/tbpm_file_input.hpp"
#include "tbpmfio/api/tbpm_rawfile.hpp"
#include "tbpmfio/code/tbpmfio_state.hpp"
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

// Drops the last `rows` data rows of instrument 1 ("12W"): the lines before
// the next instrument's Location line.
std::string drop_last_rows(const std::string& text, int rows) {
  std::size_t loc2 = text.find("Location          : 9E");
  std::size_t cut = loc2;
  for (int k = 0; k <= rows; ++k) cut = text.rfind('\n', cut - 1);
  return text.substr(0, cut + 1) + text.substr(loc2);
}

// Replaces the whole first line that begins with `label` by `line`.
std::string line_replaced(std::string text, const std::string& label, const std::string& line) {
  const auto p = text.find("\n" + label);
  EXPECT_NE(p, std::string::npos) << label;
  if (p == std::string::npos) return text;
  const auto e = text.find('\n', p + 1);
  return text.replace(p + 1, e - p - 1, line);
}

// The timing block of data row `row` (1-based) of instrument `inst`
// (1-based) set to `tb`.
std::string row_block_set(std::string text, int inst, int row, char tb) {
  std::size_t at = 0;
  for (int i = 0; i < inst; ++i) at = text.find("--BEGIN DATA--\n", at) + 15;
  for (int r = 1; r < row; ++r) at = text.find('\n', at) + 1;
  text[at] = tb;
  return text;
}

// Every data row written with one blank between its values.
std::string single_blanks(const std::string& text) {
  std::string s;
  std::istringstream in(text);
  bool data = false;
  for (std::string l; std::getline(in, l);) {
    if (data && l.find(':') == std::string::npos) {
      std::string t;
      for (char c : l)
        if (c != ' ' || (!t.empty() && t.back() != ' ')) t += c;
      l = t;
    }
    data = data ? l.find(':') == std::string::npos : l == "--BEGIN DATA--";
    s += l + "\n";
  }
  return s;
}

// Physical button k (1..4) of card c (0..3).
int button(int card) { return fixture_gen::rawfile_button_of_card(card); }

// Card values of instrument i ("12W" or "9E") as read, row w (1-based).
std::int32_t raw(const char* loc, int card, int w) { return tbpm_rawfile_raw_ptr_f(loc, card)(w); }

// Instrument i's arrays hold its first `held` rows (those the file held):
// each holds the values written and is measured, except rows `except`
// (1-based), which hold 0 and are not measured; rows behind `held` are not
// in the arrays.
void expect_rows(int i, const std::vector<int>& except = {}, int held = 6) {
  const char* loc = i == 0 ? "12W" : "9E";
  const auto measured = tbpm_rawfile_measured_ptr_f(loc);
  ASSERT_EQ(measured.size(), held) << loc;
  for (int w = 1; w <= held; ++w) {
    const bool zero = std::find(except.begin(), except.end(), w) != except.end();
    EXPECT_EQ(measured(w), zero ? 0 : 1) << loc << " row " << w;
  }
  for (int card = 0; card < 4; ++card) {
    const auto r = tbpm_rawfile_raw_ptr_f(loc, card);
    ASSERT_EQ(r.size(), held) << loc;
    for (int w = 1; w <= held; ++w) {
      const bool zero = std::find(except.begin(), except.end(), w) != except.end();
      EXPECT_EQ(r(w), zero ? 0 : value(i, (w - 1) / 3, (w - 1) % 3, button(card))) << loc << " card " << card << " row " << w;
    }
  }
}

}  // namespace

// Each damaged variant of a small file: result 0, the warning naming the
// first damaged line, and the values the read keeps.
TEST(RawfileBadInput, DamagedFilesAreReadOnWithOneWarning) {
  const std::string dir = fresh_dir();
  const std::string good = fixture_gen::rawfile_text(small_spec(1100));
  const std::string path = dir + "/bad.dat";
  const std::string row1 = "--BEGIN DATA--\n0       ";
  const std::size_t row1_at = good.find("--BEGIN DATA--\n") + 15;
  const std::string first_row = good.substr(row1_at, good.find('\n', row1_at) - row1_at);
  const std::string second_start = first_row + "\n--BEGIN DATA--";
  // Rows of the first block, from their phase word on.
  const auto row_text = [&](int row) {
    std::size_t at = row1_at;
    for (int k = 1; k < row; ++k) at = good.find('\n', at) + 1;
    return good.substr(at + 1, good.find('\n', at) - at - 1);
  };
  const std::string third_row = row_text(3), fourth_row = row_text(4), fifth_row = row_text(5);

  struct variant {
    const char* name;
    std::function<std::string(const std::string&)> mutate;
    const char* line_needle;  // the line the warning names; nullptr: the file's last line
    std::string what;         // the warning's text
    long more;                // further damaged lines counted
    std::function<void()> check;
  };
  const variant variants[] = {
      {"timing block 2", [&](auto t) { return replaced(t, row1, "--BEGIN DATA--\n2       "); }, "--BEGIN DATA--\n2",
       "timing block 2 is neither 0 nor 1", 0,
       [] {
         // Raw values kept; no calibration, so no corrected values and no position.
         expect_rows(0);
         for (int c = 0; c < 4; ++c) EXPECT_EQ(tbpm_rawfile_tbt_ptr_f("12W", c)(1), 0.0f);
         EXPECT_EQ(tbpm_rawfile_pos_ptr_f("12W", 0)(1), 0.0f);
         EXPECT_EQ(tbpm_rawfile_pos_ptr_f("12W", 1)(1), 0.0f);
         EXPECT_NE(tbpm_rawfile_tbt_ptr_f("12W", 0)(2), 0.0f);
       }},
      // A bunch's timing block is the one most of its rows name: a row that
      // names the other is not read, wherever it stands in the bunch, and
      // the bunch keeps its calibration.
      {"last row of a bunch names the other timing block", [](auto t) { return row_block_set(t, 1, 3, '1'); },
       third_row.c_str(), "data row of timing block 1 in bunch 1 of instrument 1 (12W), whose rows name timing block 0, is not read",
       0,
       [] {
         expect_rows(0, {3});
         expect_rows(1);
         EXPECT_EQ(tbpm_rawfile_pedestal_f("12W", 1, 0), 3.5f);  // button 3, timing block 0
         EXPECT_EQ(tbpm_rawfile_gain_factor_f("12W", 1, 1), 1.0f);  // button 1
       }},
      {"first row of a bunch names the other timing block", [](auto t) { return row_block_set(t, 1, 4, '0'); },
       fourth_row.c_str(), "data row of timing block 0 in bunch 2 of instrument 1 (12W), whose rows name timing block 1, is not read",
       0,
       [] {
         expect_rows(0, {4});
         EXPECT_EQ(tbpm_rawfile_pedestal_f("12W", 2, 0), 30.0f);  // button 3, timing block 1
         EXPECT_EQ(tbpm_rawfile_gain_factor_f("12W", 2, 1), 0.5f);  // button 1
       }},
      {"malformed header number",
       [](auto t) { return replaced(t, "Detector_Coeffs   : 10.000000  10.000000", "Detector_Coeffs   : 10.000000  1O.0"); },
       "Detector_Coeffs", "malformed value in the \"Detector_Coeffs\" line (expected 2 numbers)", 0,
       [] {
         // As the POSIX scan reads "1O.0": the number 1, then it stops.
         EXPECT_EQ(p_v3_inst_array[0].horz_coeff, 10.0f);
         EXPECT_EQ(p_v3_inst_array[0].vert_coeff, 1.0f);
         expect_rows(0);
         expect_rows(1);
       }},
      {"missing header line", [](auto t) { return replaced(t, "Species           : POSITRONS\n", ""); },
       "Num_Instruments", "no \"Species\" line", 0,
       [] {
         EXPECT_EQ(tbpm_rawfile_species(), sUNKNOWN_SPECIES);
         EXPECT_EQ(tbpm_rawfile_num_instruments(), 2);
         expect_rows(0);
         expect_rows(1);
       }},
      {"data row inside the header", [](auto t) { return replaced(t, "Species ", "1 2 3\nSpecies "); }, "1 2 3",
       "data row where the \"Species\" line is expected", 0,
       [] {
         EXPECT_EQ(tbpm_rawfile_num_bunches(), 2);
         expect_rows(1);
       }},
      {"malformed data row", [](auto t) { return replaced(t, "  11001  ", "  11O01  "); }, "11O01",
       "malformed data row (expected timing block, phase word and 4 card values)", 0,
       [] { expect_rows(0, {1}); }},  // the row keeps its place, without values
      {"value too wide for its column", [](auto t) { return replaced(t, "    11001  ", " 11001000  "); }, "11001000",
       "malformed data row (expected timing block, phase word and 4 card values)", 0, [] { expect_rows(0, {1}); }},
      {"last card run into a letter", [](auto t) { return replaced(t, "  11004\n", "  11004x\n"); }, "11004x",
       "malformed data row (expected timing block, phase word and 4 card values)", 0, [] { expect_rows(0, {1}); }},
      // Text after the six values is not read; the values are.
      {"text after the values of every row",
       [](auto t) {
         std::string s;
         std::istringstream in(t);
         bool data = false;
         for (std::string l; std::getline(in, l);) {
           if (data && l.find(':') == std::string::npos) l += (l.size() % 2 ? "   # checked" : " marker 17");
           data = data ? l.find(':') == std::string::npos : l == "--BEGIN DATA--";
           s += l + "\n";
         }
         return s;
       },
       "--BEGIN DATA--\n", "text after the values of a data row is not read (nor that of 11 more rows)", 0,
       [] {
         expect_rows(0);
         expect_rows(1);
       }},
      // More than six numbers (a phase word split in two moves the cards one
      // column over): not a data row.
      {"a seventh number after one row", [&](auto t) { return replaced(t, first_row + "\n", first_row + "  9\n"); },
       "--BEGIN DATA--\n", "malformed data row (expected timing block, phase word and 4 card values)", 0,
       [] { expect_rows(0, {1}); }},
      {"a seventh number with a sign, then text",
       [&](auto t) { return replaced(t, first_row + "\n", first_row + " -9 marker\n"); }, "--BEGIN DATA--\n",
       "malformed data row (expected timing block, phase word and 4 card values)", 0, [] { expect_rows(0, {1}); }},
      // One line is one row, however long: the rest of the line is not a
      // further row.
      {"a long comment after one row's values",
       [&](auto t) { return replaced(t, first_row + "\n", first_row + "  # " + std::string(3000, 'c') + "\n"); },
       "--BEGIN DATA--\n", "text after the values of a data row is not read", 0,
       [] {
         expect_rows(0);
         expect_rows(1);
       }},
      {"file cut inside a row, after a digit", [](auto t) { return t.substr(0, t.rfind('\n', t.size() - 2) - 1); },
       nullptr, "file ends inside data row 5 of 6 of instrument 2 (9E)", 1,
       [] {
         // Its last number lost a digit but still converts: the row is no measurement.
         expect_rows(0);
         expect_rows(1, {5}, 5);
       }},
      {"file cut inside the last number of the last row", [](auto t) { return t.substr(0, t.size() - 2); }, nullptr,
       "file ends inside data row 6 of 6 of instrument 2 (9E)", 0,
       [] {
         expect_rows(0);
         expect_rows(1, {6});
       }},
      {"file cut inside the last number of a last row behind a comment line",
       [](auto t) {
         const std::size_t last = t.rfind('\n', t.size() - 2) + 1;
         return (t.substr(0, last) + "# checked\n" + t.substr(last)).substr(0, t.size() + 10 - 2);
       },
       nullptr, "file ends inside data row 6 of 6 of instrument 2 (9E)", 0,
       [] {
         expect_rows(0);
         expect_rows(1, {6});
       }},
      // A row in the writer's spacing fills its last column: one cut inside
      // a value wider than the one before it is refused all the same.
      {"file cut inside a last value wider than the one before it",
       [](auto t) {
         const std::string s = replaced(t, "    22024\n", "   122024\n");
         return s.substr(0, s.size() - 2);
       },
       nullptr, "file ends inside data row 6 of 6 of instrument 2 (9E)", 0,
       [] {
         expect_rows(0);
         expect_rows(1, {6});
       }},
      {"rows in single blanks, file cut inside the last number",
       [](auto t) {
         const std::string s = single_blanks(t);
         return s.substr(0, s.size() - 2);
       },
       nullptr, "file ends inside data row 6 of 6 of instrument 2 (9E)", 0,
       [] {
         expect_rows(0);
         expect_rows(1, {6});
       }},
      {"file cut inside the last row", [](auto t) { return t.substr(0, t.size() - 20); }, nullptr,
       "malformed data row (expected timing block, phase word and 4 card values)", 0,
       [] {
         expect_rows(0);
         expect_rows(1, {6});
       }},
      {"file cut after a row", [](auto t) { return t.substr(0, t.rfind('\n', t.size() - 2) + 1); }, nullptr,
       "file ends after 5 of 6 data rows of instrument 2 (9E)", 0, [] { expect_rows(1, {}, 5); }},
      {"short block", [](auto t) { return drop_last_rows(t, 2); }, "Location          : 9E",
       "data block ends after 4 of 6 data rows of instrument 1 (12W)", 0,
       [] {
         // The Location line is given back: the next instrument is read whole.
         expect_rows(0, {}, 4);
         expect_rows(1);
       }},
      {"rows behind the last block", [](auto t) { return t + "0       0000000        1        2        3        4\n"; },
       nullptr, "lines behind the data block of the last instrument are not read", 0, [] { expect_rows(1); }},
      {"unknown labelled line inside a block",
       [&](auto t) { return replaced(t, first_row + "\n", first_row + "\nComment_Label     : 1\n"); },
       "Comment_Label", "labelled line where a data row is expected is not read", 0,
       [] {
         // Only a line of an instrument header ends a block.
         expect_rows(0);
         expect_rows(1);
       }},
      {"row before the data start",
       [](auto t) { return replaced(t, "--BEGIN DATA--\n", "0 0 1 2 3 4\n--BEGIN DATA--\n"); }, "0 0 1 2 3 4",
       "data row where \"--BEGIN DATA--\" of instrument 1 (12W) is expected", 0, [] { expect_rows(0); }},
      {"second data start inside a block", [&](auto t) { return replaced(t, first_row + "\n", first_row + "\n--BEGIN DATA--\n"); },
       second_start.c_str(), "second \"--BEGIN DATA--\" inside the data block of instrument 1 (12W)", 0,
       [] { expect_rows(0); }},
      {"header of fewer turns than the blocks hold",
       [](auto t) {
         // Every row of timing block 0, so that the rows the header's bunches
         // take agree on their timing block.
         for (std::size_t at = 0; (at = t.find("\n1       ", at)) != std::string::npos;) t[++at] = '0';
         return replaced(t, "Number_of_Turns   : 3", "Number_of_Turns   : 2");
       },
       fifth_row.c_str(),
       "data row behind the 4 data rows the header announces for instrument 1 (12W) is not read", 2,
       [] {
         // The rows behind the first 4 of a block are passed over, not taken
         // for the next instrument's header lines: 9E is read too.
         for (const char* loc : {"12W", "9E"}) {
           const auto m = tbpm_rawfile_measured_ptr_f(loc);
           const auto r = tbpm_rawfile_raw_ptr_f(loc, 1);
           ASSERT_EQ(m.size(), 4) << loc;
           ASSERT_EQ(r.size(), 4) << loc;
           for (int w = 1; w <= 4; ++w) {
             EXPECT_EQ(m(w), 1) << loc << " row " << w;
             EXPECT_EQ(r(w), value(loc[0] == '9', (w - 1) / 3, (w - 1) % 3, button(1))) << loc << " row " << w;
           }
         }
       }},
      {"39 pattern registers", [](auto t) { return replaced(t, "Bunch_Patt_(hex)  : 0 ", "Bunch_Patt_(hex)  : "); },
       "Bunch_Patt_(hex)", "expected 40 bunch-pattern registers, found 39", 0,
       [] {
         // Written from register 39 down: register 1 holds the 5, register 0 keeps 0.
         EXPECT_EQ(tbpm_rawfile_bunch_pattern(1), 5);
         EXPECT_EQ(tbpm_rawfile_bunch_pattern(0), 0);
         expect_rows(1);
       }},
      {"pattern register beyond 16 bits",
       [](auto t) { return replaced(t, "Bunch_Patt_(hex)  : 0 ", "Bunch_Patt_(hex)  : 10000 "); }, "Bunch_Patt_(hex)",
       "bunch-pattern register \"10000\" is not a 16-bit hexadecimal number", 0,
       [] {
         EXPECT_EQ(tbpm_rawfile_bunch_pattern(39), 0x10000);
         const auto e = tbpm_rawfile_bunches_enabled_ptr_f();
         ASSERT_EQ(e.size(), 2);
         EXPECT_EQ(e(2), 3);
       }},
      {"bunch count and pattern differ",
       [](auto t) { return replaced(t, "Number_of_Bunches : 2", "Number_of_Bunches : 3"); }, "Number_of_Bunches",
       "Number_of_Bunches 3 differs from the 2 bunches set in the bunch pattern", 2,
       [] {
         // 9 rows announced, 6 written: each block ends early (at the next
         // Location line, at the file's end) and keeps its 6 rows.
         for (const char* loc : {"12W", "9E"}) {
           const auto r = tbpm_rawfile_raw_ptr_f(loc, 1);
           ASSERT_EQ(r.size(), 6);
           EXPECT_EQ(r(6), value(loc[0] == '9', 1, 2, 1));
         }
       }},
  };
  for (const variant& v : variants) {
    SCOPED_TRACE(v.name);
    const std::string text = v.mutate(good);
    write_text(path, text);
    std::string out;
    ASSERT_EQ(read_path(path, &out), 0) << out;
    const long line = v.line_needle ? line_of(text, v.line_needle) + (std::string(v.line_needle).find('\n') != std::string::npos)
                                    : count_lines(text) + (text.back() != '\n');
    std::string want = "Warning: RD file " + path + ", line " + std::to_string(line) + ": " + v.what + "\n";
    if (v.more > 0)
      want += "Warning: RD file " + path + ": " + std::to_string(v.more) + " more damaged line" + (v.more > 1 ? "s" : "") + "\n";
    EXPECT_EQ(out, want);
    v.check();
  }
}

// A file that ends between two instruments (blank and comment lines aside)
// says how many of its instruments it holds, and nothing else: the
// instruments it holds are read whole, the others have no rows.
TEST(RawfileBadInput, FileEndingBetweenInstrumentsSaysHowManyItHolds) {
  const std::string dir = fresh_dir();
  const std::string good = fixture_gen::rawfile_text(small_spec(1106));
  const std::string path = dir + "/short.dat";
  const std::string before_second = good.substr(0, good.find("Location          : 9E"));
  const std::string before_first = good.substr(0, good.find("Location          : 12W"));
  const struct {
    const char* name;
    std::string text;
    int held;
  } cases[] = {{"cut before the second", before_second, 1},
               {"cut before the second, blank and comment lines behind", before_second + "\n# end\n  \t\n", 1},
               {"cut before the first", before_first, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(path, c.text);
    std::string out;
    ASSERT_EQ(read_path(path, &out), 0) << out;
    EXPECT_EQ(out, "Warning: RD file " + path + ": file ends after " + std::to_string(c.held) +
                       " of 2 instruments; the others have no data\n");
    if (c.held == 1) expect_rows(0);
    EXPECT_EQ(tbpm_rawfile_measured_ptr_f("9E").size(), 0);
  }
}

// Values the formulas leave open are read quietly: a card without gain
// coefficient is corrected by its pedestal alone, and four corrected values
// that sum to 0 give the position 0.
TEST(RawfileBadInput, ZeroGainAndZeroSumRowsAreReadQuietly) {
  const std::string dir = fresh_dir();
  const std::string good = fixture_gen::rawfile_text(small_spec(1104));
  // Card 0 (button 3) of timing block 0 of "12W": gain coefficient 0, pedestal 3.5.
  std::string text = replaced(good, "Gain_Coeffs       : 4.000000", "Gain_Coeffs       : 0.000000");
  // "9E": pedestals 0, gains 1, and a first row whose cards sum to 0.
  const std::size_t at9 = text.find("Location          : 9E");
  std::string tail = text.substr(at9);
  tail = line_replaced(tail, "Gain_Coeffs", "Gain_Coeffs       : 1.0 1.0 1.0 1.0  1.0 1.0 1.0 1.0");
  tail = line_replaced(tail, "Pedestals", "Pedestals         : 0 0 0 0  0 0 0 0");
  const std::size_t row1 = tail.find("--BEGIN DATA--\n") + 15;
  tail.replace(row1, tail.find('\n', row1) - row1, "0 0 5 -5 3 -3");
  text = text.substr(0, at9) + tail;
  const std::string path = write_text(dir + "/zero.dat", text);
  std::string out;
  ASSERT_EQ(read_path(path, &out), 0) << out;
  EXPECT_EQ(out, "");

  const auto cor = tbpm_rawfile_tbt_ptr_f("12W", 0);
  for (int w = 1; w <= 3; ++w) EXPECT_EQ(cor(w), static_cast<float>(value(0, 0, w - 1, 3)) - 3.5f) << w;
  EXPECT_EQ(tbpm_rawfile_gain_factor_f("12W", 1, 0), 0.0f);  // handed out as the file holds it

  for (int c = 0; c < 4; ++c) EXPECT_EQ(tbpm_rawfile_tbt_ptr_f("9E", c)(1), static_cast<float>(raw("9E", c, 1)));
  EXPECT_EQ(raw("9E", 0, 1), 5);
  EXPECT_EQ(tbpm_rawfile_pos_ptr_f("9E", 0)(1), 0.0f);
  EXPECT_EQ(tbpm_rawfile_pos_ptr_f("9E", 1)(1), 0.0f);
}

// Everything a read keeps of the loaded file, as text: every header field
// and every row array of every instrument.
std::string loaded_file() {
  std::ostringstream o;
  const RDV3_FILE_HEADER& h = *p_v3_file_header;
  o << h.instrument_type << '|' << h.command_ID << '|' << h.file_type << '|' << h.file_id << '|' << h.file_version << '|'
    << h.timestamp << '|' << h.core_commstruct_rev << '|' << h.platform_commstruct_rev << '|' << h.species_name << '|'
    << h.num_instruments << '|' << h.num_bunches << '|' << h.num_turns << '|' << h.turn_spacing << '|'
    << h.timing_setup << '|';
  for (int r : h.bunch_pattern) o << r << ',';
  o << '|' << p_v3_trov_header->condx << '|' << p_v3_trov_header->raw_current << '|' << p_v3_trov_header->mA_current;
  for (const RDV3_INST_DATA& in : p_v3_inst_array) {
    o << "\n" << in.location << '|' << in.hostname << '|' << in.IP_address << '|' << in.detector_type << '|'
      << in.horz_coeff << '|' << in.vert_coeff << '|' << in.ldr_name << '|' << in.build_timestamp << '|' << in.fpga_maj
      << '.' << in.fpga_min << '|' << in.timing_setup << '|' << in.num_turns << '|' << in.turn_counter << '|'
      << in.turn_spacing << '|' << in.trigger << '|' << in.ctmd << '|' << in.dig_temp_c << '|';
    for (int k = 0; k < 4; ++k) o << in.fpga_id[k] << ',' << in.card_temps_c[k] << ',';
    for (int b = 0; b < 2; ++b) {
      o << in.bp_offsets[b] << ',' << in.btmds[b] << ',' << in.block_delays[b] << ',';
      for (int c = 0; c < 4; ++c)
        o << in.chan_delays[b][c] << ',' << in.gain_settings[b][c] << ',' << in.gain_codes[b][c] << ','
          << in.pedestals[b][c] << ',' << in.gain_coeffs[b][c] << ',' << in.adc_saturation[b][c] << ','
          << in.adc_high[b][c] << ',' << in.adc_low[b][c] << ',';
    }
    for (int tb : in.timing_blocks) o << tb << ',';
    for (std::size_t w = 0; w < in.measured.size(); ++w)
      o << "\n " << int(in.measured[w]) << ' ' << in.phase_words[w] << ' ' << in.TIraw[w] << ' ' << in.BIraw[w] << ' '
        << in.BOraw[w] << ' ' << in.TOraw[w] << ' ' << in.TIcorrected[w] << ' ' << in.BIcorrected[w] << ' '
        << in.BOcorrected[w] << ' ' << in.TOcorrected[w] << ' ' << in.Xpos[w] << ' ' << in.Ypos[w];
  }
  return o.str();
}

// A last line without line end reads exactly like the same line with it,
// in a plain file, a CR LF file, a file ending in a header text and one
// ending in a comment; and a CR LF file, or one with a comment behind its
// rows, exactly like the plain file.
TEST(RawfileBadInput, LastLineWithoutLineEndReadsAsWithIt) {
  const std::string dir = fresh_dir();
  auto spec = small_spec(1105);
  spec.num_turns = 0;  // a file that ends with its last instrument header
  const std::string plain = fixture_gen::rawfile_text(small_spec(1105));
  std::string crlf;
  for (char c : plain) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::size_t last_row = plain.rfind('\n', plain.size() - 2) + 1;
  // The last row with other spacing: its last value is as wide as the one
  // in the row before it. A last value narrower than that one is whole when
  // a blank follows it.
  const std::string single = single_blanks(plain);
  const std::string last_single = plain.substr(0, last_row) + single.substr(single.rfind('\n', single.size() - 2) + 1);
  const struct {
    const char* name;
    std::string text;
    bool like_plain;  // loads exactly what the plain file loads
  } texts[] = {{"plain", plain, true},
               {"CR LF line ends", crlf, true},
               {"headers only", fixture_gen::rawfile_text(spec), false},
               {"comment at the end", plain + "# end\n", true},
               {"rows in single blanks", single, true},
               {"last row in single blanks", last_single, true},
               {"narrow last value and a blank", plain.substr(0, last_row) + "1 0 1 2 3 4 \n", false}};
  std::string out;
  ASSERT_EQ(read_path(write_text(dir + "/plain.dat", plain), &out), 0) << out;
  const std::string plain_loaded = loaded_file();
  for (const auto& t : texts) {
    SCOPED_TRACE(t.name);
    std::string cut = t.text;
    while (!cut.empty() && (cut.back() == '\n' || cut.back() == '\r')) cut.pop_back();
    ASSERT_EQ(read_path(write_text(dir + "/with.dat", t.text), &out), 0) << out;
    EXPECT_EQ(out, "");
    const std::string want = loaded_file();
    if (t.like_plain) {
      EXPECT_EQ(want, plain_loaded);
    }
    ASSERT_EQ(read_path(write_text(dir + "/without.dat", cut), &out), 0) << out;
    EXPECT_EQ(out, "");
    EXPECT_EQ(loaded_file(), want);
  }
}

// Header counts that leave nothing to read, more bunches than the bunch
// pattern has, or more rows for one instrument than the file can hold, are
// checked before anything is allocated: result 1 and one line (after the
// warning of a damaged header line that explains them).
TEST(RawfileBadInput, CountsThatCannotBeReadEndTheRead) {
  const std::string dir = fresh_dir();
  const std::string good = fixture_gen::rawfile_text(small_spec(1106));
  const std::string path = dir + "/counts.dat";
  const std::string empty_inst = "Error: Empty RD file, no instruments, " + path + "\n";
  const std::string bad = "Error: bad RD file " + path + ", line ";
  const long turns_line = line_of(good, "Number_of_Turns");
  const struct {
    const char* name;
    std::string text;
    std::string want;
  } cases[] = {
      {"121 instruments", replaced(good, "Num_Instruments   : 2", "Num_Instruments   : 121"), empty_inst},
      {"0 instruments", replaced(good, "Num_Instruments   : 2", "Num_Instruments   : 0"), empty_inst},
      {"-3 instruments", replaced(good, "Num_Instruments   : 2", "Num_Instruments   : -3"), empty_inst},
      {"no instrument count", replaced(good, "Num_Instruments   : 2\n", ""),
       "Warning: RD file " + path + ", line " + std::to_string(line_of(good, "Num_Instruments")) +
           ": no \"Num_Instruments\" line\n" + empty_inst},
      {"0 bunches", replaced(replaced(good, "Number_of_Bunches : 2", "Number_of_Bunches : 0"), "5 \n", "0 \n"),
       "Error: Empty RD file, no bunches, " + path + "\n"},
      {"negative turns", replaced(good, "Number_of_Turns   : 3", "Number_of_Turns   : -1"),
       bad + std::to_string(turns_line) + ": Number_of_Turns -1 is negative\n"},
      {"turns beyond the file", replaced(good, "Number_of_Turns   : 3", "Number_of_Turns   : 2000000000"),
       bad + std::to_string(turns_line) + ": 2 bunches x 2000000000 turns are more data rows than the " +
           std::to_string(good.size() - good.find('\n', good.find("DARA Current mA")) - 1) +
           " bytes left in the file can hold\n"},
      {"641 bunches", replaced(good, "Number_of_Bunches : 2", "Number_of_Bunches : 641"),
       bad + std::to_string(line_of(good, "Number_of_Bunches")) +
           ": Number_of_Bunches 641 is more than the 640 bunches of the bunch pattern\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(path, c.text);
    std::string out;
    EXPECT_EQ(read_path(path, &out), 1);
    if (c.want.back() == '\n')
      EXPECT_EQ(out, c.want);
    else
      EXPECT_EQ(out.substr(0, c.want.size()), c.want);
    EXPECT_EQ(p_v3_inst_array.size(), 0u);  // nothing allocated for the instruments
    std::string name(8, ' ');
    EXPECT_EQ(tbpm_rawfile_inst_names_f(name), 1);
  }
}

// Every truncation point of a valid file and a few hundred seeded random
// byte edits: each gives a clean load (with at most three warning lines) or
// a clean refusal, and what loaded answers every accessor within its arrays
// (under the sanitizers: no invalid memory access, no undefined behaviour).
// A file cut anywhere behind its counts is read as far as it goes: every row
// whose line it holds whole is measured with its values, every other row is
// not measured and holds 0.
TEST(RawfileBadInput, TruncationsAndRandomEdits) {
  const std::string dir = fresh_dir();
  const std::string good = fixture_gen::rawfile_text(small_spec(1103));
  const std::string path = dir + "/cut.dat";
  const std::string warn = "Warning: RD file " + path;
  auto well_formed = [&](const std::string& out, int r) {
    std::istringstream s(out);
    std::vector<std::string> lines;
    for (std::string l; std::getline(s, l);) lines.push_back(l);
    if (out.empty() || out.back() != '\n') return out.empty() && r == 0;
    const std::size_t warnings = r == 0 ? lines.size() : lines.size() - 1;
    if (warnings > 3 || (r == 1 && lines.back().rfind("Error: ", 0) != 0)) return false;
    for (std::size_t k = 0; k < warnings; ++k)
      if (lines[k].rfind(warn, 0) != 0) return false;
    return true;
  };
  auto touch_everything = [] {
    std::string name(10, ' ');
    while (tbpm_rawfile_inst_names_f(name) == 0)
      for (int c = 0; c < 4; ++c) {
        const auto r = tbpm_rawfile_raw_ptr_f(name, c);
        for (int w = 1; w <= r.size(); ++w) (void)r(w);
        for (int b = 1; b <= 2; ++b) (void)tbpm_rawfile_pedestal_f(name, b, c);
      }
  };
  // Where each data row's line ends (behind its line feed), per instrument.
  std::vector<std::size_t> row_end[2];
  for (std::size_t at = 0, inst = 0; (at = good.find("--BEGIN DATA--\n", at)) != std::string::npos; ++inst) {
    std::size_t e = at + 15;
    for (int w = 0; w < 6; ++w) row_end[inst].push_back(e = good.find('\n', e) + 1);
    at = e;
  }
  const std::size_t counts_end = good.find('\n', good.find("Number_of_Turns")) + 1;
  for (std::size_t n = 0; n < good.size(); ++n) {
    write_text(path, good.substr(0, n));
    std::string out;
    const int r = read_path(path, &out);
    ASSERT_TRUE(well_formed(out, r)) << "truncated at " << n << ": " << out;
    if (n >= counts_end) {
      ASSERT_EQ(r, 0) << "truncated at " << n << ": " << out;
      for (int i = 0; i < 2; ++i) {
        // A row is lost unless the file holds its line whole, up to its line
        // end; the arrays hold the rows up to the one the file ends in.
        std::vector<int> lost;
        int held = 0;
        for (int w = 0; w < 6; ++w) {
          const std::size_t end = row_end[i][static_cast<std::size_t>(w)];
          const std::size_t start = good.rfind('\n', end - 2) + 1;
          if (end - 1 > n) lost.push_back(w + 1);
          if (start < n) held = w + 1;
        }
        SCOPED_TRACE("truncated at " + std::to_string(n));
        expect_rows(i, lost, held);
      }
    }
    if (r == 0) touch_everything();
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
    ASSERT_TRUE(r == 0 || r == 1);
    ASSERT_TRUE(well_formed(out, r)) << "edit " << k << ": " << out;
    if (r == 0) {
      ++loaded;
      touch_everything();
    }
  }
  EXPECT_GT(loaded, 250);  // damage in texts, values and rows still loads
}

// A line is one line, however long: a header text of 100 000 characters
// fills its field and the next header line is read; blanks around a data
// row's values are no values. A line beyond 1 MiB ends the run with a fatal
// input error naming the file, as in every reader of the system.
TEST(RawfileBadInput, LongLinesAreOneLine) {
  const std::string dir = fresh_dir();
  const std::string good = fixture_gen::rawfile_text(small_spec(1107));
  const std::string path = dir + "/long.dat";
  const std::size_t row1_at = good.find("--BEGIN DATA--\n") + 15;
  const std::string first_row = good.substr(row1_at, good.find('\n', row1_at) - row1_at);
  const std::string text =
      replaced(replaced(good, "BPM_hostname      : bpmhost", "BPM_hostname      : " + std::string(100000, 'h')),
               first_row + "\n", std::string(2047, ' ') + first_row + std::string(3000, ' ') + "\n");
  std::string out;
  ASSERT_EQ(read_path(write_text(path, text), &out), 0) << out;
  EXPECT_EQ(out, "");
  EXPECT_STREQ(p_v3_inst_array[0].hostname, "hhhhhhhhh");
  EXPECT_STREQ(p_v3_inst_array[0].IP_address, "192.168.1.10");
  expect_rows(0);
  expect_rows(1);

  // 1048576 characters: one line; one more: the run ends.
  const std::string longest = std::string(1048576 - 20, 'h');
  ASSERT_EQ(read_path(write_text(path, replaced(good, "BPM_hostname      : bpmhost", "BPM_hostname      : " + longest)), &out), 0);
  EXPECT_EQ(out, "");
  expect_rows(0);
  write_text(path, replaced(good, "BPM_hostname      : bpmhost", "BPM_hostname      : " + longest + "h"));
  EXPECT_EXIT(tbpm_read_rawfile_from_fullfilename(path.c_str()), testing::ExitedWithCode(2),
              "Fatal input error: a line longer than 1048576 characters, file " + path);

  // The line end, LF or CR LF, is not part of the line: a data row of
  // 1048576 characters is one line with either; one more character ends
  // the run with either.
  const auto crlf = [](const std::string& t) {
    std::string c;
    for (char ch : t) c += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    return c;
  };
  const std::string widest = first_row + std::string(1048576 - first_row.size(), ' ');
  const std::string wide = replaced(good, first_row + "\n", widest + "\n");
  for (const std::string& t : {wide, crlf(wide)}) {
    ASSERT_EQ(read_path(write_text(path, t), &out), 0) << out;
    EXPECT_EQ(out, "");
    expect_rows(0);
    expect_rows(1);
  }
  write_text(path, crlf(replaced(good, first_row + "\n", widest + " \n")));
  EXPECT_EXIT(tbpm_read_rawfile_from_fullfilename(path.c_str()), testing::ExitedWithCode(2),
              "Fatal input error: a line longer than 1048576 characters, file " + path);
}

// The arrays hold the rows read, never the rows a header announces: a
// 143 kB file whose header announces 1 bunch x 60 000 turns for each of its
// 120 instruments, each block holding 2 rows, keeps 2 rows of each, and its
// arrays never hold more rows at once than the file could hold twice over
// (at 12 bytes, the shortest data row). Rows beyond what the arrays may
// hold in all, twice the rows the file can hold or 65536 rows for one
// instrument, are not kept; a header of 2 000 000 000 turns makes nothing.
TEST(RawfileBadInput, ArraysHoldTheRowsReadNotTheRowsAnnounced) {
  const std::string dir = fresh_dir();
  auto spec = small_spec(1108);
  spec.bunches = {1};
  spec.num_turns = 2;
  spec.instruments.resize(120, spec.instruments[0]);
  for (std::size_t i = 0; i < 120; ++i) spec.instruments[i].location = "B" + std::to_string(i + 1);
  spec.rows = [](int i, int b, int t) {
    fixture_gen::rawfile_row r;
    for (int k = 1; k <= 4; ++k) r.button[static_cast<std::size_t>(k - 1)] = value(i, b, t, k);
    return r;
  };
  const std::string text = replaced(fixture_gen::rawfile_text(spec), "Number_of_Turns   : 2\n", "Number_of_Turns   : 60000\n");
  ASSERT_GT(text.size(), 140000u);
  ASSERT_LT(text.size(), 150000u);
  std::string out;
  ASSERT_EQ(read_path(write_text(dir + "/announced.dat", text), &out), 0) << out;
  EXPECT_EQ(out.rfind("Warning: RD file " + dir + "/announced.dat, line " +
                          std::to_string(line_of(text, "Location          : B2")) +
                          ": data block ends after 2 of 60000 data rows of instrument 1 (B1)\n",
                      0),
            0u)
      << out;
  for (int i = 0; i < 120; ++i) {
    const std::string loc = "B" + std::to_string(i + 1);
    const auto m = tbpm_rawfile_measured_ptr_f(loc);
    const auto r = tbpm_rawfile_raw_ptr_f(loc, 1);
    ASSERT_EQ(m.size(), 2) << loc;
    ASSERT_EQ(r.size(), 2) << loc;
    for (int w = 1; w <= 2; ++w) {
      EXPECT_EQ(m(w), 1) << loc;
      EXPECT_EQ(r(w), value(i, 0, w - 1, button(1))) << loc;
    }
  }
  EXPECT_EQ(tbpmfio_rows_held(), 240u);
  EXPECT_EQ(tbpmfio_rows_room_kept(), 240u);  // the memory, not only the count
  EXPECT_LE(tbpmfio_rows_held_peak(), 2 * (text.size() / 12 + 1));

  // Three instruments of 65536 rows announced and held, each row a
  // malformed one of 2 bytes: the first two fill what the arrays may hold
  // (2 x 65536 rows), the third's rows are passed over.
  auto three = small_spec(1109);
  three.bunches = {1};
  three.num_turns = 1;
  three.instruments.resize(3, three.instruments[0]);
  three.instruments[2].location = "7E";
  std::string many = fixture_gen::rawfile_text(three);
  std::string block;
  for (int w = 0; w < 65536; ++w) block += "x\n";
  for (std::size_t at = 0; (at = many.find("--BEGIN DATA--\n", at)) != std::string::npos;) {
    at += 15;
    many.replace(at, many.find('\n', at) + 1 - at, block);
    at += block.size();
  }
  many = replaced(many, "Number_of_Turns   : 1\n", "Number_of_Turns   : 65536\n");
  ASSERT_EQ(read_path(write_text(dir + "/malformed.dat", many), &out), 0) << out;
  // 3 x 65536 malformed rows and the rows not kept, less the one named.
  EXPECT_NE(out.find("\nWarning: RD file " + dir + "/malformed.dat: 196608 more damaged lines\n"), std::string::npos)
      << out;
  EXPECT_EQ(tbpm_rawfile_measured_ptr_f("12W").size(), 65536);
  EXPECT_EQ(tbpm_rawfile_measured_ptr_f("7E").size(), 0);
  EXPECT_EQ(tbpmfio_rows_held(), 2u * 65536);
  EXPECT_EQ(tbpmfio_rows_room_kept(), 2u * 65536);
  EXPECT_LE(tbpmfio_rows_held_peak(), 2u * 65536);

  ASSERT_EQ(read_path(write_text(dir + "/huge.dat", replaced(text, "Number_of_Turns   : 60000\n",
                                                             "Number_of_Turns   : 2000000000\n")),
                      &out),
            1);
  EXPECT_EQ(tbpmfio_rows_held_peak(), 0u);
}
