// Stored-orbit input: fills the orbit store from stored closed orbits.
//
// A command file names the orbits to read. It is either a parameter-group
// block (first line holding "&sorvik_params"):
//     &sorvik_params
//       fit_bpm_idx = 12, 34        ! BPM numbers that may be fitted (index 0..100)
//       orbit = 123456, 123457      ! orbit numbers (entries 1..1000)
//     /
// or a steering calibration list: after its first line, every line that
// begins with "H" or "V" and does not hold "Error" holds
//     steer cu1 cu2 dcu orbit1 orbit2 fit_cal corstr_cal ratio error
// and gives the two orbits orbit1, orbit2; every BPM number 0..100 may then
// be fitted (index i stands for BPM i).
//
// The stored orbit file of orbit n is
//     <stored-orbit root>/<c2 c3>/butns.<n in six columns>
// where c2 c3 are the 2nd and 3rd characters of n written right-aligned in
// six columns. It holds a comment line (first character "c") with "E T1" and
// the electron current, one with "P T1" and the positron current, further
// comment lines, and detector lines "d b1 b2 b3 b4 status" up to detector 100.
//
// The user picks the BPM to fit at " Index ? " from the command file's list;
// `gain_fit::bpm` is set to the entry at that index, which is -1 (no BPM
// named) for an index past the BPMs listed and for every index when the
// block leaves fit_bpm_idx out. The orbits read are packed into orbits
// 1..norbits of the store; each orbit's current is electron + positron
// current. `dets`, `bpm_names` and `in_file_0` are not touched; `in_file`
// holds the command file's name.
#pragma once
#include <string>
#include <string_view>

#include "gain_fit/gain_fit_mod.hpp"
#include "support/farray.hpp"

namespace acquisition {

inline constexpr const char* default_command_file = "sorvik_1.input";
inline constexpr int max_orbit_list = 1000;  // orbit list entries 1..1000
inline constexpr int max_fit_bpm_index = 100;  // fit_bpm_idx entries 0..100
inline constexpr int last_stored_detector = 100;  // a stored orbit file is read up to this detector
inline constexpr int max_stored_orbit_number = 999999;  // six digits in the file name

using orbit_list = support::farray<int, 1, max_orbit_list>;
using fit_bpm_list = support::farray<int, 0, max_fit_bpm_index>;

// The dialogue: command file, detector list, " Index ? ", then every listed
// orbit into the store.
void get_orbit_data();

// The orbit entries of a steering calibration list, read from the command
// file open on `unit` (its first line already read), from the second line
// on. `file` names the command file in messages. Entries not given stay 0.
void read_the_list(int unit, std::string_view file, orbit_list& orbit);

// Reads the stored orbit file of orbit number `orbit`: buttons 1..4 of every
// detector line into `detect` (one orbit of the store) and electron +
// positron current into `current`. Bad or missing files end the program
// with a fatal input error naming the file and line.
void read_orbit(int orbit, gain_fit::orbit_ref detect, double& current);

// Path of the stored orbit file of `orbit` under `root` (the stored-orbit
// root setting when empty, expanded like any file name).
std::string stored_orbit_file_name(int orbit, std::string_view root = {});

// The stored-orbit root used by read_orbit: the build setting, or the
// directory given here (tests point it at their own files; an empty text
// goes back to the setting).
void set_stored_orbit_root(std::string_view root);
std::string stored_orbit_root();

}  // namespace acquisition
