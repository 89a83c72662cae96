// Reading raw BPM data files: card and row order, corrections, the line
// engine's rules, file lookup and the handling of bad files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "support/fixed_text.hpp"
#include "tbpmfio/api/tbpm_file_input.hpp"
#include "tbpmfio/api/tbpm_rawfile.hpp"
#include "tbpmfio/code/rdv3_records.hpp"
#include "tbpmfio/code/tbpmfio_state.hpp"
#include "tests/tbpmfio/rawfile_test_util.hpp"
#include "tools/fixture_gen/rawfile_writer.hpp"

using namespace tbpmfio;
using namespace rawfile_test;
using fixture_gen::rawfile_button_of_card;

namespace {

int read_number(int n) {
  const std::int32_t idx = n;
  return tbpm_read_rawfile(&idx);
}

// Reads file `path`, capturing what the reader prints.
int read_path(const std::string& path, std::string* out) {
  testing::internal::CaptureStdout();
  const int r = tbpm_read_rawfile_from_fullfilename(path.c_str());
  *out = testing::internal::GetCapturedStdout();
  return r;
}

}  // namespace

TEST(RawfileReader, CardOrderRowOrderAndCorrections) {
  const std::string dir = fresh_dir();
  auto spec = small_spec(1001);
  // Horizontal and vertical scales of 9E differ (12W: 10 and 10).
  spec.instruments[1].horz_coeff = 12.5f;
  spec.instruments[1].vert_coeff = 4.0f;
  fixture_gen::write_rawfile(dir + "/online", spec);
  testing::internal::CaptureStdout();
  ASSERT_EQ(read_number(1001), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // found online: nothing printed

  EXPECT_EQ(tbpm_rawfile_num_instruments(), 2);
  EXPECT_EQ(tbpm_rawfile_num_bunches(), 2);
  EXPECT_EQ(tbpm_rawfile_num_turns(), 3);
  EXPECT_EQ(tbpm_rawfile_condx_number(), 77);
  EXPECT_FLOAT_EQ(tbpm_rawfile_dara_current(), 12.5f);
  const auto enabled = tbpm_rawfile_bunches_enabled_ptr_f();
  ASSERT_EQ(enabled.size(), 2);
  EXPECT_EQ(enabled(1), 1);
  EXPECT_EQ(enabled(2), 3);

  const char* names[2] = {"12W", "9E"};
  for (int i = 0; i < 2; ++i) {
    const auto& cal = spec.instruments[static_cast<std::size_t>(i)];
    for (int c = 0; c < 4; ++c) {
      const int k = rawfile_button_of_card(c);  // card 0..3 = buttons 3, 1, 2, 4
      const auto raw = tbpm_rawfile_raw_ptr_f(names[i], c);
      const auto cor = tbpm_rawfile_tbt_ptr_f(names[i], c);
      ASSERT_EQ(raw.size(), 6);
      ASSERT_EQ(cor.size(), 6);
      for (int b = 0; b < 2; ++b)
        for (int t = 0; t < 3; ++t) {
          const int w = b * 3 + t + 1;  // bunch-major, 1-based
          EXPECT_EQ(raw(w), value(i, b, t, k)) << names[i] << " card " << c << " bunch " << b << " turn " << t;
          // Rows of bunch ordinal 2 carry timing block 1 and use its calibration.
          const float d = static_cast<float>(value(i, b, t, k)) - cal.pedestals[b][k - 1];
          const float want = static_cast<float>((1.0 / static_cast<double>(cal.gain_coeffs[b][k - 1])) * d);
          EXPECT_EQ(cor(w), want);
        }
      // The accessors hand out the calibration each bunch's rows were
      // corrected with: bunch ordinal 1 timing block 0's, ordinal 2 block 1's.
      for (int b = 0; b < 2; ++b) {
        EXPECT_EQ(tbpm_rawfile_pedestal_f(names[i], b + 1, c), cal.pedestals[b][k - 1]) << names[i] << " card " << c;
        EXPECT_EQ(tbpm_rawfile_gain_factor_f(names[i], b + 1, c), cal.gain_coeffs[b][k - 1]) << names[i] << " card " << c;
      }
    }
    // Positions of each row from its corrected cards TI, BI, BO, TO (cards
    // 0 to 3), in single precision: x = (TO + BO - BI - TI) / sum times the
    // horizontal scale, y = (TO - BO - BI + TI) / sum times the vertical one.
    const auto xs = tbpm_rawfile_pos_ptr_f(names[i], 0);
    const auto ys = tbpm_rawfile_pos_ptr_f(names[i], 1);
    ASSERT_EQ(xs.size(), 6);
    ASSERT_EQ(ys.size(), 6);
    for (int w = 1; w <= 6; ++w) {
      const int b = (w - 1) / 3, t = (w - 1) % 3;
      float c[4];
      for (int card = 0; card < 4; ++card) {
        const int k = rawfile_button_of_card(card);
        const float d = static_cast<float>(value(i, b, t, k)) - cal.pedestals[b][k - 1];
        c[card] = static_cast<float>((1.0 / static_cast<double>(cal.gain_coeffs[b][k - 1])) * d);
      }
      const float sum = c[0] + c[1] + c[2] + c[3];
      EXPECT_FLOAT_EQ(xs(w), (c[3] + c[2] - c[1] - c[0]) / sum * cal.horz_coeff) << names[i] << " row " << w;
      EXPECT_FLOAT_EQ(ys(w), (c[3] - c[2] - c[1] + c[0]) / sum * cal.vert_coeff) << names[i] << " row " << w;
    }
    // Phase fields of each row: x = 10 t + i, y = 100 + t, other bits 7 + b.
    const auto px = tbpm_rawfile_phase_ptr_f(names[i], 0);
    const auto py = tbpm_rawfile_phase_ptr_f(names[i], 1);
    ASSERT_EQ(px.size(), 3);  // the first bunch's turns
    for (int t = 0; t < 3; ++t) {
      EXPECT_EQ(px(t + 1), 10 * t + i);
      EXPECT_EQ(py(t + 1), 100 + t);
    }
    std::string loc = names[i];
    const std::int32_t plane2 = 2;
    const std::int32_t* other = tbpm_rawfile_phase_ptr(loc.data(), &plane2);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other[4], 8);  // bunch ordinal 1 (0-based), turn 1
  }
}

// A file written by hand, independent of the fixture writer: card order,
// labels not filled out, comments, blank lines, unknown labels, CRLF line
// ends and blanks around texts.
TEST(RawfileReader, HandWrittenFileAndLineRules) {
  const std::string dir = fresh_dir();
  std::string pattern;
  for (int r = 39; r >= 1; --r) pattern += "0 ";
  pattern += "3 ";
  const std::string text =
      "# raw file written by hand\n"
      "Instrument_Type   : TBPM\n"
      "Command_ID        : RAW\n"
      "\n"
      "File_type: RAW_TBT\n"
      "File_ID           : 1002\n"
      "File_Version      : 3\n"
      "Timestamp         : Tue Jan  5 10:11:12 2027\n"
      "Core_commstruct_v : 0000000001\n"
      "Plat_commstruct_v : 0000000002\n"
      "Bunch_Patt_Name   : ****\n"
      "Bunch_Patt_(hex)  : " + pattern + "\n"
      "Species           : ELECTRONS\n"
      "Num_Instruments   : 1\n"
      "Number_of_Bunches : 2\n"
      "Number_of_Turns   : 1\n"
      "Turn_Spacing      : 1\n"
      "Timing_Setup      : 14ns_FIX_G  \r\n"
      "Trigger           : ****\n"
      "\n"
      "TROV CONDX        : 5\n"
      "DARA Current Raw  : 99\n"
      "DARA Current mA   : 3.25\n"
      "\n"
      "Location:   12W2  \r\n"
      "BPM_hostname      : host\n"
      "Extra_Label       : skipped, no row has it\n"
      "BPM_IP_Address    : 1.2.3.4\n"
      "Detector_Type     : ARC\n"
      "Detector_Coeffs   : 10.0  10.0\n"
      "EXE_Name          : ldr\n"
      "EXE_Build_ID      : 0000000007\n"
      "Dig.Board_FPGA    : 3.7\n"
      "Front-End_FPGAs   : 1 2 3 4\n"
      "Timing_Setup      : 14ns_FIX_G\n"
      "Number_of_Turns   : 1\n"
      "# a comment between header lines\n"
      "Turn_sync_counter : 1\n"
      "Turn_spacing      : 1\n"
      "Trigger           : EXT\n"
      "Bunch_Pat_offsets : 0  0\n"
      "Com_Turnmrk_Dly   : 0\n"
      "Blk_Turnmrk_Dlys  : 0  0\n"
      "Block_Delays      : 0  0\n"
      "Channel_Delays    : 0  0  0  0    0  0  0  0\n"
      "Gain_Settings     : 0  0  0  0    0  0  0  0\n"
      "Gain_Codes        : 0  0  0  0    0  0  0  0\n"
      "Gain_Coeffs       : 1.0  1.0  1.0  1.0    1.0  1.0  1.0  1.0\n"
      "Pedestals         : 0.0  0.0  0.0  0.0    0.0  0.0  0.0  0.0\n"
      "Digital_Temp_C    : 41.25\n"
      "Card_Temps_C      : 1.0  2.0  3.0  123.75\n"
      "ADC_saturation    : 123456    8191\n"
      "ADC_High          : 8000    8000\n"
      "ADC_Low           : 0100    0100\n"
      "# Timing  Encoded     Card-0   Card-1   Card-2   Card-3\n"
      "--BEGIN DATA--\r\n"
      "0       0000000      30      10      20      40\n"
      "\n"
      "# comment between data rows\n"
      "0       0000000      100     100     300     300\r\n";
  const std::string path = write_text(dir + "/hand.dat", text);
  std::string out;
  ASSERT_EQ(read_path(path, &out), 0) << out;
  EXPECT_EQ(out, "");
  EXPECT_EQ(tbpm_rawfile_species(), sELECTRONS);
  EXPECT_EQ(tbpm_rawfile_dara_current_raw(), 99);
  // Trailing blanks and the carriage return are not part of the texts.
  std::string timing(12, '#');
  tbpm_rawfile_timing_setup_f(timing);
  EXPECT_EQ(timing, "14ns_FIX_G  ");
  EXPECT_EQ(tbpm_rawfile_rf_bucket(2), 8);
  std::string ts(24, '#');
  tbpm_rawfile_timestamp_f(ts);
  EXPECT_EQ(ts, "Tue Jan  5 10:11:12 2027");
  std::string name(16, '#');
  ASSERT_EQ(tbpm_rawfile_inst_names_f(name), 0);
  EXPECT_EQ(name, support::ftext("12W2", 16));
  // Card values 30, 10, 20, 40 are buttons 3, 1, 2, 4: button b holds 10 b.
  const int card_of_button[5] = {-1, 1, 2, 0, 3};
  for (int b = 1; b <= 4; ++b) EXPECT_EQ(tbpm_rawfile_raw_ptr_f("12W2", card_of_button[b])(1), 10 * b);
  // Second row (bunch ordinal 2): TI, BI, BO, TO = 100, 100, 300, 300, coefficients 10.
  EXPECT_FLOAT_EQ(tbpm_rawfile_pos_ptr_f("12W2", 0)(2), 5.0f);
  EXPECT_FLOAT_EQ(tbpm_rawfile_pos_ptr_f("12W2", 1)(2), 0.0f);
  // Widths and precisions of the written forms ("%3.1f", "%04d", "%010d")
  // do not limit the values read.
  ASSERT_EQ(p_v3_inst_array.size(), 1u);
  const RDV3_INST_DATA& in = p_v3_inst_array[0];
  EXPECT_EQ(in.dig_temp_c, 41.25f);
  EXPECT_EQ(in.card_temps_c[3], 123.75f);
  EXPECT_EQ(in.adc_saturation[0][0], 123456);
  EXPECT_EQ(in.adc_saturation[1][0], 8191);
  EXPECT_EQ(in.build_timestamp, 7);
  EXPECT_EQ(in.fpga_maj, 3);
  EXPECT_EQ(in.fpga_min, 7);
}

TEST(RawfileReader, LoadingReplacesAndFailedFindKeepsTheLoadedFile) {
  const std::string dir = fresh_dir();
  auto a = small_spec(1010);
  fixture_gen::write_rawfile(dir + "/online", a);
  auto b = small_spec(1011);
  b.instruments.resize(1);
  b.instruments[0].location = "47W_XBSM";
  b.condx = 88;
  fixture_gen::write_rawfile(dir + "/online", b);

  testing::internal::CaptureStdout();
  ASSERT_EQ(read_number(1010), 0);
  ASSERT_EQ(read_number(1011), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(tbpm_rawfile_condx_number(), 88);
  EXPECT_EQ(tbpm_rawfile_num_instruments(), 1);
  EXPECT_FALSE(tbpm_rawfile_raw_ptr_f("12W", 0).associated());
  EXPECT_EQ(tbpm_rawfile_raw_ptr_f("47W_XBSM", 1)(1), value(0, 0, 0, 1));

  // Absent from both trees: two "Unable to stat" lines, B stays loaded.
  const std::string online = dir + "/online/instr/data/tbpmII/raw/01/RD-001999.dat";
  const std::string offline = std::string(MORVELIN_FIXTURE_DIR) + "/raw_offline/instr/data/tbpmII/raw/01/RD-001999.dat";
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_number(1999), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Unable to stat " + online + "\nUnable to stat " + offline + "\n");
  EXPECT_EQ(tbpm_rawfile_condx_number(), 88);
  std::string name(8, ' ');
  EXPECT_EQ(tbpm_rawfile_inst_names_f(name), 0);
  EXPECT_EQ(name, "47W_XBSM");

  // Found but not readable (a directory): the open error, B stays loaded.
  const std::string bad = dir + "/online/instr/data/tbpmII/raw/01/RD-001012.dat";
  std::filesystem::create_directories(bad);
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_number(1012), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[tbpm_read_rawfile_extended] ERROR opening data file " + bad + "!\n");
  EXPECT_EQ(tbpm_rawfile_condx_number(), 88);
  EXPECT_EQ(tbpm_rawfile_raw_ptr_f("47W_XBSM", 1)(1), value(0, 0, 0, 1));
}

// Offline lookup needs the offline fixture tree (files 1901 and 1902, made by
// the tbpmfio_raw_offline fixture); without it the test is skipped unless
// TBPMFIO_REQUIRE_OFFLINE_FIXTURE is set.
TEST(RawfileOffline, OnlineFirstThenOffline) {
  const std::string tree = std::string(MORVELIN_FIXTURE_DIR) + "/raw_offline/instr/data/tbpmII/raw/01/";
  if (!std::filesystem::exists(tree + "RD-001902.dat")) {
    if (std::getenv("TBPMFIO_REQUIRE_OFFLINE_FIXTURE")) FAIL() << "offline fixture tree missing: " << tree;
    GTEST_SKIP() << "offline fixture tree not made";
  }
  const std::string dir = fresh_dir();
  auto online = small_spec(1901);
  online.condx = 1;
  fixture_gen::write_rawfile(dir + "/online", online);

  testing::internal::CaptureStdout();
  ASSERT_EQ(read_number(1901), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(tbpm_rawfile_condx_number(), 1);

  testing::internal::CaptureStdout();
  ASSERT_EQ(read_number(1902), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Unable to stat " + dir + "/online/instr/data/tbpmII/raw/01/RD-001902.dat\n");
  std::string full(200, ' ');
  tbpm_rawfile_full_filename_f(full);
  EXPECT_EQ(support::trim_right(full), tree + "RD-001902.dat");
  EXPECT_EQ(tbpm_rawfile_condx_number(), 1902);
}

TEST(RawfileReader, FileNamesAndSubdirectories) {
  struct {
    int n;
    const char* subdir;
    const char* name;
  } cases[] = {{3175, "03/", "RD-003175.dat"},
               {999, "00/", "RD-000999.dat"},
               {123456, "123/", "RD-123456.dat"},
               {1234567, "1234/", "RD-1234567.dat"}};
  for (const auto& c : cases) {
    char sub[6];
    tbpmfio_file_subdir(c.n, sub);
    EXPECT_STREQ(sub, c.subdir);
    EXPECT_EQ(fixture_gen::rawfile_subdir(c.n), c.subdir);
    EXPECT_EQ(fixture_gen::rawfile_name(c.n), c.name);
  }
}
