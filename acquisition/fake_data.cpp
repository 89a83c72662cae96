// Simulated data input: one simulation file per simulated BPM into the orbit
// store, true gains included.
#include "acquisition/fake_data.hpp"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>

#include "acquisition/reading_check.hpp"
#include "gain_fit/gain_fit_mod.hpp"
#include "support/file_slots.hpp"
#include "support/filename.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/lunget.hpp"
#include "support/prompts.hpp"
#include "support/settings.hpp"

namespace acquisition {
namespace {

namespace gf = gain_fit;

constexpr const char* sim_subdir = "/inputs_1000random_xy_and_timing_offset";
constexpr int diagnostic_unit = 67;  // every stored line goes to "fort.67"
constexpr int fit_orbits = 1000;     // the fit uses at most this many orbits
constexpr int max_file_number = 9999;  // names are formed for 1 to 4 digits

std::string trimmed(const std::string& s) { return std::string(support::trim_right(s)); }

// Reads the lines of one simulation file into simulated BPM k; returns the
// number of its orbits the fit takes (at most 1000).
int read_sim_file(int iu, const std::string& path, const std::string& file_name, int k) {
  int i = 1;
  int line_no = 0;
  support::last_value_width widths(10);  // the tenth value, g4
  bool line_end = true;
  std::string line;
  while (support::unit_read_line(iu, line, &line_end)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 300) {
      line.resize(300);
      line_end = true;  // the record cuts the line, not the file's end
    }
    if (line.find('x') != std::string::npos) continue;
    // An empty line ends the data; a last line cut inside its values is
    // not read.
    if (line.find_first_not_of(" \t") != std::string::npos &&
        cut_last_line(widths, line_end, line, "simulated file", line_no, line, path))
      break;

    double x = 0, y = 0;
    int b1 = 0, b2 = 0, b3 = 0, b4 = 0;
    double g1 = 0, g2 = 0, g3 = 0, g4 = 0;
    const auto st = support::list_read_line(line, x, y, b1, b2, b3, b4, g1, g2, g3, g4);
    if (st == support::list_status::end_of_file) break;  // the data end here
    if (st == support::list_status::bad_value)
      support::fatal_input_error("line " + std::to_string(line_no) +
                                     ": bad value in simulated data line (x, y, four integer button signals, four "
                                     "true gains): \"" + line + "\"",
                                 path);

    widths.note(line);
    if (i > gf::max_orbits) {
      support::write_list(std::cout, file_name + ": more than 3000 data lines; the lines after line 3000 are not read");
      break;
    }
    // The buttons are integers; the positions and true gains reach the
    // tables and the truth lines.
    for (const double v : {x, y}) check_reading(v, "a position", line_no, line, path);
    for (const double v : {g1, g2, g3, g4}) check_reading(v, "a true gain", line_no, line, path);
    support::unit_write_line(diagnostic_unit, support::ftext(line, 300));
    gf::bpm_struct& d = gf::orbit_data(i).detector(k);
    d.x = x;
    d.y = y;
    d.button(1) = b1;
    d.button(2) = b2;
    d.button(3) = b3;
    d.button(4) = b4;
    d.true_gain(1) = gf::gain(1) = g1;
    d.true_gain(2) = gf::gain(2) = g2;
    d.true_gain(3) = gf::gain(3) = g3;
    d.true_gain(4) = gf::gain(4) = g4;
    gf::orbit_data(i).current = 1.0;
    ++i;
  }
  return std::min(i - 1, fit_orbits);
}

}  // namespace

void get_fake_data() {
  std::string root;
  support::fullfilename(settings::sim_dir(), root);
  const std::string dir = root + sim_subdir;
  support::fassign(gf::in_file_0, fake_data_input_name);
  std::string current = "fake.dat";

  // First file: the number stands between the fifth character and the ".".
  std::string first_name;
  support::strget("First fake file name (e.g. exp_0.txt)", first_name);
  const std::string first = trimmed(first_name);
  const auto dot = first.find('.');
  int j = 0;
  if (dot == std::string::npos || dot <= 4 ||
      support::list_read_line(std::string_view(first).substr(4, dot - 4), j) != support::list_status::ok)
    support::fatal_input_error("Bad first fake file name \"" + first + "\" (expected e.g. exp_0.txt)", "");

  std::string last_name = first_name;
  support::strget("Last fake file name (e.g.  exp_120.txt)", last_name);
  const std::string last = trimmed(last_name);

  // Each simulated BPM keeps its own orbits: the count handed on is that of
  // the longest file, and the driver passes over the orbits a shorter file
  // leaves empty, so that every BPM is fitted on all of its lines.
  int longest = 0;
  int k = 0;
  while (current != last) {
    const long long n = static_cast<long long>(j) + k;
    if (n < 0 || n > max_file_number) {
      support::write_list(std::cout, "Simulated file number", n, "is outside 0 to 9999");
      support::write_list(std::cout, "The series ends before the last file " + last);
      break;
    }
    current = "exp_" + std::to_string(n) + ".txt";
    const std::string path = dir + "/" + current;
    if (!std::filesystem::is_regular_file(path)) {
      support::write_list(std::cout, "No simulated file " + current + " in " + dir);
      support::write_list(std::cout, "The series ends before the last file " + last);
      break;
    }
    if (k >= gf::max_bpm) {
      std::cout << " k =" << support::fmt_i(k + 1, 10) << "  > n_bpms\n";
      support::write_list(std::cout, "Only the first 5000 simulated files are taken");
      break;
    }
    const int iu = support::lunget();
    if (!support::unit_open(iu, path, support::unit_mode::read)) {
      support::write_list(std::cout, "Cannot open simulated file " + path + ": the series ends there");
      break;
    }
    ++k;
    gf::bpm = k;
    gf::dets(k) = k;
    gf::bpm_names(k) = support::ftext("EXP_" + std::to_string(n), 16);
    longest = std::max(longest, read_sim_file(iu, path, current, k));
    gf::norbits = longest;
    support::unit_close(iu);
  }
}

}  // namespace acquisition
