// Accessors of the loaded raw file: bunch pattern and timing-setup rules,
// instrument lookup, sentinels, texts and views, and the state before any load.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fixed_text.hpp"
#include "tbpmfio/api/tbpm_file_input.hpp"
#include "tbpmfio/api/tbpm_rawfile.hpp"
#include "tbpmfio/code/tbpmfio_state.hpp"
#include "tests/tbpmfio/rawfile_test_util.hpp"
#include "tools/fixture_gen/rawfile_writer.hpp"

using namespace tbpmfio;
using namespace rawfile_test;

namespace {

// Loads a small file with the given timing setup, species and bunches.
void load(const std::string& timing, const std::string& species, std::vector<int> bunches,
          const std::string& timestamp = "Mon Dec 14 05:58:43 2026") {
  const std::string dir = fresh_dir();
  auto s = small_spec(1200);
  s.timing_setup = timing;
  s.species = species;
  s.bunches = std::move(bunches);
  s.timestamp = timestamp;
  s.rows = [](int i, int b, int t) {
    fixture_gen::rawfile_row r;
    for (int k = 1; k <= 4; ++k) r.button[static_cast<std::size_t>(k - 1)] = value(i, b, t, k);
    r.phase_word = fixture_gen::rawfile_phase_word(300, 145, 18);
    return r;
  };
  const std::string path = fixture_gen::write_rawfile(dir + "/online", s);
  testing::internal::CaptureStdout();
  const int r = tbpm_read_rawfile_from_fullfilename(path.c_str());
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(r, 0) << out;
}

}  // namespace

TEST(RawfileAccessors, RfBucketAndSpeciesByTimingSetup) {
  struct {
    const char* timing;
    int bunch;
    int bucket;
  } buckets[] = {{"4ns_P_VAR_G", 1, 2},   {"4ns_P_VAR_G", 640, 1280}, {"4ns_P_VAR_G", 641, -999},
                 {"4ns_P_VAR_G", 0, -999}, {"14ns_FIX_G", 1, 1},       {"14ns_FIX_G", 2, 8},
                 {"14ns_FIX_G", 183, 1275}, {"14ns_FIX_G", 184, -999}, {"X4ns", 1, -999}};
  for (const auto& c : buckets) {
    load(c.timing, "POSITRONS", {1});
    EXPECT_EQ(tbpm_rawfile_rf_bucket(c.bunch), c.bucket) << c.timing << " bunch " << c.bunch;
  }
  struct {
    const char* timing;
    int slot;
    int species;
  } by_bunch[] = {{"14ns_VAR_G", 0, 0},  {"14ns_VAR_G", 1, 1},   {"4ns_E_FIX_G", 0, 1}, {"4ns_E_FIX_G", 640, 1},
                  {"4ns_E_FIX_G", 641, -999}, {"4ns_E_FIX_G", -1, -999}, {"4ns_P_FIX_G", 7, 0}, {"4ns_x", 7, -1}};
  for (const auto& c : by_bunch) {
    load(c.timing, "POSITRONS", {1});
    EXPECT_EQ(tbpm_rawfile_species_by_bunch(c.slot), c.species) << c.timing << " slot " << c.slot;
  }
  // Species of the recorded bunches 1, 2 and 17 under 14 ns timing: slots 0, 1, 16.
  load("14ns_FIX_G", "DUAL", {17, 2, 1});
  EXPECT_EQ(tbpm_rawfile_species(), sDUAL);
  const auto sp = tbpm_rawfile_species_ptr_f();
  ASSERT_EQ(sp.size(), 3);
  EXPECT_EQ(sp(1), 0);
  EXPECT_EQ(sp(2), 1);
  EXPECT_EQ(sp(3), 0);
  const auto en = tbpm_rawfile_bunches_enabled_ptr_f();
  EXPECT_EQ(en(3), 17);
  EXPECT_EQ(tbpm_rawfile_bunch_pattern(0), 3);
  EXPECT_EQ(tbpm_rawfile_bunch_pattern(1), 1);
  EXPECT_EQ(tbpm_rawfile_bunch_pattern(40), -999);
  load("4ns_P_VAR_G", "positrons", {32});
  EXPECT_EQ(tbpm_rawfile_species(), sUNKNOWN_SPECIES);
  EXPECT_EQ(tbpm_rawfile_bunch_pattern(1), 0x8000);
  EXPECT_EQ(tbpm_rawfile_bunches_enabled_ptr_f()(1), 32);
}

TEST(RawfileAccessors, LookupSentinelsAndPhaseFields) {
  // Calibration of 12W's timing block 0: pedestals 1.5, 2.5, 3.5, 4.5 and
  // gain coefficients 1, 2, 4, 8 for buttons 1 to 4 (card 0 = button 3,
  // card 3 = button 4); a file of bunches 1 and 3, or of all 640 bunches.
  const struct {
    bool all_bunches;
    const char* loc;
    int bunch, card;
    bool gain;
    float want;
  } lookups[] = {
      {false, "12W", 1, 0, false, 3.5f},    {false, "12W", 2, 3, true, 8.0f},
      {false, "12w", 1, 0, false, 1.0f},    // no such instrument: case counts
      {false, "12W", 0, 0, true, -999.0f},  {false, "12W", 3, 0, true, -999.0f},  // beyond the file's 2 bunches
      {false, "12W", 1, 4, true, -999.0f},  {true, "12W", 640, 0, false, 3.5f},
      {true, "12W", 640, 3, true, 8.0f},    {true, "9E", 640, 1, false, 1.5f},
      {true, "12W", 641, 0, false, -999.0f}, {true, "12W", 641, 3, true, -999.0f},
  };
  for (const auto& c : lookups) {
    std::vector<int> bunches{1, 3};
    if (c.all_bunches) {
      bunches.clear();
      for (int b = 1; b <= 640; ++b) bunches.push_back(b);
    }
    load("4ns_P_VAR_G", "POSITRONS", bunches);
    EXPECT_EQ(c.gain ? tbpm_rawfile_gain_factor_f(c.loc, c.bunch, c.card) : tbpm_rawfile_pedestal_f(c.loc, c.bunch, c.card),
              c.want)
        << c.loc << " bunch " << c.bunch << " card " << c.card << (c.gain ? " gain" : " pedestal");
  }

  load("4ns_P_VAR_G", "POSITRONS", {1, 3});
  // Stripped in place, then compared exactly.
  char spaced[] = " 12W ";
  const std::int32_t one = 1, card0 = 0, card4 = 4, plane2 = 2, plane3 = 3;
  EXPECT_EQ(tbpm_rawfile_pedestal(spaced, &one, &card0), 3.5f);  // card 0 = button 3
  EXPECT_STREQ(spaced, "12W");
  char w[] = "W";
  EXPECT_EQ(tbpm_rawfile_pedestal(w, &one, &card0), -999.0f);

  char loc[] = "9E";
  const std::int32_t* sentinel = tbpm_rawfile_raw_ptr(loc, &card4);
  ASSERT_NE(sentinel, nullptr);
  EXPECT_EQ(sentinel[0], -999);
  EXPECT_EQ(tbpm_rawfile_tbt_ptr(loc, &card4)[0], -999.0f);
  const auto sv = tbpm_rawfile_raw_ptr_f("9E", 4);
  EXPECT_EQ(sv.size(), 1);
  EXPECT_EQ(sv(1), -999);
  char nobody[] = "47W_XBSM";
  EXPECT_EQ(tbpm_rawfile_raw_ptr(nobody, &card0), nullptr);
  EXPECT_EQ(tbpm_rawfile_pos_ptr(loc, &plane3), nullptr);
  EXPECT_EQ(tbpm_rawfile_phase_ptr(loc, &plane3), nullptr);
  EXPECT_FALSE(tbpm_rawfile_pos_ptr_f("9E", 3).associated());

  // Phase word with x 300, y 145 and other bits 18.
  EXPECT_EQ(tbpm_rawfile_phase_ptr_f("9E", 0)(1), 300);
  EXPECT_EQ(tbpm_rawfile_phase_ptr_f("9E", 1)(3), 145);
  EXPECT_EQ(tbpm_rawfile_phase_ptr(loc, &plane2)[5], 18);
  EXPECT_EQ(tbpm_rawfile_whole_phase_ptr_f("9E")(2), fixture_gen::rawfile_phase_word(300, 145, 18));
  EXPECT_EQ(tbpm_rawfile_whole_phase_ptr_f("9E").size(), 3);
}

// A Location that two instruments of one file share, also one longer than
// its field that is kept to the same name: a warning names the line of the
// later one, the name and both instruments; the lookups find neither (the
// file gives that name no data) and the other instrument is read as before.
// A name held by three instruments: one warning for each later holder, with
// the first; none between the later two.
TEST(RawfileAccessors, LocationThatTwoInstrumentsShareNamesNeither) {
  const struct {
    std::vector<std::string> added;  // Locations of the instruments behind "12W" and "9E"
    const char* note;
  } cases[] = {
      {{"12W"}, ""},
      {{"12W      X"}, " (a Location is kept to its first 9 characters)"},
      {{"12W", "12W"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.added.back() + " x" + std::to_string(c.added.size()));
    const std::string dir = fresh_dir();
    auto s = small_spec(1300);
    for (const std::string& loc : c.added) {
      s.instruments.push_back(s.instruments[0]);
      s.instruments.back().location = loc;
      s.instruments.back().pedestals[0] = {7.0f, 7.0f, 7.0f, 7.0f};
    }
    const std::string text = fixture_gen::rawfile_text(s);
    const std::string path = write_text(dir + "/RD-001300.dat", text);
    std::string want;
    std::size_t at = text.find("Location", text.find("Location") + 1);  // the second instrument's
    for (std::size_t k = 0; k < c.added.size(); ++k) {
      at = text.find("Location", at + 1);
      const long line = 1 + static_cast<long>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
      want += "Warning: RD file " + path + ", line " + std::to_string(line) + ": instruments 1 and " +
              std::to_string(k + 3) + " have the same Location \"12W\"" + c.note + ": this file gives 12W no data\n";
    }
    testing::internal::CaptureStdout();
    ASSERT_EQ(tbpm_read_rawfile_from_fullfilename(path.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), want);
    // No instrument is 12W: not found.
    EXPECT_EQ(tbpm_rawfile_pedestal_f("12W", 1, 0), 1.0f);
    EXPECT_EQ(tbpm_rawfile_gain_factor_f("12W", 2, 3), 1.0f);
    EXPECT_FALSE(tbpm_rawfile_raw_ptr_f("12W", 0).associated());
    EXPECT_FALSE(tbpm_rawfile_phase_ptr_f("12W", 0).associated());
    // 9E keeps its calibration and rows.
    EXPECT_EQ(tbpm_rawfile_pedestal_f("9E", 1, 0), 3.5f);
    const auto raw = tbpm_rawfile_raw_ptr_f("9E", 1);
    ASSERT_EQ(raw.size(), 6);
    EXPECT_EQ(raw(4), value(1, 1, 0, 1));
  }
}

TEST(RawfileAccessors, NamesAndTextsIntoFixedLengthTexts) {
  load("4ns_P_VAR_G", "POSITRONS", {1}, "Mon Dec 14 05:58:43 2026 UTC");
  std::string ts(24, '#');
  EXPECT_EQ(tbpm_rawfile_timestamp_f(ts), 0);
  EXPECT_EQ(ts, "Mon Dec 14 05:58:43 2026");  // cut to the caller's length
  std::string longer(30, '#');
  tbpm_rawfile_timestamp_f(longer);
  EXPECT_EQ(longer, "Mon Dec 14 05:58:43 2026 UTC  ");  // padded with blanks
  std::string name(16, '#');
  for (const char* want : {"12W", "9E"}) {
    EXPECT_EQ(tbpm_rawfile_inst_names_f(name), 0);
    EXPECT_EQ(name, support::ftext(want, 16));
  }
  EXPECT_EQ(tbpm_rawfile_inst_names_f(name), 1);
  EXPECT_EQ(name, std::string(16, ' '));
  EXPECT_EQ(tbpm_rawfile_inst_names_f(name), 0);  // starts again
  EXPECT_EQ(name, support::ftext("12W", 16));
}

TEST(RawfileAccessors, NothingLoadedGivesSentinelsAndNoArrays) {
  tbpmfio_release_file();
  EXPECT_EQ(tbpm_rawfile_num_instruments(), -999);
  EXPECT_EQ(tbpm_rawfile_num_turns(), -999);
  EXPECT_EQ(tbpm_rawfile_dara_current(), -999.0f);
  EXPECT_EQ(tbpm_rawfile_rf_bucket(1), -999);
  EXPECT_EQ(tbpm_rawfile_species(), sUNKNOWN_SPECIES);
  EXPECT_EQ(tbpm_rawfile_pedestal_f("12W", 1, 0), -999.0f);
  EXPECT_FALSE(tbpm_rawfile_raw_ptr_f("12W", 0).associated());
  EXPECT_EQ(tbpm_rawfile_bunches_enabled_ptr_f()(1), -999);
  std::string name(4, '#');
  EXPECT_EQ(tbpm_rawfile_inst_names_f(name), 1);
  EXPECT_EQ(name, "    ");
  std::string ts(4, '#');
  EXPECT_EQ(tbpm_rawfile_timestamp_f(ts), 1);
}

TEST(RawfileAccessorsDeathTest, ViewIndexOutsideItsArrayStops) {
  load("4ns_P_VAR_G", "POSITRONS", {1});
  const auto raw = tbpm_rawfile_raw_ptr_f("12W", 1);
  ASSERT_EQ(raw.size(), 3);
  EXPECT_DEATH((void)raw(4), "array index 4 outside its range 1 to 3");
}
