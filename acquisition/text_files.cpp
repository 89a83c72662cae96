// Readers of the older turn-by-turn text files (earlier "RD-" file version
// and first-generation "tbpm" files) into the orbit store.
#include "acquisition/text_files.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "acquisition/reading_check.hpp"
#include "gain_fit/gain_fit_mod.hpp"
#include "support/file_slots.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/lunget.hpp"
#include "support/strings.hpp"

namespace acquisition {
namespace {

namespace gf = gain_fit;

// Bunch-marker flag of the earlier-version reader: true while the data
// lines of a section are still awaited behind its marker. Kept for the run.
bool next_bpm = true;

// Phase counts are in steps of 2 pi / 512.
constexpr double two_pi = 6.283185307179586;
constexpr double phase_step = 0.001953125;

bool contains(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

constexpr const char* file_kind = "turn-by-turn file";  // in the warnings

// One record of at most `width` characters, without a trailing CR;
// `line_no` counts the records read. `line_end` (when given) is false for
// a last line without line end that the record holds whole: a longer line
// is cut by the record, not by the file's end.
bool next_line(int iu, std::string& line, std::size_t width, int& line_no, bool* line_end = nullptr) {
  bool ended = true;
  if (!support::unit_read_line(iu, line, &ended)) return false;
  ++line_no;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > width) {
    line.resize(width);
    ended = true;
  }
  if (line_end) *line_end = ended;
  return true;
}

// The file's name as opened (the archive copy or the one outside it).
std::string current_in_file() { return std::string(support::trim_right(std::string_view(gf::in_file).substr(0, gf::in_file.find('\0')))); }

// Clears the earlier readings of BPM b in every orbit, so that turns this file
// does not give (rejected or missing) never show an earlier file's data.
void clear_bpm(int b) {
  gf::bpm_struct* block = gf::orbit_data.bpm_block_for_write(b);
  for (int i = 0; i < gf::max_orbits; ++i) {
    gf::bpm_struct& d = block[i];
    d.button.fill(0.0);
    d.x = d.y = 0.0;
    d.phase_h = d.phase_v = 0.0;
  }
}

// Enters BPM b as the next entry of `dets`; false (with a message) when the
// list is full.
bool add_det(int& j, int b) {
  if (j >= gf::max_bpm) {
    support::write_list(std::cout, "More than 5000 BPM sections: BPM", b, "not stored");
    return false;
  }
  ++j;
  gf::dets(j) = b;
  return true;
}

// The caller appends orbits 1..norbits of every BPM to the orbits of the
// earlier requests: a BPM that this file does not hold must show no readings
// there, or the earlier request's orbits would be counted a second time.
void clear_bpms_not_in_file(const std::vector<bool>& in_file) {
  for (int b = 0; b <= gf::max_bpm; ++b) {
    if (in_file[static_cast<std::size_t>(b)] || !gf::orbit_data.bpm_block(b)) continue;
    gf::bpm_struct* block = gf::orbit_data.bpm_block_for_write(b);
    for (int i = 0; i < gf::norbits; ++i) {
      gf::bpm_struct& d = block[i];
      d.button.fill(0.0);
      d.x = d.y = 0.0;
      d.phase_h = d.phase_v = 0.0;
    }
  }
}

void report_nothing_stored(const std::string& name) {
  if (gf::norbits == 0) support::write_list(std::cout, "No turns stored from file " + name);
}

}  // namespace

void reset_text_files_state() { next_bpm = true; }

void read_turn_by_turn() {
  for (int b = 0; b <= 100; ++b) gf::orbit_data(1).detector(b).button.fill(0.0);
  gf::norbits = 0;

  std::string name = current_in_file();
  std::cout << name << '\n';
  const int iu = support::lunget();
  if (!support::unit_open(iu, name, support::unit_mode::read)) {
    const auto at = name.find("/archive");
    if (at != std::string::npos) {
      name.erase(at, 8);
      std::cout << name << '\n';
    }
    if (at == std::string::npos || !support::unit_open(iu, name, support::unit_mode::read)) {
      support::write_list(std::cout, "Cannot open turn-by-turn file: " + name);
      report_nothing_stored(name);
      return;
    }
  }

  const bool six_values = contains(current_in_file(), "RDe");
  support::last_value_width widths(six_values ? 6 : 9);
  std::vector<bool> in_this_file(gf::max_bpm + 1, false);
  int j = 0;        // BPM sections met
  int i = 0;        // turn count within the section
  bool in_section = false;  // a valid location line has been read in this file
  bool capped = false;
  int line_no = 0;
  bool line_end = true;
  std::string line;
  while (next_line(iu, line, 140, line_no, &line_end)) {
    if (contains(line, "Location") || contains(line, "LOCATION")) {
      const auto colon = line.find(':');
      const std::string rest = colon == std::string::npos || colon + 2 > line.size() ? "" : line.substr(colon + 2);
      std::string word(rest.size(), ' ');
      int len = 0;
      support::string_trim(rest, word, len);
      if (len == 0) support::fatal_input_error("Location line without a BPM name: \"" + line + "\"", name);
      word.resize(static_cast<std::size_t>(len));
      int n = 0;
      // A whole number and one side letter; a name without its letter would
      // otherwise give the BPM of its leading digits.
      const bool letter = std::isalpha(static_cast<unsigned char>(word.back())) != 0;
      if (len < 2 || !letter || !support::is_integer(std::string_view(word).substr(0, word.size() - 1), &n))
        support::fatal_input_error("Bad BPM location name \"" + word + "\"", name);
      const bool east = word.back() == 'E';
      // An "E" name gives BPM 99 - n, which must be a number a BPM number can hold.
      if (east && n < 99 - std::numeric_limits<int>::max())
        support::fatal_input_error("Bad BPM location name \"" + word + "\" in line " + std::to_string(line_no) +
                                       ": the number is too large for a BPM number",
                                   name);
      const int b = east ? 99 - n : n;
      next_bpm = true;
      i = 0;
      capped = false;
      in_section = false;
      if (b < 0 || b > gf::max_bpm) {
        support::write_list(std::cout, "Location " + word + " gives BPM number", b,
                            "outside 0 to 5000: its turns are not stored");
        continue;
      }
      if (!add_det(j, b)) continue;
      gf::bpm = b;
      clear_bpm(b);
      in_this_file[static_cast<std::size_t>(b)] = true;
      in_section = true;
      continue;
    }
    if (contains(line, "Pedestal")) {
      std::string skip;
      for (int k = 0; k < 2; ++k)
        if (!next_line(iu, skip, 140, line_no))
          support::fatal_input_error("End of file within the pedestal block", name);
      continue;
    }
    const bool marker = contains(line, "--- Bunch 1 ---");
    if (contains(line, "#") && !marker) continue;
    if (line.substr(0, 10).find_first_not_of(' ') == std::string::npos) continue;
    if (marker) {
      next_bpm = false;
      continue;
    }
    if (next_bpm || !in_section) continue;
    if (cut_last_line(widths, line_end, line, file_kind, line_no, line, name)) break;

    // A data line: it counts as a turn even when it is then passed over.
    ++i;
    if (i > gf::max_orbits) {
      if (!capped)
        support::write_list(std::cout, "BPM", gf::bpm, "has more than 3000 turns: turns after 3000 not stored");
      capped = true;
      continue;
    }
    double b3 = 0, b1 = 0, b2 = 0, b4 = 0, x = 0, y = 0;
    int turn = 0, ph = 0, pv = 0;
    const support::list_status st = six_values ? support::list_read_line(line, b3, b1, b2, b4, x, y)
                                               : support::list_read_line(line, b3, b1, b2, b4, x, y, turn, ph, pv);
    if (st != support::list_status::ok) continue;
    widths.note(line);
    for (const double v : {b3, b1, b2, b4}) check_reading(v, "a button signal", line_no, line, name);
    check_reading(x, "a position", line_no, line, name);
    check_reading(y, "a position", line_no, line, name);
    if (std::abs(b1) < 100.0 || std::abs(b2) < 100.0 || std::abs(b3) < 100.0 || std::abs(b4) < 100.0) continue;

    gf::bpm_struct& d = gf::orbit_data(i).detector(gf::bpm);
    d.button(1) = std::abs(b1 * 1000);
    d.button(2) = std::abs(b2 * 1000);
    d.button(3) = std::abs(b3 * 1000);
    d.button(4) = std::abs(b4 * 1000);
    d.x = x;
    d.y = y;
    d.phase_h = six_values ? 0.0 : ph * two_pi * phase_step;
    d.phase_v = six_values ? 0.0 : pv * two_pi * phase_step;
    gf::orbit_data(i).current = 1.0;
    gf::norbits = std::max(gf::norbits, i);
    if (i == 1 && gf::bpm == 50)
      support::write_list(std::cout, i, gf::bpm, d.button(1), d.button(2), d.button(3), d.button(4));
  }
  support::unit_close(iu);
  clear_bpms_not_in_file(in_this_file);
  report_nothing_stored(name);
}

void read_turn_by_turn_tbpm1() {
  gf::norbits = 0;
  const std::string name = current_in_file();
  const int iu = support::lunget();
  if (!support::unit_open(iu, name, support::unit_mode::read))
    support::fatal_input_error("Cannot open turn-by-turn file", name);

  int last_bpm = -1;
  int j = 0;
  std::vector<bool> seen(gf::max_bpm + 1, false);
  bool capped = false;
  support::last_value_width widths(16);  // the values behind the side letter
  int line_no = 0;
  bool line_end = true;
  std::string line;
  while (next_line(iu, line, 230, line_no, &line_end)) {
    if (contains(line, "TROV BPM Raw") || contains(line, "NUM ACTIVE")) continue;
    const auto tag = line.find("TROV BPM");
    if (tag == std::string::npos) continue;

    const std::string after = line.substr(tag + 8);
    const std::string head = after.substr(0, 8);
    const auto side = head.find_first_of("WE");
    const std::string_view values =
        side == std::string::npos ? std::string_view() : std::string_view(after).substr(side + 1);
    if (cut_last_line(widths, line_end, values, file_kind, line_no, line, name)) break;

    std::string text(line.size(), ' ');
    int len = 0;
    support::string_trim(line, text, len);
    int t = 0;
    if (!support::is_integer(std::string_view(text).substr(0, static_cast<std::size_t>(len)), &t))
      support::fatal_input_error("Bad turn number in line \"" + line + "\"", name);
    // The orbit number is the turn number + 1.
    if (t == std::numeric_limits<int>::max())
      support::fatal_input_error("Bad turn number in line " + std::to_string(line_no) + ": turn " + std::to_string(t) +
                                     " is too large for an orbit number: \"" + line + "\"",
                                 name);

    if (side == std::string::npos || side < 1)
      support::fatal_input_error("No BPM side letter W or E in line \"" + line + "\"", name);
    const std::size_t from = side >= 2 ? side - 2 : 0;
    int n = 0;
    if (!support::is_integer(std::string_view(head).substr(from, side - from), &n))
      support::fatal_input_error("Bad BPM number in line \"" + line + "\"", name);
    const int b = head[side] == 'E' ? 99 - n : n;

    double f1, f2, f3, b3, b1, b2, b4;
    int i1, i2, i3, i4, i5;
    std::string c1(1, ' '), c2(1, ' '), c3(1, ' '), c4(1, ' ');
    if (support::list_read_line(values, f1, f2, f3, i1, c1, c2, c3, c4, i2, i3, i4, i5, b3, b1, b2, b4) !=
        support::list_status::ok)
      support::fatal_input_error("Bad data line \"" + line + "\"", name);
    widths.note(values);

    if (b < 0 || b > gf::max_bpm) {
      support::write_list(std::cout, "BPM number", b, "outside 0 to 5000: line not stored");
      continue;
    }
    gf::bpm = b;
    if (b != last_bpm) {
      add_det(j, b);
      last_bpm = b;
    }
    const int i = t + 1;
    if (i < 1 || i > gf::max_orbits) {
      if (!capped) support::write_list(std::cout, "Turn", t, "lies outside turns 0 to 2999: not stored");
      capped = true;
      continue;
    }
    for (const double v : {b3, b1, b2, b4}) check_reading(v, "a button signal", line_no, line, name);
    if (!seen[static_cast<std::size_t>(b)]) {
      clear_bpm(b);
      seen[static_cast<std::size_t>(b)] = true;
    }
    gf::bpm_struct& d = gf::orbit_data(i).detector(b);
    d.button(1) = b1 * 10000;
    d.button(2) = b2 * 10000;
    d.button(3) = b3 * 10000;
    d.button(4) = b4 * 10000;
    gf::orbit_data(i).current = 1.0;
    gf::norbits = std::max(gf::norbits, i);
  }
  support::unit_close(iu);
  clear_bpms_not_in_file(seen);
  report_nothing_stored(name);
}

}  // namespace acquisition
