// Writer of stored closed-orbit files ("butns.NNNNNN") and of the command
// files that list them (a "&sorvik_params" block or a steering calibration
// list), for fixtures and the sample data, from the four-button BPM model.
//
// Stored orbit file of orbit n under a root R:
//     R/<c2 c3>/butns.<n right-aligned in six columns>
// (c2 c3: the 2nd and 3rd characters of that six-column text), holding
//     c E T1 =  <electron current> and eight further numbers
//     c P T1 =  <positron current> and eight further numbers
//     c <comment lines>
//     <d> <b1> <b2> <b3> <b4> <status>     one line per detector
#pragma once
#include <array>
#include <string>
#include <vector>

namespace fixture_gen {

struct stored_orbit_detector {
  int d = 0;
  std::array<double, 4> button{};  // buttons 1..4
  int status = 0;
};

struct stored_orbit_file {
  int orbit = 0;
  double e_current = 0, p_current = 0;  // mA
  bool electron_line = true, positron_line = true;  // write the current lines
  std::vector<std::string> comments;              // "c" lines behind the current lines
  std::vector<stored_orbit_detector> detectors;   // in file order
  std::vector<std::string> trailing;              // raw lines behind the detector lines
};

// Path of orbit n's file under root.
std::string stored_orbit_path(const std::string& root, int orbit);

// "c E T1 = " (beam 'E') or "c P T1 = " ('P'), then the current and eight
// further numbers.
std::string format_current_line(char beam, double current);
std::string format_detector_line(const stored_orbit_detector& d);

// Writes the file (creating its subdirectory); returns its path.
std::string write_stored_orbit_file(const std::string& root, const stored_orbit_file& f);

// True gains of detector d in the stored orbits (the same as simulated BPM d).
std::array<double, 4> orbit_true_gains(int d);

// A model orbit: detectors 1..last_detector, each at a position drawn
// uniformly within +-half_range mm, signals = intensity x (e + p current) /
// 10 mA x orbit_true_gains(d) x model response (so of some 10^4 for the
// default intensity), written with three decimals.
stored_orbit_file model_stored_orbit(int orbit, unsigned long long seed, int last_detector = 100,
                                     double half_range = 5.0, double intensity = 2.0e5);

// Command file, layout A: "&sorvik_params", the given fit_bpm_idx entries
// (none: the member is left out) and orbit entries, `extra` item lines, "/".
void write_sorvik_params(const std::string& path, const std::vector<int>& fit_bpm_idx, const std::vector<int>& orbits,
                         const std::vector<std::string>& extra = {});

// Command file, layout B: a header line, then for each pair of orbits one
// steering data line; `raw_lines` are written behind the header.
struct steering_line {
  std::string steer;  // e.g. "H12W"
  int orbit1 = 0, orbit2 = 0;
};
std::string format_steering_line(const steering_line& s);
void write_steering_list(const std::string& path, const std::vector<steering_line>& lines,
                         const std::vector<std::string>& raw_lines = {});

// The orbits of the sample and of the fixture tree: first_orbit, first_orbit+1, ...
std::vector<int> model_orbit_numbers(int first_orbit, int count);

// Writes `count` model orbits from first_orbit under orbit_root and a
// "&sorvik_params" command file listing them with fit_bpm_idx.
void write_orbit_set(const std::string& orbit_root, const std::string& command_file, int first_orbit, int count,
                     const std::vector<int>& fit_bpm_idx);

// The fixed test tree under ROOT (build/fixtures/orbits): 30 model orbits
// 123401..123430 and the command files ROOT/sorvik_1.input (fit_bpm_idx
// 12, 34, 47) and ROOT/steering.cal (the same orbits as 15 steering lines).
void write_orbit_fixture_tree(const std::string& root);

// The shipped sample: SAMPLE_DIR/orbits with 20 model orbits and the
// command file SAMPLE_DIR/sorvik_1.input.
void write_orbit_sample(const std::string& sample_dir);

}  // namespace fixture_gen
