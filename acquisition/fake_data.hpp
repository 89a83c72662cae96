// Simulated data input: fills the orbit store from a series of simulation
// files "exp_N.txt" (one file per simulated BPM, one orbit per data line,
// true gains included) in the simulation directory
//     <sim root setting>/inputs_1000random_xy_and_timing_offset
// Asks for the first and the last file name of the series; the series runs
// over consecutive numbers from the first and ends with the last name, or,
// with a message, at the first number without a file.
// `norbits` is left at the data-line count of the longest file (at most
// 1000, the orbits the fit takes); orbits past a shorter file's lines hold
// no signal of its BPM. A data line ends the run with a message naming it
// when a value is not a number of its kind, or a position or true gain is
// not finite or beyond support::max_reading (1e14) in magnitude.
#pragma once

namespace acquisition {

// The current input name the simulated path leaves in in_file_0. It is a
// plain relative name, so that the summary tables and the plot file named
// after it stay in the output and working directories.
inline constexpr const char* fake_data_input_name = "inputs_1000random_xy_and_timing_offset.dat";

void get_fake_data();

}  // namespace acquisition
