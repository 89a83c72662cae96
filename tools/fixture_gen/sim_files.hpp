// Writer of simulated-data files ("exp_N.txt": x, y, four button signals
// b1..b4 as integers and the four true gains g1..g4 per line) for fixtures
// and the sample data, from the four-button BPM model.
//
// Layout under a simulation root R:
//     R/inputs_1000random_xy_and_timing_offset/exp_N.txt
#pragma once
#include <array>
#include <string>
#include <vector>

namespace fixture_gen {

inline constexpr const char* sim_subdir = "inputs_1000random_xy_and_timing_offset";

struct sim_line {
  double x = 0, y = 0;                // mm
  std::array<long long, 4> button{};  // buttons 1..4
  std::array<double, 4> gain{};       // true gains of buttons 1..4
};

// n lines of one simulated BPM: positions uniform in a square of half-width
// `half_range` mm, beam intensity varying by +-20 % around `intensity`,
// signals = intensity x gain x model response, rounded to integers.
std::vector<sim_line> model_sim_lines(int n, const std::array<double, 4>& gain, unsigned long long seed,
                                      double half_range = 8.0, double intensity = 1.0e6);

// One data line as the files hold it.
std::string format_sim_line(const sim_line& l);

// Writes a file: a header line naming the columns (it holds "x"), then the
// lines; `raw_lines` (any text) are inserted before data line index `at`.
struct sim_insert {
  std::size_t at;
  std::string text;
};
void write_sim_file(const std::string& path, const std::vector<sim_line>& lines,
                    const std::vector<sim_insert>& raw_lines = {});

// True gains of simulated BPM number k of a tree (deterministic, 0.85..1.15).
std::array<double, 4> sim_true_gains(int k);

// The fixed test tree under R (see sim_files.cpp for the files and what each
// one shows).
void write_sim_fixture_tree(const std::string& root);

// The shipped sample: nbpm files exp_0 .. exp_{nbpm-1} of nlines lines each.
void write_sim_sample_tree(const std::string& root, int nbpm, int nlines);

}  // namespace fixture_gen
