// Stored-orbit input: command file, BPM choice, stored orbit files into the
// orbit store.
#include "acquisition/stored_orbit.hpp"

#include <iostream>
#include <string>

#include "acquisition/reading_check.hpp"
#include "support/file_slots.hpp"
#include "support/filename.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/lunget.hpp"
#include "support/namelist.hpp"
#include "support/prompts.hpp"
#include "support/settings.hpp"
#include "support/strings.hpp"

namespace acquisition {
namespace {

namespace gf = gain_fit;

std::string root_override;

void drop_cr(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

std::string at_line(int line_no) { return "line " + std::to_string(line_no) + ": "; }

// An orbit number that can name a stored orbit file (0: no orbit).
bool is_orbit_number(int n) { return n >= 1 && n <= max_stored_orbit_number; }

std::string orbit_range_text() {
  return "orbit numbers run from 1 to " + std::to_string(max_stored_orbit_number) + " (0: no orbit)";
}

// Asks for the command file until one opens; returns its name, open on `unit`.
std::string ask_command_file(int& unit) {
  for (;;) {
    std::cout << " Input command file ? " << '\n'
              << " This can be a sorvik input file, e.g. \"sorvik_1.input\" " << '\n'
              << "   or, ORM data, e.g. \"steering_2009-DEC-18.cal\" " << '\n'
              << " Input command file : " << std::flush;
    std::string answer;
    if (!support::read_answer_line(std::cin, answer))
      support::fatal_input_error("End of file at the question \" Input command file : \"", "");
    drop_cr(answer);
    int word_len = 0;
    support::string_trim(answer, answer, word_len);
    std::string name(support::trim_right(answer));
    if (name.empty()) name = default_command_file;
    unit = support::lunget();
    if (support::unit_open(unit, name, support::unit_mode::read)) return name;
    std::cout << '\n' << " ERROR: CANNOT OPEN FILE: " << '\n' << '\n' << name << '\n';
  }
}

// Reads the parameter-group block &sorvik_params of the command file.
void read_sorvik_params(int unit, const std::string& name, fit_bpm_list& fit_bpm_idx, orbit_list& orbit) {
  // Accepted for the command files in use; the stored-orbit input needs none of them.
  bool read_current_from_butns_file = false;
  int sigma_cutoff = 0, chisq_cutoff = 0;
  support::namelist_group g("sorvik_params");
  g.add("fit_bpm_idx", fit_bpm_idx)
      .add("read_current_from_butns_file", read_current_from_butns_file)
      .add("sigma_cutoff", sigma_cutoff)
      .add("chisq_cutoff", chisq_cutoff)
      .add("orbit", orbit);

  auto rewind = [&] {
    support::unit_close(unit);
    if (!support::unit_open(unit, name, support::unit_mode::read))
      support::fatal_input_error("cannot open the command file again", name);
  };
  rewind();
  bool ok = true;
  support::namelist_read_unit(unit, g, name, &ok);
  if (ok) return;
  support::write_list(std::cout, " ERROR READING " + name);
  rewind();
  support::namelist_read_unit(unit, g, name);  // reports the error and ends the run
}

// The BPM numbers and orbit numbers of the command file must name places
// of the store and files.
void check_command_file(const std::string& name, const fit_bpm_list& fit_bpm_idx, const orbit_list& orbit) {
  for (int i = 0; i <= max_fit_bpm_index; ++i) {
    const int b = fit_bpm_idx(i);
    if (b != -1 && (b < 0 || b > gf::max_bpm))
      support::fatal_input_error("fit_bpm_idx(" + std::to_string(i) + ") = " + std::to_string(b) +
                                     " is not a BPM number (0 to " + std::to_string(gf::max_bpm) + ", -1: none)",
                                 name);
  }
  for (int k = 1; k <= max_orbit_list; ++k) {
    const int n = orbit(k);
    if (n != 0 && !is_orbit_number(n))
      support::fatal_input_error("orbit(" + std::to_string(k) + ") = " + std::to_string(n) +
                                     " cannot name a stored orbit file: " + orbit_range_text(),
                                 name);
  }
}

// " Detectors with data " and the groups "index-BPM," ten to a line.
void show_detectors(const fit_bpm_list& fit_bpm_idx, int count) {
  support::write_list(std::cout, " Detectors with data ");
  std::string line;
  for (int i = 0; i < count; ++i) {
    line += support::fmt_i(i, 2) + "-" + support::fmt_i(fit_bpm_idx(i), 4) + ",";
    if ((i + 1) % 10 == 0 || i + 1 == count) {
      std::cout << line << '\n';
      line.clear();
    }
  }
}

// " Index ? " until the answer is an index of fit_bpm_idx (0 to 100);
// returns the index. An entry -1 (no BPM named there) is taken too: it
// leaves the choice of BPM to the question that follows.
int ask_index(const fit_bpm_list& fit_bpm_idx) {
  for (;;) {
    std::cout << " Index ? " << std::flush;
    int idx = 0;
    const auto st = support::list_read(std::cin, idx);
    if (st == support::list_status::end_of_file)
      support::fatal_input_error("End of file at the question \" Index ? \"", "");
    if (st != support::list_status::ok)
      support::fatal_input_error("An integer index was expected at the question \" Index ? \"", "");
    if (idx >= 0 && idx <= max_fit_bpm_index) {
      support::write_list(std::cout, " index=", idx, " fit_bpm_idx(bpm_index)=", fit_bpm_idx(idx));
      return idx;
    }
    std::cout << " ERROR: index " << idx << " is outside 0 to " << max_fit_bpm_index << ": choose another index"
              << '\n';
  }
}

// The nine numbers behind a current tag ("E T1" or "P T1") at `pos`.
double first_current(const std::string& line, std::size_t pos, const char* beam, const std::string& path,
                     int line_no) {
  double v[9] = {};
  const std::string_view rest = pos + 7 < line.size() ? std::string_view(line).substr(pos + 7) : std::string_view();
  const auto st = support::list_read_line(rest, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
  if (st != support::list_status::ok)
    support::fatal_input_error(at_line(line_no) + "the " + beam + " current line does not hold nine numbers behind \"" +
                                   line.substr(pos, 4) + "\": \"" + line + "\"",
                               path);
  return v[0];
}

}  // namespace

void set_stored_orbit_root(std::string_view root) { root_override = root; }

std::string stored_orbit_root() {
  if (!root_override.empty()) return root_override;
  std::string root;
  support::fullfilename(settings::orbit_dir(), root);
  return std::string(support::trim_right(root));
}

std::string stored_orbit_file_name(int orbit, std::string_view root) {
  std::string dir = root.empty() ? stored_orbit_root() : std::string(root);
  if (!dir.empty() && dir.back() != '/') dir += '/';
  const std::string six = support::fmt_i(orbit, 6);
  return dir + six.substr(1, 2) + "/butns." + six;
}

void read_the_list(int unit, std::string_view file, orbit_list& orbit) {
  const std::string name(file);
  int n = 0;
  int line_no = 1;  // the first line is read already
  support::last_value_width widths(10);  // the tenth value, error
  bool line_end = true;
  std::string line;
  while (support::unit_read_line(unit, line, &line_end)) {
    ++line_no;
    drop_cr(line);
    if (line.empty() || (line[0] != 'H' && line[0] != 'V') || line.find("Error") != std::string::npos) continue;
    if (cut_last_line(widths, line_end, line, "command file", line_no, line, name)) break;
    std::string steer(4, ' ');
    int cu1 = 0, cu2 = 0, dcu = 0, orbit1 = 0, orbit2 = 0;
    double fit_cal = 0, corstr_cal = 0, ratio = 0, error = 0;
    const auto st = support::list_read_line(line, steer, cu1, cu2, dcu, orbit1, orbit2, fit_cal, corstr_cal, ratio, error);
    if (st != support::list_status::ok)
      support::fatal_input_error(at_line(line_no) +
                                     "a steering line holds steer, cu1, cu2, dcu, orbit1, orbit2 (integers), "
                                     "fit_cal, corstr_cal, ratio, error: \"" + line + "\"",
                                 name);
    widths.note(line);
    for (const int o : {orbit1, orbit2})
      if (o != 0 && !is_orbit_number(o))
        support::fatal_input_error(at_line(line_no) + "orbit number " + std::to_string(o) +
                                       " cannot name a stored orbit file: " + orbit_range_text(),
                                   name);
    if (n + 2 > max_orbit_list)
      support::fatal_input_error(at_line(line_no) + "more than " + std::to_string(max_orbit_list / 2) +
                                     " steering lines: the orbit list holds " + std::to_string(max_orbit_list) +
                                     " orbits",
                                 name);
    orbit(++n) = orbit1;
    orbit(++n) = orbit2;
  }
}

void read_orbit(int orbit, gf::orbit_ref detect, double& current) {
  const std::string path = stored_orbit_file_name(orbit);
  if (!is_orbit_number(orbit))
    support::fatal_input_error("orbit number " + std::to_string(orbit) + " cannot name a stored orbit file: " +
                                   orbit_range_text(),
                               path);
  const int unit = support::lunget();
  if (!support::unit_open(unit, path, support::unit_mode::read))
    support::fatal_input_error("cannot open the stored orbit file of orbit " + std::to_string(orbit), path);

  double electron = 0, positron = 0;
  bool have_electron = false, have_positron = false, complete = false;
  support::last_value_width widths(6);  // the sixth value, the status
  int line_no = 0;
  bool line_end = true;
  std::string line;
  while (!complete && support::unit_read_line(unit, line, &line_end)) {
    ++line_no;
    drop_cr(line);
    if (const auto pos = line.find("E T1"); pos != std::string::npos) {
      electron = first_current(line, pos, "electron", path, line_no);
      have_electron = true;
    }
    if (const auto pos = line.find("P T1"); pos != std::string::npos) {
      positron = first_current(line, pos, "positron", path, line_no);
      have_positron = true;
    }
    if (!line.empty() && line[0] == 'c') continue;
    if (cut_last_line(widths, line_end, line, "stored orbit file", line_no, line, path)) {
      --line_no;  // the file is read as if it ended before that line
      break;
    }

    int d = 0, status = 0;
    double b1 = 0, b2 = 0, b3 = 0, b4 = 0;
    if (support::list_read_line(line, d, b1, b2, b3, b4, status) != support::list_status::ok)
      support::fatal_input_error(at_line(line_no) +
                                     "a detector line holds six numbers (detector, four button signals, status): \"" +
                                     line + "\"",
                                 path);
    widths.note(line);
    // A signal that is not a finite number ("inf", "NaN"), or too large for
    // the per-BPM processing to carry, would make the BPM's fit and every
    // average over it meaningless.
    for (const double v : {b1, b2, b3, b4}) check_reading(v, "a button signal", line_no, line, path);
    if (d < 0 || d > gf::max_bpm)
      support::fatal_input_error(at_line(line_no) + "detector number " + std::to_string(d) + " is outside 0 to " +
                                     std::to_string(gf::max_bpm),
                                 path);
    gf::bpm_struct& det = detect.detector(d);
    det.button(1) = b1;
    det.button(2) = b2;
    det.button(3) = b3;
    det.button(4) = b4;
    complete = d == last_stored_detector;
  }
  support::unit_close(unit);
  if (!complete)
    support::fatal_input_error("the file ends at line " + std::to_string(line_no) + ", before the line of detector " +
                                   std::to_string(last_stored_detector),
                               path);
  // Each file carries its own currents: one without them would otherwise
  // take those of the file read before it.
  if (!have_electron)
    support::fatal_input_error("no electron current line (\"E T1\") before the line of detector " +
                                   std::to_string(last_stored_detector),
                               path);
  if (!have_positron)
    support::fatal_input_error("no positron current line (\"P T1\") before the line of detector " +
                                   std::to_string(last_stored_detector),
                               path);
  current = electron + positron;
}

void get_orbit_data() {
  int unit = 0;
  const std::string name = ask_command_file(unit);
  // A name longer than the field is kept whole rather than cut to another name.
  gf::in_file = name.size() < 100 ? support::ftext(name, 100) : name;

  fit_bpm_list fit_bpm_idx;
  fit_bpm_idx.fill(-1);
  orbit_list orbit;
  orbit.fill(0);

  std::string first;
  if (!support::unit_read_line(unit, first)) support::fatal_input_error("the command file is empty", name);
  if (first.find("&sorvik_params") != std::string::npos) {
    read_sorvik_params(unit, name, fit_bpm_idx, orbit);
  } else {
    read_the_list(unit, name, orbit);
    for (int i = 0; i <= max_fit_bpm_index; ++i) fit_bpm_idx(i) = i;
  }
  support::unit_close(unit);
  check_command_file(name, fit_bpm_idx, orbit);

  int count = 0;
  for (int i = 0; i <= max_fit_bpm_index; ++i)
    if (fit_bpm_idx(i) != -1) ++count;
  show_detectors(fit_bpm_idx, count);

  gf::bpm = fit_bpm_idx(ask_index(fit_bpm_idx));

  // The orbits read fill orbits 1..norbits of the store in list order; an
  // entry 0 names no orbit and leaves no gap.
  gf::norbits = 0;
  for (int k = 1; k <= max_orbit_list; ++k) {
    if (orbit(k) == 0) continue;
    ++gf::norbits;
    gf::orbit_ref o = gf::orbit_data(gf::norbits);
    read_orbit(orbit(k), o, o.current);
  }
}

}  // namespace acquisition
