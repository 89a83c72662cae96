// Whole turn-by-turn runs (correction 3) on damaged copies of the shipped
// sample raw files RD-003175.dat and RD-003174.dat: every variant is read
// ("Success reading file" for both files), its damage named in a warning,
// and the tables are written.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

#include "e2e_util.hpp"
#include "shipped_pair.hpp"

namespace fs = std::filesystem;
using e2e::slurp;

namespace {

using e2e::raw_sub;
using run_result = e2e::pair_run;
const std::string& sample_dir = e2e::shipped_raw_dir;

// No positions, file 3175, correction 3, bunch 1, no pedestal bunch, every
// turn, no further file, BPM 1 (X5C, the first instrument of the files).
const std::string answers = "T\n0\n3175\n3\n1\n0\n\nn\n1\n";

// A run in dir/name on a raw tree holding files 3175 and 3174 made by
// `make` from the shipped sample files (only from file `only` when given,
// the other file as shipped).
run_result run_on(const std::string& dir, const std::string& name, const std::function<std::string(const std::string&)>& make,
                  const std::string& input = answers, const std::string& only = "") {
  return e2e::run_on_shipped_pair(
      dir, name,
      [&](const std::string& f, const std::string& text) { return only.empty() || only == f ? make(text) : text; },
      input);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto p = text.find(from);
  EXPECT_NE(p, std::string::npos) << from;
  if (p != std::string::npos) text.replace(p, from.size(), to);
  return text;
}

// The card values of the first data row of the first instrument replaced
// by `cards` (its timing block and phase word kept).
std::string first_row(const std::string& text, const std::string& cards) {
  const std::size_t a = text.find("--BEGIN DATA--\n") + 15;
  return text.substr(0, a + 15) + cards + text.substr(text.find('\n', a));
}

// The last `rows` data rows of the first instrument dropped.
std::string drop_last_rows(const std::string& text, int rows) {
  const std::size_t loc2 = text.find("Location", text.find("--BEGIN DATA--"));
  std::size_t cut = loc2;
  for (int k = 0; k <= rows; ++k) cut = text.rfind('\n', cut - 1);
  return text.substr(0, cut + 1) + text.substr(loc2);
}

// 1-based number of the line where the first occurrence of `needle` ends.
long line_of(const std::string& text, const std::string& needle) {
  const auto p = text.find(needle);
  EXPECT_NE(p, std::string::npos) << needle;
  long n = 1 + static_cast<long>(std::count(needle.begin(), needle.end(), '\n'));
  for (std::size_t i = 0; i < p && i < text.size(); ++i) n += text[i] == '\n';
  return n;
}

// The driver's line of the turns accepted for a BPM.
std::string orbits_line(int orbits, int bpm) {
  const std::string n = std::to_string(orbits), b = std::to_string(bpm);
  return std::string(10 - n.size(), ' ') + n + "  orbits for BPM" + std::string(12 - b.size(), ' ') + b + "\n";
}

long count_lines(const std::string& text) { return static_cast<long>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

TEST(EndToEndDamagedRawFile, EveryVariantIsReadAndItsTablesWritten) {
  const std::string dir = e2e::fresh_dir();
  const run_result pristine = run_on(dir, "pristine", [](const std::string& t) { return t; });
  ASSERT_EQ(pristine.r.status, 0) << pristine.r.output;
  const int turns = 200;  // Number_of_Turns of the sample files
  ASSERT_NE(slurp(sample_dir + "/RD-003174.dat").find("Number_of_Turns   : 200\n"), std::string::npos);

  struct variant {
    const char* name;
    std::function<std::string(const std::string&)> make;
    std::string warning;  // the damage named, "" for none
    std::string needle;   // the line it names; "" for the file's last line
    int orbits;           // accepted turns of BPM 1; 0: the tables are those of the sample files
  };
  const variant variants[] = {
      // Values the format allows or the reader defines: the sample's tables.
      {"card without gain coefficient",
       [](auto t) { return replaced(t, "Gain_Coeffs       : 1.000000", "Gain_Coeffs       : 0.000000"); }, "", "", 0},
      {"no line end on the last line", [](auto t) { return t.substr(0, t.size() - 1); }, "", "", 0},
      {"CR LF line ends",
       [](auto t) {
         std::string s;
         for (char c : t) s += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return s;
       },
       "", "", 0},
      // Damage the read goes past; BPM 1 keeps every turn.
      {"timing block 2", [](auto t) { return replaced(t, "--BEGIN DATA--\n0 ", "--BEGIN DATA--\n2 "); },
       "timing block 2 is neither 0 nor 1", "--BEGIN DATA--\n2", 0},
      {"malformed header value",
       [](auto t) { return replaced(t, "Detector_Coeffs   : 10.000000  10.000000", "Detector_Coeffs   : 10.000000  1O.0"); },
       "malformed value in the \"Detector_Coeffs\" line (expected 2 numbers)", "Detector_Coeffs   : 10.000000  1O", 0},
      {"missing Species line", [](auto t) { return replaced(t, "Species           : POSITRONS\n", ""); },
       "no \"Species\" line", "Num_Instruments", 0},
      {"missing Gain_Coeffs line: no gains, taken as 1.0",
       [](auto t) { return replaced(t, t.substr(t.find("Gain_Coeffs"), t.find("Pedestals") - t.find("Gain_Coeffs")), ""); },
       "no \"Gain_Coeffs\" line", "Pedestals", 0},
      {"a row behind the last block",
       [](auto t) { return t + "0       0000000     1000     1000     1000     1000\n"; },
       "lines behind the data block of the last instrument are not read", "", 0},
      // Damage that costs BPM 1 turns: exactly the rows it spoils.
      {"corrected values summing to 0", [](auto t) { return first_row(t, "        5       -5        3       -3"); },
       "", "", turns - 1},
      {"malformed data row", [](auto t) { return first_row(t, "     12x4    10854     5210     3839"); },
       "malformed data row (expected timing block, phase word and 4 card values)", "12x4", turns - 1},
      {"data block 20 rows short", [](auto t) { return drop_last_rows(t, 20); },
       "data block ends after 180 of 200 data rows of instrument 1 (X5C)", "Location          : X5D", turns - 20},
  };
  for (const variant& v : variants) {
    SCOPED_TRACE(v.name);
    const run_result res = run_on(dir, v.name, v.make);
    ASSERT_EQ(res.r.status, 0) << res.r.output;
    const std::string& out = res.r.output;
    EXPECT_NE(out.find(" Success reading file    3175 total_current="), std::string::npos) << out;
    EXPECT_NE(out.find(" Success reading file    3174 total_current="), std::string::npos) << out;
    EXPECT_NE(out.find("\noutput written to directory "), std::string::npos);
    for (const char* f : {"RD-003175.dat", "RD-003174.dat"}) {
      const std::string text = v.make(slurp(sample_dir + "/" + f));
      const std::string head = "Warning: RD file " + res.online + raw_sub + "/" + f;
      if (v.warning.empty()) {
        EXPECT_EQ(out.find(head), std::string::npos) << out;
        continue;
      }
      const long line = v.needle.empty() ? count_lines(text) : line_of(text, v.needle);
      EXPECT_NE(out.find(head + ", line " + std::to_string(line) + ": " + v.warning + "\n"), std::string::npos) << out;
    }
    if (v.orbits == 0) {
      EXPECT_EQ(res.tables, pristine.tables);
    } else {
      EXPECT_NE(out.find(orbits_line(v.orbits, 1)), std::string::npos) << out;
      EXPECT_EQ(res.tables.count("BPM_X5C.dat_fit"), 1u);
      EXPECT_EQ(res.tables.count("RD-003175.dat_err"), 1u);
    }
  }

  // An instrument count outside 1 to 120 leaves nothing to read: the run ends.
  const run_result bad = run_on(dir, "121 instruments", [](auto t) {
    return replaced(t, "Num_Instruments   : 113\n", "Num_Instruments   : 121\n");
  });
  EXPECT_NE(bad.r.status, 0);
  EXPECT_NE(bad.r.output.find("Error: Empty RD file, no instruments, " + bad.online + raw_sub + "/RD-003175.dat\n"),
            std::string::npos)
      << bad.r.output;
  EXPECT_EQ(bad.r.output.find("Success reading file"), std::string::npos);
}

namespace {

// The shipped files with pedestals of 150 and gain coefficients 0.9 to 1.1
// (different per card and instrument) in every instrument header.
std::string calibrated(std::string t) {
  int inst = 0;
  for (std::size_t at = 0; (at = t.find("\nGain_Coeffs       : ", at)) != std::string::npos; ++inst) {
    char line[200];
    const auto g = [&](int c) { return 0.9 + 0.2 * ((inst * 7 + c * 3) % 11) / 10.0; };
    std::snprintf(line, sizeof line, "Gain_Coeffs       : %f  %f  %f  %f    %f  %f  %f  %f", g(0), g(1), g(2), g(3), g(4),
                  g(5), g(6), g(7));
    const std::size_t e = t.find('\n', at + 1);
    t.replace(at + 1, e - at - 1, line);
    const std::size_t p = t.find("\nPedestals         : ", at);
    const std::size_t pe = t.find('\n', p + 1);
    t.replace(p + 1, pe - p - 1, "Pedestals         : 150.0  150.0  150.0  150.0    150.0  150.0  150.0  150.0");
    at = p + 1;
  }
  EXPECT_EQ(inst, 113);
  return t;
}

// The data lines of a BPM's raw-data table (one per orbit), and the lines
// before them.
std::vector<std::string> data_lines(const std::string& table) {
  std::vector<std::string> v;
  for (const std::string& l : e2e::lines_of(table))
    if (l.size() > 2 && (l[2] == '0' || l[1] == '-') && l.find("E") != std::string::npos && l.find('=') == std::string::npos)
      v.push_back(l);
  return v;
}

// "" when the texts are equal, else their first differing line of each.
std::string first_difference(const std::string& a, const std::string& b) {
  const auto la = e2e::lines_of(a), lb = e2e::lines_of(b);
  for (std::size_t k = 0; k < std::max(la.size(), lb.size()); ++k) {
    const std::string x = k < la.size() ? la[k] : "(none)", y = k < lb.size() ? lb[k] : "(none)";
    if (x != y) return "line " + std::to_string(k + 1) + ":\n" + x + "\n" + y;
  }
  return "";
}

// Every data row of each block followed by text: a comment, a marker.
std::string text_after_rows(const std::string& t) {
  std::string s;
  std::istringstream in(t);
  bool data = false;
  int k = 0;
  for (std::string l; std::getline(in, l);) {
    if (data && l.find(':') == std::string::npos && !l.empty())
      l += (++k % 3 == 0) ? "  # checked" : (k % 3 == 1 ? "   ok" : " <- marker 17");
    data = data ? l.find(':') == std::string::npos : l == "--BEGIN DATA--";
    s += l + "\n";
  }
  return s;
}

// Data row `row` (1-based) of instrument `inst` (1-based) replaced by `line`.
std::string row_replaced(std::string t, int inst, int row, const std::string& line) {
  std::size_t at = 0;
  for (int i = 0; i < inst; ++i) at = t.find("--BEGIN DATA--\n", at) + 15;
  for (int r = 1; r < row; ++r) at = t.find('\n', at) + 1;
  return t.replace(at, t.find('\n', at) - at, line);
}

// The last `rows` data rows of instrument `inst` (1-based) dropped.
std::string rows_dropped(const std::string& t, int inst, int rows) {
  std::size_t at = 0;
  for (int i = 0; i < inst; ++i) at = t.find("--BEGIN DATA--\n", at) + 15;
  const std::size_t next = t.find("Location", at);
  std::size_t cut = next;
  for (int k = 0; k <= rows; ++k) cut = t.rfind('\n', cut - 1);
  return t.substr(0, cut + 1) + t.substr(next);
}

}  // namespace

// Correction 3, every BPM, on the shipped pair with pedestals and gains set
// in its headers. Rows that were not read lose their turns and nothing else:
// text after the values of every row, with CR LF line ends, leaves every
// table as it was; with a header of 250 turns over the 200 rows of each
// block, a malformed row of X6A (BPM 3) and a block of 9W (BPM 7) 20 rows
// short, X6A and 9W lose exactly those turns and no other BPM changes.
TEST(EndToEndDamagedRawFile, RowsNotReadLoseTheirTurnsAndNothingElse) {
  const std::string dir = e2e::fresh_dir();
  const std::string all = "T\n0\n3175\n3\n1\n0\n\nn\n-1\n";
  const run_result ref = run_on(dir, "calibrated", calibrated, all);
  ASSERT_EQ(ref.r.status, 0) << ref.r.output;
  ASSERT_EQ(ref.tables.count("BPM_X6A.dat"), 1u);

  const run_result same = run_on(
      dir, "text after the values, CR LF",
      [](auto t) {
        std::string s;
        for (char c : text_after_rows(calibrated(t))) s += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return s;
      },
      all);
  ASSERT_EQ(same.r.status, 0) << same.r.output;
  EXPECT_NE(same.r.output.find(" Success reading file    3174 total_current="), std::string::npos);
  EXPECT_NE(same.r.output.find("/RD-003174.dat, line 54: text after the values of a data row is not read (nor that of "
                               "22599 more rows)\n"),
            std::string::npos)
      << same.r.output;
  ASSERT_EQ(same.tables.size(), ref.tables.size());
  for (const auto& [name, table] : ref.tables) EXPECT_EQ(first_difference(same.tables.at(name), table), "") << name;

  const run_result res = run_on(
      dir, "damaged",
      [](auto t) {
        t = row_replaced(calibrated(t), 3, 10, "0       0250000     6r07     5140     5569     7541");
        t = replaced(t, "Number_of_Turns   : 200\n", "Number_of_Turns   : 250\n");
        return rows_dropped(t, 7, 20);
      },
      all);
  ASSERT_EQ(res.r.status, 0) << res.r.output;
  EXPECT_NE(res.r.output.find(orbits_line(199, 3)), std::string::npos) << res.r.output;
  EXPECT_NE(res.r.output.find(orbits_line(180, 7)), std::string::npos) << res.r.output;
  ASSERT_EQ(res.tables.size(), ref.tables.size());
  for (const auto& [name, table] : ref.tables) {
    SCOPED_TRACE(name);
    const std::string& got = res.tables.at(name);
    if (name == "BPM_X6A.dat" || name == "BPM_9W.dat") {
      // The same raw-data lines less those of the turns not read: turn 10
      // of X6A, turns 181 to 200 of 9W.
      std::vector<std::string> want = data_lines(table);
      ASSERT_EQ(want.size(), 200u);
      if (name == "BPM_X6A.dat")
        want.erase(want.begin() + 9);
      else
        want.resize(180);
      EXPECT_TRUE(data_lines(got) == want);
    } else if (name == "BPM_X6A.dat_fit" || name == "BPM_9W.dat_fit") {
      EXPECT_NE(got, table);  // fitted on fewer turns
    } else if (name.find("_out") != std::string::npos || name.find("_err") != std::string::npos ||
               name == "orbit.dat") {
      // One row per BPM: only those of BPMs 3 and 7 differ.
      const auto a = e2e::lines_of(table), b = e2e::lines_of(got);
      ASSERT_EQ(a.size(), b.size());
      int differ = 0;
      for (std::size_t k = 0; k < a.size(); ++k) differ += a[k] != b[k];
      EXPECT_EQ(differ, 2);
    } else if (name == "BPM_9AW.dat") {
      // The BPM after 9W: its header shows the model constant left by the
      // fit before it (9W's); its raw-data lines are its own.
      EXPECT_EQ(first_difference(got, table).rfind("line 6:\n   const = ", 0), 0u);
      EXPECT_TRUE(data_lines(got) == data_lines(table));
    } else {
      EXPECT_EQ(first_difference(got, table), "");
    }
  }
}

// The shipped file 3174 cut to a fifth of its size, inside a row: read as
// far as it goes, with a warning; the run fits its BPMs.
TEST(EndToEndDamagedRawFile, FileCutToAFifthIsReadAsFarAsItGoes) {
  const std::string dir = e2e::fresh_dir();
  const std::string all = "T\n0\n3175\n3\n1\n0\n\nn\n-1\n";
  const auto cut = [](const std::string& t) {
    std::size_t n = t.size() / 5;
    while (t[n - 1] == '\n' || t[n] == '\n' || t[n - 1] == ' ') ++n;  // inside a number of a row
    return t.substr(0, n);
  };
  const std::string shipped = slurp(sample_dir + "/RD-003174.dat");
  const std::string text = cut(shipped);
  ASSERT_EQ(text.find(':', text.rfind("--BEGIN DATA--")), std::string::npos);  // the cut is in a data block
  const run_result res = run_on(dir, "fifth", cut, all, "RD-003174.dat");
  ASSERT_EQ(res.r.status, 0) << res.r.output;
  const std::string& out = res.r.output;
  EXPECT_NE(out.find(" Success reading file    3174 total_current="), std::string::npos) << out;
  EXPECT_NE(out.find("Warning: RD file " + res.online + raw_sub + "/RD-003174.dat, line " +
                     std::to_string(count_lines(text) + 1) + ": "),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Error: "), std::string::npos) << out;
  // The cut lies in the data block of the last instrument the text begins.
  const auto blocks = [](const std::string& t) {
    int n = 0;
    for (std::size_t at = t.find("--BEGIN DATA--"); at != std::string::npos; at = t.find("--BEGIN DATA--", at + 1)) ++n;
    return n;
  };
  EXPECT_NE(out.find("Warning: RD file " + res.online + raw_sub + "/RD-003174.dat: file ends after " +
                     std::to_string(blocks(text)) + " of " + std::to_string(blocks(shipped)) +
                     " instruments; the others have no data\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(orbits_line(200, 1)), std::string::npos) << out;
  EXPECT_EQ(res.tables.count("BPM_X5C.dat_fit"), 1u);
  EXPECT_EQ(res.tables.count("RD-003175.dat_out"), 1u);
}

namespace {

// The mean relative gains of every BPM in the error table (one row of 423
// characters per fitted BPM), by BPM number.
std::map<int, std::vector<double>> gains_by_bpm(const std::string& err_table) {
  std::map<int, std::vector<double>> g;
  for (const std::string& l : e2e::lines_of(err_table))
    if (l.size() == 423) g[std::stoi(l.substr(3, 4))] = e2e::numbers(l, 263, 4);
  return g;
}

}  // namespace

// Data row `row` (1-based) of the instrument at `location`: its offset.
std::size_t row_at(const std::string& t, const std::string& location, int row) {
  std::size_t at = t.find("--BEGIN DATA--\n", t.find("Location          : " + location + "\n")) + 15;
  for (int r = 1; r < row; ++r) at = t.find('\n', at) + 1;
  return at;
}

// Correction 3, every BPM: the pair with file 3174 cut 2 bytes before its
// end (inside the last number of its last row, without line end), and the
// pair whose headers announce 5000 turns for blocks of 200 rows, fit every
// BPM with the gains of the shipped pair: the cut row is not measured, and
// the turns announced beyond the rows are no rows. So do rows damaged in a
// way that would change a BPM's gains if they were read: a row of 12W that
// names the timing block whose gain coefficients differ (1 2 1 1) from
// those of its bunch's, and a row of X1A whose phase word a TAB splits in
// two (seven numbers, the cards one column over); each is named and not
// measured. A last row written with single blanks and no line end is read.
TEST(EndToEndDamagedRawFile, CutLastNumberAndTurnsBeyondTheFileKeepEveryBpmsGains) {
  const std::string dir = e2e::fresh_dir();
  const std::string all = "T\n0\n3175\n3\n1\n0\n\nn\n-1\n";
  const run_result clean = run_on(dir, "clean", [](const std::string& t) { return t; }, all);
  ASSERT_EQ(clean.r.status, 0) << clean.r.output;
  const auto want = gains_by_bpm(clean.tables.at("RD-003175.dat_err"));
  ASSERT_EQ(want.size(), 113u);

  const std::string shipped = slurp(sample_dir + "/RD-003174.dat");
  ASSERT_EQ(shipped.substr(shipped.size() - 10), "     9420\n");
  const auto every = [](std::string t, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = t.find(from, at)) != std::string::npos; at += to.size()) t.replace(at, from.size(), to);
    return t;
  };
  const auto line_at = [](const std::string& t, std::size_t at) { return 1 + std::count(t.begin(), t.begin() + at, '\n'); };
  // 12W with gain coefficients 1 2 1 1 for timing block 1, and row `row`
  // of its block naming timing block 1.
  const auto block_one_row = [](int row) {
    return [row](const std::string& t) {
      const std::size_t loc = t.find("Location          : 12W\n");
      const std::size_t g = t.find("Gain_Coeffs       : ", loc);
      std::string s = t;
      s.replace(g, t.find('\n', g) - g,
                "Gain_Coeffs       : 1.000000  1.000000  1.000000  1.000000    1.000000  2.000000  1.000000  1.000000");
      const std::size_t at = row_at(s, "12W", row);
      EXPECT_EQ(s.substr(at, 2), "0 ");
      s[at] = '1';
      return s;
    };
  };
  const auto block_one_warning = [&](int row) {
    return "/RD-003174.dat, line " + std::to_string(line_at(shipped, row_at(shipped, "12W", row))) +
           ": data row of timing block 1 in bunch 1 of instrument 12 (12W), whose rows name timing block 0, is not "
           "read\n";
  };
  const std::string last_row = shipped.substr(shipped.rfind('\n', shipped.size() - 2) + 1);
  ASSERT_EQ(last_row, "0       6395800     5633     5977     7395     9420\n");
  const struct {
    const char* name;
    std::function<std::string(const std::string&)> make;
    std::string only;     // the file changed, "" for both
    std::string warning;  // a line of the output; "" for no warning
    double tolerance = 1e-3;
  } cases[] = {
      {"3174 cut 2 bytes before its end", [](const std::string& t) { return t.substr(0, t.size() - 2); },
       "RD-003174.dat",
       "/RD-003174.dat, line " + std::to_string(count_lines(shipped)) +
           ": file ends inside data row 200 of 200 of instrument 113 (47W_XBSM)\n"},
      {"5000 turns announced",
       [&](const std::string& t) { return every(t, "Number_of_Turns   : 200\n", "Number_of_Turns   : 5000\n"); }, "",
       "/RD-003174.dat, line " + std::to_string(line_of(shipped, "Location          : X5D")) +
           ": data block ends after 200 of 5000 data rows of instrument 1 (X5C)\n"},
      {"12W's last row names timing block 1", block_one_row(200), "RD-003174.dat", block_one_warning(200), 2e-3},
      {"12W's first row names timing block 1", block_one_row(1), "RD-003174.dat", block_one_warning(1), 2e-3},
      {"X1A's row 5 with a TAB inside its phase word",
       [](const std::string& t) {
         std::string s = t;
         const std::size_t at = row_at(s, "X1A", 5);
         EXPECT_EQ(s.substr(at, 16), "0       0203400 ");
         return s.replace(at + 8, 7, "020\t400");
       },
       "RD-003174.dat",
       "/RD-003174.dat, line " + std::to_string(line_at(shipped, row_at(shipped, "X1A", 5))) +
           ": malformed data row (expected timing block, phase word and 4 card values)\n",
       2e-3},
      {"3174's last row in single blanks, no line end",
       [&](const std::string& t) { return t.substr(0, t.size() - last_row.size()) + "0 6395800 5633 5977 7395 9420"; },
       "RD-003174.dat", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const run_result res = run_on(dir, c.name, c.make, all, c.only);
    ASSERT_EQ(res.r.status, 0) << res.r.output;
    if (c.warning.empty())
      EXPECT_EQ(res.r.output.find("Warning: RD file"), std::string::npos) << res.r.output;
    else
      EXPECT_NE(res.r.output.find(c.warning), std::string::npos) << res.r.output;
    EXPECT_NE(res.r.output.find("\noutput written to directory "), std::string::npos);
    const auto got = gains_by_bpm(res.tables.at("RD-003175.dat_err"));
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [bpm, g] : want)
      for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(got.at(bpm)[k], g[k], c.tolerance) << "BPM " << bpm << " button " << k + 1;
  }
}
