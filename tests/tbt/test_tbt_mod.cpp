// Turn-by-turn record and reader: name table, card order, turn alignment of
// the upper BPM indexes, correction modes, shaker phases, second file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "support/fortran_format.hpp"
#include "support/reading_limit.hpp"
#include "tbt/tbt_mod.hpp"
#include "tools/fixture_gen/nonlin_tables.hpp"
#include "tests/tbt/tbt_test_fixture.hpp"

namespace {

using tbt::tbt_all_data_struct;
using tbt_test::console;
using tbt_test::model_signal;

const std::string nul8(8, '\0');

TEST(TbtRecord, FreshRecordHasDefaults) {
  tbt_all_data_struct r;
  EXPECT_EQ(r.condx_number, -1);
  EXPECT_EQ(r.file_number, -1);
  EXPECT_EQ(r.time_stamp, std::string(24, ' '));
  EXPECT_FALSE(r.bunch.allocated());
  EXPECT_FALSE(r.shaker.allocated());
  for (int k = 0; k <= tbt::max_tbt_bpm; ++k) EXPECT_EQ(r.bpm(k).name, nul8) << k;
}

TEST(TbtRecord, NameTable) {
  const struct {
    int ix;
    const char* name;
  } cases[] = {{1, "X5C     "},  {6, "X6D     "},  {7, "9W      "}, {8, "9AW     "},  {9, "10W     "},
               {10, "10AW    "}, {11, "11W     "}, {49, "49W     "}, {50, "49E     "}, {65, "34E     "},
               {66, "33E     "}, {88, "11E     "}, {89, "10AE    "}, {92, "9E      "},  {93, "X1A     "},
               {108, "X4D     "}, {110, "X5B     "}, {111, "12W2    "}, {112, "12W3    "}, {113, "47W_XBSM"}};
  tbt_all_data_struct r;
  tbt::set_tbt_bpm_names(r);
  for (const auto& c : cases) EXPECT_EQ(r.bpm(c.ix).name, c.name) << c.ix;
  for (int ix : {0, 114, 150}) EXPECT_EQ(r.bpm(ix).name, nul8) << ix;
}

TEST(TbtRecord, ButtonToCard) {
  EXPECT_EQ(tbt::ix_button(1), 1);
  EXPECT_EQ(tbt::ix_button(2), 2);
  EXPECT_EQ(tbt::ix_button(3), 0);
  EXPECT_EQ(tbt::ix_button(4), 3);
}

// Instruments on both sides of the lag boundary (34E is index 65, 33E index
// 66), the last named index, and one lower-case name the table lacks.
class TbtReader : public ::testing::Test {
 protected:
  void SetUp() override { root = tbt_test::fresh_test_dir(); }
  // Reads file `file` into `r` (a fresh record) in correction mode `mode`;
  // `err` as the reader leaves it, and what it printed.
  std::string read(int file, int mode, tbt_all_data_struct& r, bool& err, bool use_last_turn = true) {
    console con("");
    tbt::tbt_read_data_file(file, mode, true, r, err, use_last_turn, 0);
    con.restore();
    return con.out();
  }
  std::string root;
};

TEST_F(TbtReader, OneFileAsTheProgramReadsIt) {
  auto spec = tbt_test::model_spec(2100, {"12W", "34E", "9w", "33E", "47W_XBSM"}, {3, 4}, 8);
  spec.timestamp = "Tue Mar 03 10:11:12 2026 and some more text";
  fixture_gen::write_rawfile(root, spec);

  tbt_all_data_struct r;
  bool err = true;
  const std::string out = read(2100, 1, r, err);
  ASSERT_FALSE(err) << out;
  EXPECT_EQ(out,
            " CORRECTING OFF-BY-ONE PROBLEM...\n"
            " Note: Hard wired bpm names for south arc bpms. \n"
            " SKIPPING: UNKNOWN TBT BPM NAME: 9w              \n");

  EXPECT_EQ(r.condx_number, 7100);
  EXPECT_DOUBLE_EQ(r.total_current, 123.5);
  EXPECT_EQ(r.time_stamp, "Tue Mar 03 10:11:12 2026");
  ASSERT_EQ(r.bunch.size(), 2);
  EXPECT_EQ(r.bunch(1).ix_bunch, 3);
  EXPECT_EQ(r.bunch(2).ix_bunch, 4);
  EXPECT_EQ(r.bunch(1).ix_rf_bucket, 6);  // 4 ns timing: twice the bunch number
  EXPECT_EQ(r.bunch(2).ix_rf_bucket, 8);

  // index -> instrument of the file
  const int ix[] = {12, 65, 66, 113};
  const int inst[] = {0, 1, 3, 4};
  for (int i = 1; i <= 2; ++i) {
    int n_ok = 0;
    for (int k = 0; k <= tbt::max_tbt_bpm; ++k) n_ok += r.bunch(i).bpm(k).data_ok;
    EXPECT_EQ(n_ok, 4);
    for (int j = 0; j < 4; ++j) {
      const auto& p = r.bunch(i).bpm(ix[j]);
      ASSERT_TRUE(p.data_ok) << ix[j];
      ASSERT_EQ(p.turn.size(), 8);
      const int lag = ix[j] >= 66 ? 1 : 0;
      for (int t = 1; t <= 8; ++t) {
        for (int b = 1; b <= 4; ++b) {
          const double want = t + lag <= 8 ? std::round(model_signal(inst[j], i - 1, t - 1 + lag, b)) : 0.0;
          EXPECT_EQ(p.turn(t).button(b), want) << "index " << ix[j] << " bunch " << i << " turn " << t << " button " << b;
        }
        EXPECT_EQ(p.turn(t).x, 0.0);
        EXPECT_EQ(p.turn(t).y, 0.0);
      }
    }
  }
  ASSERT_EQ(r.shaker.size(), 8);
  ASSERT_EQ(r.resonance.size(), 8);
  for (int t = 1; t <= 8; ++t) {
    EXPECT_DOUBLE_EQ(r.shaker(t).a_phase, tbt::f_rad * tbt_test::shaker_a(t - 1));
    EXPECT_DOUBLE_EQ(r.shaker(t).b_phase, tbt::f_rad * tbt_test::shaker_b(t - 1));
  }
}

TEST_F(TbtReader, DroppingTheLastTurnAlignsBothSides) {
  fixture_gen::write_rawfile(root, tbt_test::model_spec(2101, {"34E", "33E"}, {1}, 5));
  tbt_all_data_struct r;
  bool err = true;
  const std::string out = read(2101, 1, r, err, false);
  ASSERT_FALSE(err);
  const auto& low = r.bunch(1).bpm(65);
  const auto& high = r.bunch(1).bpm(66);
  ASSERT_EQ(low.turn.size(), 4);
  ASSERT_EQ(high.turn.size(), 4);
  for (int t = 1; t <= 4; ++t) {
    EXPECT_EQ(low.turn(t).button(2), std::round(model_signal(0, 0, t - 1, 2)));
    EXPECT_EQ(high.turn(t).button(2), std::round(model_signal(1, 0, t, 2)));  // file turn t + 1, the last one too
  }
}

TEST_F(TbtReader, CorrectionModes) {
  auto spec = tbt_test::model_spec(2102, {"12W"}, {1}, 3);
  // Physical buttons 1..4 (cards 1, 2, 0, 3). Button 3's card has no gain
  // coefficient in the file (0; its signals were recorded with 4): mode 3
  // takes its gain as 1.0 and shows 1.0 in the record.
  spec.instruments[0].pedestals[0] = {20.5f, 10.0f, 30.25f, 5.0f};
  spec.instruments[0].gain_coeffs[0] = {2.0f, 0.5f, 4.0f, 1.25f};
  tbt_test::rebind_rows(spec);
  spec.instruments[0].gain_coeffs[0][2] = 0.0f;
  fixture_gen::write_rawfile(root, spec);
  const double ped[] = {20.5, 10.0, 30.25, 5.0};
  const double recorded[] = {2.0, 0.5, 4.0, 1.25};

  for (int mode = 1; mode <= 3; ++mode) {
    tbt_all_data_struct r;
    bool err = true;
    const std::string out = read(2102, mode, r, err);
    ASSERT_FALSE(err);
    const auto& p = r.bunch(1).bpm(12);
    for (int b = 1; b <= 4; ++b) {
      const double g = b != 3 ? recorded[b - 1] : mode == 3 ? 1.0 : 0.0;
      EXPECT_EQ(p.pedestal(b), ped[b - 1]);
      EXPECT_EQ(p.gain(b), g) << "mode " << mode << " button " << b;
      for (int t = 1; t <= 3; ++t) {
        const double raw = fixture_gen::rawfile_adc(model_signal(0, 0, t - 1, b), static_cast<float>(ped[b - 1]),
                                                    static_cast<float>(recorded[b - 1]));
        const double want = mode == 1 ? raw : mode == 2 ? raw - ped[b - 1] : (raw - ped[b - 1]) / g;
        EXPECT_EQ(p.turn(t).button(b), want) << "mode " << mode << " button " << b << " turn " << t;
      }
    }
  }
}

// A row that names a timing block other than 0 or 1, here the last row of
// the bunch, does not take the bunch's calibration away: every turn is
// corrected with the pedestals and gains of the bunch's timing block 0.
TEST_F(TbtReader, RowOfAnUnknownTimingBlockLeavesTheBunchCalibrated) {
  auto spec = tbt_test::model_spec(2106, {"12W"}, {1}, 3);
  const double ped[] = {20.5, 10.0, 30.25, 5.0};
  const double gain[] = {2.0, 0.5, 4.0, 1.25};
  spec.instruments[0].pedestals[0] = {20.5f, 10.0f, 30.25f, 5.0f};
  spec.instruments[0].gain_coeffs[0] = {2.0f, 0.5f, 4.0f, 1.25f};
  tbt_test::rebind_rows(spec);
  std::string text = fixture_gen::rawfile_text(spec);
  const std::size_t last_row = text.rfind('\n', text.size() - 2) + 1;
  ASSERT_EQ(text[last_row], '0');
  text[last_row] = '2';
  const std::string dir = fixture_gen::rawfile_tree(root) + "/" + fixture_gen::rawfile_subdir(2106);
  std::filesystem::create_directories(dir);
  tbt_test::write_text(dir + fixture_gen::rawfile_name(2106), text);

  for (int mode = 2; mode <= 3; ++mode) {
    tbt_all_data_struct r;
    bool err = true;
    const std::string out = read(2106, mode, r, err);
    ASSERT_FALSE(err);
    EXPECT_NE(out.find(": timing block 2 is neither 0 nor 1\n"), std::string::npos) << out;
    const auto& p = r.bunch(1).bpm(12);
    for (int b = 1; b <= 4; ++b) {
      EXPECT_EQ(p.pedestal(b), ped[b - 1]) << "mode " << mode << " button " << b;
      for (int t = 1; t <= 3; ++t) {
        const double raw = fixture_gen::rawfile_adc(model_signal(0, 0, t - 1, b), static_cast<float>(ped[b - 1]),
                                                    static_cast<float>(gain[b - 1]));
        const double want = mode == 2 ? raw - ped[b - 1] : (raw - ped[b - 1]) / gain[b - 1];
        EXPECT_EQ(p.turn(t).button(b), want) << "mode " << mode << " button " << b << " turn " << t;
      }
    }
  }
}

// A calibration value that makes a corrected signal larger than the later
// steps carry (support::max_reading): each turn whose corrected signal lies
// beyond it is not measured (its buttons 0), and one line names the
// instrument, the button and its calibration. Here the header of 13W gives
// button 2 (card 2) the value; its rows were recorded with pedestal 0 and
// gain 1. 12W, and the modes that do not use the value, keep every turn.
TEST_F(TbtReader, CorrectedSignalBeyondTheReadingBoundIsNotMeasured) {
  auto spec = tbt_test::model_spec(2107, {"12W", "13W"}, {1, 2}, 4);
  const std::string clean = fixture_gen::rawfile_text(spec);
  // The raw values of 13W's button 2, by bunch ordinal and turn.
  double raw[2][4];
  std::vector<double> sorted;
  for (int i = 0; i < 2; ++i)
    for (int t = 0; t < 4; ++t) {
      raw[i][t] = fixture_gen::rawfile_adc(model_signal(1, i, t, 2), 0.0f, 1.0f);
      sorted.push_back(std::abs(raw[i][t]));
    }
  std::sort(sorted.begin(), sorted.end());
  // A gain coefficient that puts the bound among the turns' signals.
  char split[32];
  std::snprintf(split, sizeof split, "%.2g", sorted[4] / support::max_reading);

  const struct {
    const char* line;   // "Gain_Coeffs" or "Pedestals"
    std::string value;  // of card 2 in both timing blocks
    int mode;
    const char* calibration;  // as the warning names it
    bool button_4_too;        // card 3 (button 4) given the same value: two buttons beyond in each turn
  } cases[] = {
      {"Gain_Coeffs", "1.0e-13", 3, "pedestal 0, gain coefficient 1e-13", false},
      {"Gain_Coeffs", "1.0e-13", 3, "pedestal 0, gain coefficient 1e-13", true},
      {"Gain_Coeffs", "1.0e-13", 2, "", false},
      {"Gain_Coeffs", split, 3, "", false},
      {"Pedestals", "1.0e16", 2, "pedestal 1e+16", false},
      {"Pedestals", "1.0e16", 3, "pedestal 1e+16, gain coefficient 1", false},
      {"Pedestals", "1.0e16", 1, "", false},
  };
  const std::string path = fixture_gen::rawfile_tree(root) + "/" + fixture_gen::rawfile_subdir(2107) +
                           fixture_gen::rawfile_name(2107);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " " + c.value + ", mode " + std::to_string(c.mode) +
                 (c.button_4_too ? ", button 4 too" : ""));
    const bool gain = std::string(c.line) == "Gain_Coeffs";
    const float value = std::strtof(c.value.c_str(), nullptr);
    // 13W's line: the card values 0, 1, 3 as written (1 or 0), card 2 replaced
    // (and card 3 where asked).
    const std::string one = gain ? "1.000000" : "0.000000";
    const std::string card_3 = c.button_4_too ? c.value : one;
    const std::string from = std::string(c.line) + std::string(18 - std::strlen(c.line), ' ') + ": ";
    const std::size_t at = clean.find(from, clean.find("Location          : 13W"));
    ASSERT_NE(at, std::string::npos);
    std::string text = clean;
    text.replace(at, text.find('\n', at) - at,
                 from + one + "  " + one + "  " + c.value + "  " + card_3 + "    " + one + "  " + one + "  " +
                     c.value + "  " + card_3);
    tbt_test::write_text(path, text);

    tbt_all_data_struct r;
    bool err = true;
    const std::string out = read(2107, c.mode, r, err);
    ASSERT_FALSE(err);
    // A turn is lost when its corrected button 2 lies beyond the bound (with
    // button 4 too, every turn is lost through both: counted once, named by
    // the first).
    int lost = 0;
    for (int i = 0; i < 2; ++i) {
      for (int t = 0; t < 4; ++t) {
        const double v = c.mode == 1 ? raw[i][t] : gain ? (c.mode == 3 ? raw[i][t] / value : raw[i][t])
                                                        : raw[i][t] - value;
        const bool beyond = std::abs(v) > support::max_reading;
        lost += beyond;
        const auto& turn = r.bunch(i + 1).bpm(13).turn(t + 1);
        EXPECT_EQ(turn.measured, !beyond) << "bunch " << i + 1 << " turn " << t + 1;
        EXPECT_EQ(turn.button(2), beyond ? 0.0 : v) << "bunch " << i + 1 << " turn " << t + 1;
        if (beyond) {
          for (int b = 1; b <= 4; ++b) EXPECT_EQ(turn.button(b), 0.0);
        }
        EXPECT_TRUE(r.bunch(i + 1).bpm(12).turn(t + 1).measured);
      }
    }
    if (c.value == split) {
      EXPECT_GT(lost, 0);
      EXPECT_LT(lost, 8);
    } else {
      EXPECT_EQ(lost, *c.calibration != '\0' ? 8 : 0);
    }
    const std::string calibration =
        *c.calibration != '\0' ? std::string(c.calibration) : "pedestal 0, gain coefficient " + c.value;
    const std::string warning = "Warning: RD file " + path + ": instrument 2 (13W), button 2: " + calibration +
                                ": corrected signal beyond 1e+14 in magnitude; " + std::to_string(lost) + " turn" +
                                (lost > 1 ? "s are" : " is") + " not measured\n";
    if (lost > 0)
      EXPECT_NE(out.find(warning), std::string::npos) << out;
    else
      EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
  }
}

// A file that ends inside the last instrument's block, whose header gives
// button 2 a gain coefficient of 1.0e-13: the BPM holds the turns of the
// rows the file holds, and of those, each one beyond the bound is lost.
// A block that holds no row still belongs to its instrument: the BPM has
// data of no turns, not the "no data" of an instrument the file lacks.
TEST_F(TbtReader, BlockCutShortWithACalibrationBeyondTheBound) {
  const std::string clean = fixture_gen::rawfile_text(tbt_test::model_spec(2108, {"12W", "13W"}, {1, 2}, 4));
  const std::string from = "Gain_Coeffs       : ";
  const std::size_t at = clean.find(from, clean.find("Location          : 13W"));
  ASSERT_NE(at, std::string::npos);
  std::string text = clean;
  text.replace(at, text.find('\n', at) - at,
               from + "1.000000  1.000000  1.0e-13  1.000000    1.000000  1.000000  1.0e-13  1.000000");
  const std::size_t data = text.find("--BEGIN DATA--\n", text.find("Location          : 13W"));
  ASSERT_NE(data, std::string::npos);
  const std::string path = fixture_gen::rawfile_tree(root) + "/" + fixture_gen::rawfile_subdir(2108) +
                           fixture_gen::rawfile_name(2108);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  for (int rows : {2, 0}) {
    SCOPED_TRACE(std::to_string(rows) + " rows of 13W");
    std::size_t end = data + std::strlen("--BEGIN DATA--\n");
    for (int k = 0; k < rows; ++k) end = text.find('\n', end) + 1;
    tbt_test::write_text(path, text.substr(0, end));

    tbt_all_data_struct r;
    bool err = true;
    const std::string out = read(2108, 3, r, err);
    ASSERT_FALSE(err);
    // Rows are bunch by bunch: the rows held are bunch 1's first turns.
    const auto& p1 = r.bunch(1).bpm(13);
    const auto& p2 = r.bunch(2).bpm(13);
    ASSERT_TRUE(p1.data_ok && p2.data_ok);
    ASSERT_EQ(p1.turn.size(), rows);
    EXPECT_EQ(p2.turn.size(), 0);
    for (int t = 1; t <= rows; ++t) EXPECT_FALSE(p1.turn(t).measured) << t;
    const std::string warning = "Warning: RD file " + path +
                                ": instrument 2 (13W), button 2: pedestal 0, gain coefficient 1e-13: corrected "
                                "signal beyond 1e+14 in magnitude; 2 turns are not measured\n";
    EXPECT_EQ(out.find(warning) != std::string::npos, rows == 2) << out;
    EXPECT_EQ(out.find("SKIPPING"), std::string::npos) << out;
    EXPECT_TRUE(r.bunch(2).bpm(12).turn(4).measured);
  }
}

TEST_F(TbtReader, SecondFileRewritesItsBpmsAndKeepsTheOthers) {
  fixture_gen::write_rawfile(root, tbt_test::model_spec(2201, {"12W", "13W"}, {1}, 4));
  // File n - 1: 12W is its second instrument (other signals), 13W is missing.
  fixture_gen::write_rawfile(root, tbt_test::model_spec(2200, {"14W", "12W"}, {1}, 4));
  tbt_all_data_struct r;
  bool err = true;
  console con("");
  tbt::tbt_read_data_file(2201, 1, true, r, err, true, 0);
  ASSERT_FALSE(err);
  tbt::tbt_read_data_file(2200, 1, false, r, err, true, 0);
  con.restore();
  ASSERT_FALSE(err);
  // The second call writes no name note and no mismatch: equal shaker phases.
  EXPECT_EQ(con.out(),
            " CORRECTING OFF-BY-ONE PROBLEM...\n"
            " Note: Hard wired bpm names for south arc bpms. \n"
            " CORRECTING OFF-BY-ONE PROBLEM...\n");
  const auto& b = r.bunch(1);
  ASSERT_TRUE(b.bpm(12).data_ok && b.bpm(13).data_ok && b.bpm(14).data_ok);
  for (int t = 1; t <= 4; ++t) {
    EXPECT_EQ(b.bpm(12).turn(t).button(1), std::round(model_signal(1, 0, t - 1, 1)));  // file n - 1
    EXPECT_EQ(b.bpm(13).turn(t).button(1), std::round(model_signal(1, 0, t - 1, 1)));  // file n
    EXPECT_EQ(b.bpm(14).turn(t).button(1), std::round(model_signal(0, 0, t - 1, 1)));  // file n - 1
  }
  EXPECT_NE(b.bpm(12).turn(1).button(1), std::round(model_signal(0, 0, 0, 1)));
}

TEST_F(TbtReader, ShakerPhaseMismatchLine) {
  auto spec = tbt_test::model_spec(2103, {"12W", "13W", "14W"}, {1}, 3);
  spec.rows = [](int inst, int, int turn) {
    static const int a[3][3] = {{10, 20, 30}, {10, 25, 30}, {10, 20, 30}};
    fixture_gen::rawfile_row row;
    row.button = {1000, 1100, 1200, 1300};
    row.phase_word = fixture_gen::rawfile_phase_word(a[inst][turn], turn + 1);
    return row;
  };
  fixture_gen::write_rawfile(root, spec);
  tbt_all_data_struct r;
  bool err = true;
  const std::string out = read(2103, 1, r, err);
  ASSERT_FALSE(err);
  EXPECT_NE(out.find("\nSHAKER PHASE MISMATCH!    13 :       1       2       5 :       0       1       0\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("MISMATCH!    14"), std::string::npos);  // 14W agrees with the phases kept
  EXPECT_TRUE(r.bunch(1).bpm(13).data_ok);                           // the read goes on

  // Rows without measurement have no phase to compare: 13W's turn 2 (the
  // one that differs) malformed, 14W's turns 2 and 3 cut off the file.
  spec.file_number = 2104;
  std::string text = fixture_gen::rawfile_text(spec);
  std::size_t row = text.find("--BEGIN DATA--\n", text.find("Location          : 13W")) + 15;
  row = text.find('\n', row) + 1;
  text.replace(row, text.find('\n', row) - row, "0 0 12x4 1 1 1");
  text = text.substr(0, text.rfind('\n', text.rfind('\n', text.size() - 2) - 1) + 1);
  const std::string dir = fixture_gen::rawfile_tree(root) + "/" + fixture_gen::rawfile_subdir(2104);
  tbt_test::write_text(dir + fixture_gen::rawfile_name(2104), text);
  console con2("");
  tbt::tbt_read_data_file(2104, 1, true, r, err, true, 0);
  con2.restore();
  ASSERT_FALSE(err) << con2.out();
  EXPECT_NE(con2.out().find("Warning: RD file "), std::string::npos) << con2.out();
  EXPECT_EQ(con2.out().find("MISMATCH"), std::string::npos) << con2.out();
  EXPECT_FALSE(r.bunch(1).bpm(13).turn(2).measured);
  EXPECT_TRUE(r.bunch(1).bpm(14).turn(1).measured);
  EXPECT_EQ(r.bunch(1).bpm(14).turn.size(), 1);  // the turns cut off are not in the record

  // The phases are kept from 12W, whose turn 2 is now malformed: that turn
  // has no phase to compare with, so neither 13W's difference there nor
  // 14W's agreement counts; 14W's turn 3 (31 against 30) still does.
  spec.file_number = 2105;
  spec.rows = [](int inst, int, int turn) {
    static const int a[3][3] = {{10, 20, 30}, {10, 25, 30}, {10, 20, 31}};
    fixture_gen::rawfile_row row;
    row.button = {1000, 1100, 1200, 1300};
    row.phase_word = fixture_gen::rawfile_phase_word(a[inst][turn], turn + 1);
    return row;
  };
  text = fixture_gen::rawfile_text(spec);
  row = text.find("--BEGIN DATA--\n") + 15;
  row = text.find('\n', row) + 1;
  text.replace(row, text.find('\n', row) - row, "0 0 12x4 1 1 1");
  tbt_test::write_text(dir + fixture_gen::rawfile_name(2105), text);
  console con3("");
  tbt::tbt_read_data_file(2105, 1, true, r, err, true, 0);
  con3.restore();
  ASSERT_FALSE(err) << con3.out();
  EXPECT_EQ(con3.out().find("MISMATCH!    13"), std::string::npos) << con3.out();
  EXPECT_NE(con3.out().find("\nSHAKER PHASE MISMATCH!    14 :       1       3       1 :       0       1       0\n"),
            std::string::npos)
      << con3.out();
}

TEST_F(TbtReader, FileThatCannotBeLoaded) {
  tbt_all_data_struct r;
  r.condx_number = 5;
  bool err = false;
  console con("");
  tbt::tbt_read_data_file(2999, 2, true, r, err, true, 0);
  con.restore();
  EXPECT_TRUE(err);
  EXPECT_NE(con.out().find(" Error opening TBT file:         2999\n"), std::string::npos) << con.out();
  EXPECT_EQ(r.condx_number, -1);
  EXPECT_EQ(r.bpm(7).name, "9W      ");
  EXPECT_FALSE(r.bunch.allocated());
}

TEST_F(TbtReader, LocationWithTrailingBlanksOrCarriageReturnIsFound) {
  auto spec = tbt_test::model_spec(2104, {"12W  ", "13W\r"}, {1}, 3);
  fixture_gen::write_rawfile(root, spec);
  tbt_all_data_struct r;
  bool err = true;
  const std::string out = read(2104, 1, r, err);
  ASSERT_FALSE(err) << out;
  EXPECT_EQ(out.find("SKIPPING"), std::string::npos) << out;
  for (int k : {12, 13}) {
    ASSERT_TRUE(r.bunch(1).bpm(k).data_ok) << k;
    EXPECT_EQ(r.bunch(1).bpm(k).turn(2).button(4), std::round(model_signal(k - 12, 0, 1, 4)));
  }
}

TEST_F(TbtReader, BadCorrectionSwitchEndsTheRun) {
  fixture_gen::write_rawfile(root, tbt_test::model_spec(2105, {"9w", "12W"}, {1}, 2));
  EXPECT_EXIT(
      {
        std::cout.rdbuf(std::cerr.rdbuf());
        tbt_all_data_struct r;
        bool err = true;
        tbt::tbt_read_data_file(2105, 4, true, r, err, true, 0);
        std::exit(0);
      },
      [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }, " BAD BUT_CORRECT SWITCH!");
}

TEST_F(TbtReader, BadCorrectionSwitchWithoutKnownBpmIsNoError) {
  fixture_gen::write_rawfile(root, tbt_test::model_spec(2106, {"9w", "ZZZ"}, {1}, 2));
  tbt_all_data_struct r;
  bool err = true;
  const std::string out = read(2106, 7, r, err);
  EXPECT_FALSE(err);
  EXPECT_EQ(out.find("BAD BUT_CORRECT"), std::string::npos);
}

// Nonlinear positions of the first N turns, before the one-turn move of the
// upper indexes: with tables from the same pipe model as the signals (unit
// gains), each position is the model's own within a fraction of a
// millimetre, while neighbouring turns lie millimetres apart.
TEST_F(TbtReader, PositionsForTheFirstTurnsMoveWithTheirButtons) {
  fixture_gen::write_nonlin_tree(root, {});
  auto spec = tbt_test::model_spec(2107, {"12W", "33E"}, {1, 2}, 6);
  spec.rows = [](int inst, int bunch, int turn) {
    const auto m = tbt_test::model_beam(inst, bunch, turn);
    const auto sig = bpm_model::button_signals(m.x, m.y, m.intensity, {1.0, 1.0, 1.0, 1.0});
    fixture_gen::rawfile_row r;
    for (int b = 0; b < 4; ++b) r.button[static_cast<std::size_t>(b)] = fixture_gen::rawfile_adc(sig[b], 0.0f, 1.0f);
    return r;
  };
  fixture_gen::write_rawfile(root, spec);
  tbt_all_data_struct r;
  bool err = true;
  console con("");
  tbt::tbt_read_data_file(2107, 3, true, r, err, true, 3);
  con.restore();
  ASSERT_FALSE(err) << con.out();

  const double tol = 0.2;  // mm
  for (int i = 1; i <= 2; ++i) {
    for (const auto& [k, inst, lag] : {std::tuple{12, 0, 0}, std::tuple{66, 1, 1}}) {
      const auto& p = r.bunch(i).bpm(k);
      for (int t = 1; t <= 6; ++t) {
        const bool has_position = t + lag <= 3;
        const auto m = tbt_test::model_beam(inst, i - 1, t - 1 + lag);
        const auto next = tbt_test::model_beam(inst, i - 1, t + lag);
        if (has_position) {
          ASSERT_GT(std::hypot(m.x - next.x, m.y - next.y), 5 * tol);
          EXPECT_NEAR(p.turn(t).x, m.x, tol) << "index " << k << " bunch " << i << " turn " << t;
          EXPECT_NEAR(p.turn(t).y, m.y, tol) << "index " << k << " bunch " << i << " turn " << t;
        } else {
          EXPECT_EQ(p.turn(t).x, 0.0) << "index " << k << " bunch " << i << " turn " << t;
          EXPECT_EQ(p.turn(t).y, 0.0) << "index " << k << " bunch " << i << " turn " << t;
        }
      }
    }
  }
}

}  // namespace
