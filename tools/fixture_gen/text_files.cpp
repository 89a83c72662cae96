#include "tools/fixture_gen/text_files.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tools/bpm_model/bpm_model.hpp"
#include "tools/fixture_gen/sim_files.hpp"

namespace fixture_gen {

namespace fs = std::filesystem;

namespace {
std::ofstream open_out(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream f(path);
  if (!f) throw std::runtime_error("cannot write " + path);
  return f;
}
}  // namespace

std::string format_text_turn(const text_turn& t, int turn, bool six_values) {
  char buf[256];
  // File order of the buttons: 3, 1, 2, 4.
  int n = std::snprintf(buf, sizeof buf, "%11.3f %11.3f %11.3f %11.3f %9.4f %9.4f", t.button[2], t.button[0],
                        t.button[1], t.button[3], t.x, t.y);
  if (!six_values)
    std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), " %6d %4d %4d", turn, t.phase_h, t.phase_v);
  return buf;
}

void write_text_v2(const std::string& path, const std::vector<text_section>& sections,
                   const std::vector<std::string>& header, bool six_values) {
  std::ofstream f = open_out(path);
  for (const auto& h : header) f << h << '\n';
  for (const auto& s : sections) {
    f << "# BPM section\n";
    f << "Location: " << s.location << '\n';
    f << "Pedestal\n";
    f << "            b3      b1      b2      b4\n";
    f << "ped:        12.0    11.5    13.0    12.2\n";
    for (const auto& l : s.before_marker) f << l << '\n';
    f << "# --- Bunch 1 ---\n";
    for (std::size_t i = 0; i < s.turns.size(); ++i)
      f << format_text_turn(s.turns[i], static_cast<int>(i), six_values) << '\n';
    for (const auto& l : s.after_turns) f << l << '\n';
  }
}

std::string format_tbpm1_line(const tbpm1_line& l) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%6d TROV BPM %3s  0.125 -0.250 1.000 7 T T F T 1 2 3 4 %10.4f %10.4f %10.4f %10.4f",
                l.turn, l.name.c_str(), l.button[2], l.button[0], l.button[1], l.button[3]);
  return buf;
}

void write_text_tbpm1(const std::string& path, const std::vector<tbpm1_line>& lines) {
  std::ofstream f = open_out(path);
  f << "TROV BPM Raw turn-by-turn data, first generation electronics\n";
  f << "NUM ACTIVE BPMS: " << 3 << '\n';
  f << "  turn  name   x y q status flags card values b3 b1 b2 b4\n";
  for (const auto& l : lines) f << format_tbpm1_line(l) << '\n';
}

std::vector<text_turn> model_text_turns(int n, const std::array<double, 4>& gain, unsigned long long seed,
                                        double scale) {
  bpm_model::rng r(seed);
  const double centre = bpm_model::button_response(1, 0.0, 0.0);
  std::vector<text_turn> out;
  for (int i = 0; i < n; ++i) {
    text_turn t;
    t.x = r.uniform(-4.0, 4.0);
    t.y = r.uniform(-3.0, 3.0);
    const auto s = bpm_model::button_signals(t.x, t.y, scale / centre * r.uniform(0.9, 1.1), gain);
    for (std::size_t k = 0; k < 4; ++k) t.button[k] = std::round(s[k] * 1000.0) / 1000.0;
    t.phase_h = (17 * i) % 512;
    t.phase_v = (29 * i + 5) % 512;
    out.push_back(t);
  }
  return out;
}

// The archive trees:
//   rd/02/RD-002101.dat   earlier version, nine-value lines: BPMs 12W, 12E
//                         (= 87), 33W, 40 turns each; turn 5 of 12E has a
//                         signal below 100 and is passed over
//   rd/02/RD-002102.dat   a copy that identifies itself as "File_Version 3"
//                         (the raw data file of that number is read instead)
//   rd/02/RD-002103.dat   a short file of three lines (no version, no data)
//   rd/05/RDe-005123.dat  six-value lines: BPMs 5W and 20E (= 79), 30 turns
//   tbpm/05/tbpm_05_001.dat  first generation: BPMs 12W, 12E, 7W, 40 turns
void write_archive_trees(const std::string& tbpm_root, const std::string& rd_root) {
  // Only these files are written: other set-ups add their own copies to the
  // same trees (under other numbers and names).
  std::vector<text_section> secs;
  const char* locs[] = {"12W", "12E", "33W"};
  for (int s = 0; s < 3; ++s) {
    text_section sec;
    sec.location = locs[s];
    sec.turns = model_text_turns(40, sim_true_gains(200 + s), 2101 + static_cast<unsigned long long>(s), 1500.0);
    sec.before_marker = {"  total current and timing follow", "Timing: 4ns"};
    sec.after_turns = {"# --- Bunch 2 ---"};
    secs.push_back(sec);
  }
  secs[1].turns[5].button[1] = 99.5;
  write_text_v2(rd_root + "/02/RD-002101.dat", secs, {"# TROV turn-by-turn data", "# File_Version 2"});
  write_text_v2(rd_root + "/02/RD-002102.dat", {}, {"# TROV turn-by-turn data", "File_Version: 3"});
  {
    std::ofstream f = open_out(rd_root + "/02/RD-002103.dat");
    f << "# TROV turn-by-turn data\n# truncated\n# end\n";
  }
  std::vector<text_section> e(2);
  e[0].location = "5W";
  e[0].turns = model_text_turns(30, sim_true_gains(205), 5123, 2000.0);
  e[1].location = "20E";
  e[1].turns = model_text_turns(30, sim_true_gains(206), 5124, 2000.0);
  write_text_v2(rd_root + "/05/RDe-005123.dat", e, {"# TROV turn-by-turn data (e)"}, true);

  std::vector<tbpm1_line> lines;
  const char* names[] = {"12W", "12E", " 7W"};
  for (int b = 0; b < 3; ++b) {
    const auto turns = model_text_turns(40, sim_true_gains(210 + b), 5001 + static_cast<unsigned long long>(b), 2.0);
    for (int t = 0; t < 40; ++t) lines.push_back({t, names[b], turns[static_cast<std::size_t>(t)].button});
  }
  write_text_tbpm1(tbpm_root + "/05/tbpm_05_001.dat", lines);
}

}  // namespace fixture_gen
