// Writers of the older turn-by-turn text files for fixtures and the sample
// data, and of the archive trees that hold them.
//
// Earlier file version ("RD-nnnnnn.dat", in the second-generation archive):
//     # comment lines
//     Location: 12W
//     Pedestal
//       (a caption line)
//     ped:        12.0 11.5 13.0 12.2        <- four values from column 13
//     # --- Bunch 1 ---
//       b3 b1 b2 b4 x y turn phase_h phase_v   (one line per turn)
//
// First electronics generation ("tbpm..." files):
//     TROV BPM Raw turn-by-turn data ...
//     NUM ACTIVE BPMS: 3
//        17 TROV BPM 12E  f f f i c c c c i i i i b3 b1 b2 b4
//
// Archive layout: <rd root>/NN/RD-nnnnnn.dat with NN = number / 1000
// ("%02d"), <tbpm root>/CC/tbpm... with CC = characters 6-7 of the name.
#pragma once
#include <array>
#include <string>
#include <vector>

namespace fixture_gen {

struct text_turn {
  std::array<double, 4> button{};  // buttons 1..4 in file units
  double x = 0, y = 0;
  int phase_h = 0, phase_v = 0;    // counts of 2 pi / 512
};

struct text_section {
  std::string location;                    // "12W", "12E"
  std::vector<text_turn> turns;
  std::vector<std::string> before_marker;  // lines between the pedestal block and the marker
  std::vector<std::string> after_turns;    // lines behind the data (other bunches, ...)
};

// One data line of the earlier version (six values when `six_values`).
std::string format_text_turn(const text_turn& t, int turn, bool six_values);

// Writes an earlier-version file; `header` lines go first (a "File_Version"
// line there decides the type probe).
void write_text_v2(const std::string& path, const std::vector<text_section>& sections,
                   const std::vector<std::string>& header = {}, bool six_values = false);

struct tbpm1_line {
  int turn = 0;
  std::string name;                // "12E", " 7W"
  std::array<double, 4> button{};  // buttons 1..4
};
std::string format_tbpm1_line(const tbpm1_line& l);
void write_text_tbpm1(const std::string& path, const std::vector<tbpm1_line>& lines);

// n turns of BPM (location) from the BPM model, signals scaled to `scale`
// file units at the centre, true gains `gain`.
std::vector<text_turn> model_text_turns(int n, const std::array<double, 4>& gain, unsigned long long seed,
                                        double scale);

// The fixed archive trees (see text_files.cpp for the files and what each
// one shows), also used as the shipped sample archive.
void write_archive_trees(const std::string& tbpm_root, const std::string& rd_root);

}  // namespace fixture_gen
