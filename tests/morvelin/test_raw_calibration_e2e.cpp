// Whole turn-by-turn runs on raw data whose calibration or instrument names
// need care: a bunch sampled by timing block 1, a Location that two
// instruments of a file share, and a pedestal or gain coefficient that makes
// the corrected signals larger than the later steps carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "e2e_util.hpp"
#include "shipped_pair.hpp"
#include "tools/bpm_model/bpm_model.hpp"
#include "tools/fixture_gen/rawfile_writer.hpp"
#include "tools/fixture_gen/sim_files.hpp"

namespace fs = std::filesystem;
using e2e::lines_of;
using e2e::slurp;

namespace {

using e2e::raw_sub;
using run_result = e2e::pair_run;
const std::string& sample_dir = e2e::shipped_raw_dir;

// The text of line `line` (e.g. "Location          : ") of instrument
// `location` in a raw file replaced by `value`.
std::string header_value(std::string text, const std::string& location, const std::string& line,
                         const std::string& value) {
  const std::size_t inst = text.find("Location          : " + location + "\n");
  EXPECT_NE(inst, std::string::npos) << location;
  const std::size_t at = text.find("\n" + line, inst - 1) + 1;
  const std::size_t from = at + line.size();
  text.replace(from, text.find('\n', from) - from, value);
  return text;
}

// 1-based number of the line on which the `n`-th (from 1) occurrence of
// `needle` begins.
long line_of_nth(const std::string& text, const std::string& needle, int n) {
  std::size_t at = std::string::npos;
  for (int k = 0; k < n; ++k) at = text.find(needle, at == std::string::npos ? 0 : at + 1);
  EXPECT_NE(at, std::string::npos) << needle;
  return 1 + static_cast<long>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

// "" when the texts are equal, else their first differing lines.
std::string first_difference(const std::string& a, const std::string& b) {
  const auto la = lines_of(a), lb = lines_of(b);
  for (std::size_t k = 0; k < std::max(la.size(), lb.size()); ++k) {
    const std::string x = k < la.size() ? la[k] : "(none)", y = k < lb.size() ? lb[k] : "(none)";
    if (x != y) return "line " + std::to_string(k + 1) + ":\n" + x + "\n" + y;
  }
  return "";
}

// The mean relative gains of the error table's rows (423 characters), by BPM.
std::map<int, std::array<double, 4>> err_gains(const std::string& table) {
  std::map<int, std::array<double, 4>> g;
  for (const auto& l : lines_of(table)) {
    if (l.size() != 423) continue;
    const auto avg = e2e::numbers(l, 263, 4);
    g[std::stoi(l.substr(3, 4))] = {avg[0], avg[1], avg[2], avg[3]};
  }
  return g;
}

}  // namespace

// One beam recorded in two bunches: bunch 1 sampled by timing block 0,
// bunch 2 by timing block 1, each block with its own pedestals and gain
// coefficients in the headers. Correction 3 gives both bunches the same
// signals, so the fitted gains agree, and they are the model's true gains.
TEST(EndToEndRawCalibration, BunchOfTimingBlockOneIsCorrectedWithItsOwnCalibration) {
  const std::string dir = e2e::fresh_dir();
  const std::string root = dir + "/online";
  const std::vector<std::string> names = {"X5C", "X5D", "X6A", "9W"};
  const int bpm_of[] = {1, 2, 3, 7};
  for (int f = 0; f < 2; ++f) {
    fixture_gen::rawfile_spec spec;
    spec.file_number = 3000 + f;
    spec.bunches = {1, 3};  // bunch numbers 1 and 2 at the bunch prompt
    spec.num_turns = 200;
    for (const auto& n : names) {
      fixture_gen::rawfile_instrument in;
      in.location = n;
      in.pedestals = {{{120.0f, 90.0f, 60.0f, 30.0f}, {200.0f, 150.0f, 100.0f, 250.0f}}};
      in.gain_coeffs = {{{0.95f, 1.05f, 1.0f, 1.1f}, {1.1f, 0.9f, 1.2f, 1.0f}}};
      spec.instruments.push_back(in);
    }
    spec.rows = [&spec, &bpm_of, f](int i, int b, int t) {
      const double tt = t + 1000.0 * f;
      const double x = 3.0 * std::cos(2 * M_PI * 0.27 * tt + i), y = 2.0 * std::sin(2 * M_PI * 0.31 * tt + 2 * i);
      const auto s = bpm_model::button_signals(x, y, 2.0e5, fixture_gen::sim_true_gains(bpm_of[i]));
      const auto& in = spec.instruments[static_cast<std::size_t>(i)];
      fixture_gen::rawfile_row r;
      for (std::size_t k = 0; k < 4; ++k)
        r.button[k] = fixture_gen::rawfile_adc(s[k], in.pedestals[static_cast<std::size_t>(b)][k],
                                               in.gain_coeffs[static_cast<std::size_t>(b)][k]);
      r.phase_word = fixture_gen::rawfile_phase_word(t % 512, (3 * t) % 512);
      r.timing_block = b;
      return r;
    };
    fixture_gen::write_rawfile(root, spec);
  }
  fixture_gen::write_rawfile_number_file(root, 3002);

  std::map<int, std::array<double, 4>> gains[2];
  for (int bunch = 1; bunch <= 2; ++bunch) {
    const std::string wd = dir + "/bunch" + std::to_string(bunch);
    fs::create_directories(wd);
    const auto r = e2e::run(e2e::program(), {}, wd, "T\n0\n3001\n3\n" + std::to_string(bunch) + "\n0\n\nn\n-1\n", root);
    ASSERT_EQ(r.status, 0) << r.output;
    gains[bunch - 1] = err_gains(slurp(e2e::output_dir(wd) / "RD-003001.dat_err"));
    ASSERT_EQ(gains[bunch - 1].size(), 4u) << r.output;
  }
  for (int b : bpm_of) {
    const auto t = fixture_gen::sim_true_gains(b);
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(gains[1][b][k], gains[0][b][k], 1e-3) << "BPM " << b << " button " << k + 1;
      EXPECT_NEAR(gains[1][b][k], t[k] / t[0], 3e-3) << "BPM " << b << " button " << k + 1;
    }
  }
}

// File 3174 with instrument 11's Location 11W renamed 12W, the Location of
// instrument 12 (also as a longer Location kept to the same 9 characters):
// a warning names the line, the name and both instruments, and the file
// gives 12W no data. Every table is that of a run in which 3174 holds
// neither 11W nor 12W (both then keep the turns of 3175): no BPM carries
// another BPM's gains.
TEST(EndToEndRawCalibration, LocationThatTwoInstrumentsShareGivesThatNameNoData) {
  const std::string dir = e2e::fresh_dir();
  const std::string all = "T\n0\n3175\n3\n1\n0\n\nn\n-1\n";
  const run_result ref = e2e::run_on_shipped_pair(
      dir, "neither",
      [](const std::string& f, std::string t) {
        if (f != "RD-003174.dat") return t;
        t = header_value(t, "11W", "Location          : ", "XX11");
        return header_value(t, "12W", "Location          : ", "XX12");
      },
      all);
  ASSERT_EQ(ref.r.status, 0) << ref.r.output;
  ASSERT_EQ(ref.tables.count("BPM_12W.dat_fit"), 1u);
  const struct {
    const char* location;
    const char* note;
  } cases[] = {
      {"12W", ""},
      {"12W      11W", " (a Location is kept to its first 9 characters)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    const auto make = [&c](const std::string& f, const std::string& t) {
      return f == "RD-003174.dat" ? header_value(t, "11W", "Location          : ", c.location) : t;
    };
    const run_result res = e2e::run_on_shipped_pair(dir, c.note[0] == '\0' ? "shared" : "kept", make, all);
    ASSERT_EQ(res.r.status, 0) << res.r.output;
    const std::string text = make("RD-003174.dat", slurp(sample_dir + "/RD-003174.dat"));
    EXPECT_NE(res.r.output.find("Warning: RD file " + res.online + raw_sub + "/RD-003174.dat, line " +
                                std::to_string(line_of_nth(text, "Location          : 12W", 2)) +
                                ": instruments 11 and 12 have the same Location \"12W\"" + c.note +
                                ": this file gives 12W no data\n"),
              std::string::npos)
        << res.r.output;
    EXPECT_EQ(res.tables.size(), ref.tables.size());
    for (const auto& [name, table] : ref.tables) {
      ASSERT_EQ(res.tables.count(name), 1u) << name;
      EXPECT_EQ(first_difference(res.tables.at(name), table), "") << name;
    }
  }
}

// A raw pair whose header gives one card of 12W (BPM 12) the gain
// coefficient 1.0e-13 (in both files), or a pedestal of 1e16 (in 3174, the
// file whose turns 12W keeps): its corrected signals lie beyond what the
// later steps carry. The warning names the instrument and the value, BPM 12
// has no data and is left out, every other BPM's tables are those of the
// clean pair, every file of file_list.dat is written, and the run ends 0.
TEST(EndToEndRawCalibration, CalibrationBeyondTheReadingBoundLeavesItsBpmOut) {
  const std::string dir = e2e::fresh_dir();
  const std::string all = "T\n0\n3175\n3\n1\n0\n\nn\n-1\n";
  const run_result ref = e2e::run_on_shipped_pair(dir, "clean", [](const std::string&, const std::string& t) { return t; }, all);
  ASSERT_EQ(ref.r.status, 0) << ref.r.output;
  const struct {
    const char* name;
    const char* line;
    std::string value;  // the line's eight values
    bool both_files;
    const char* warning;  // for file 3174
  } cases[] = {
      {"gain", "Gain_Coeffs       : ",
       "1.000000  1.0e-13  1.000000  1.000000    1.000000  1.000000  1.000000  1.000000", true,
       "instrument 12 (12W), button 1: pedestal 0, gain coefficient 1e-13"},
      {"pedestal", "Pedestals         : ",
       "0.000000  1.0e16  0.000000  0.000000    0.000000  0.000000  0.000000  0.000000", false,
       "instrument 12 (12W), button 1: pedestal 1e+16, gain coefficient 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const run_result res = e2e::run_on_shipped_pair(
        dir, c.name,
        [&c](const std::string& f, const std::string& t) {
          return c.both_files || f == "RD-003174.dat" ? header_value(t, "12W", c.line, c.value) : t;
        },
        all);
    ASSERT_EQ(res.r.status, 0) << res.r.output;
    const std::string& out = res.r.output;
    EXPECT_NE(out.find("Warning: RD file " + res.online + raw_sub + "/RD-003174.dat: " + c.warning +
                       ": corrected signal beyond 1e+14 in magnitude; 200 turns are not measured\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" no data for bpm           12\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\noutput written to directory "), std::string::npos);
    EXPECT_EQ(out.find("gaussj"), std::string::npos);

    // The tables: those of the clean pair less BPM 12's.
    EXPECT_EQ(res.tables.count("BPM_12W.dat"), 0u);
    EXPECT_EQ(res.tables.count("BPM_12W.dat_fit"), 0u);
    EXPECT_EQ(res.tables.size() + 2, ref.tables.size());
    for (const auto& [name, table] : ref.tables) {
      if (name.rfind("BPM_12W.", 0) == 0) continue;
      SCOPED_TRACE(name);
      ASSERT_EQ(res.tables.count(name), 1u);
      const std::string& got = res.tables.at(name);
      if (name == "BPM_13W.dat") {
        // The BPM after 12W: its header shows the model constant left by
        // the fit before it (11W's, not 12W's); the rest is its own.
        auto a = lines_of(got), b = lines_of(table);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t k = 0; k < a.size(); ++k) {
          if (a[k].rfind("   const = ", 0) != 0) {
            EXPECT_EQ(a[k], b[k]) << "line " << k + 1;
          }
        }
      } else if (name == "orbit.dat" || name == "file_list.dat" || name.find("_out") != std::string::npos ||
                 name.find("_err") != std::string::npos) {
        // One row per BPM: BPM 12's row is gone, the others are unchanged.
        const auto a = lines_of(table), b = lines_of(got);
        ASSERT_EQ(a.size(), b.size() + 1);
        std::size_t k = 0;
        while (k < b.size() && a[k] == b[k]) ++k;
        EXPECT_TRUE(std::equal(b.begin() + static_cast<long>(k), b.end(), a.begin() + static_cast<long>(k) + 1))
            << "row " << k + 1;
        const std::string row = a[k];
        EXPECT_TRUE(row.find("12W") != std::string::npos || row.substr(0, 10) == "        12" ||
                    row.substr(3, 4) == "  12")
            << row;
      } else {
        EXPECT_EQ(first_difference(got, table), "");
      }
    }
    // Every file that file_list.dat names is written.
    for (std::string l : lines_of(res.tables.at("file_list.dat"))) {
      while (!l.empty() && l.back() == ' ') l.pop_back();
      const std::string base = fs::path(l).filename().string();
      EXPECT_EQ(res.tables.count(base), 1u) << l;
    }
  }
}
