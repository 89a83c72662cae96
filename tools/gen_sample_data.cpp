// Assembles the data trees the program reads, from the physical BPM model
// with known button gains:
//
//   gen_sample_data --sample SAMPLE_DIR
//       the shipped sample: SAMPLE_DIR/online (TROV_ONLINE: the raw pair
//       RD-003175.dat and RD-003174.dat of 113 BPMs (200 turns) with "file.idx" = 3176,
//       the nonlinear BPM tables and constants files), SAMPLE_DIR/sim (ten
//       simulated BPMs exp_0..exp_9) and SAMPLE_DIR/archive (older text files).
//   gen_sample_data --raw ROOT FILE NBPM NTURNS
//       under ROOT (a TROV_ONLINE tree): the raw pair FILE and FILE - 1 with
//       BPMs 1..NBPM, one bunch (number 1) of NTURNS turns, "file.idx" =
//       FILE + 1, and the nonlinear tables; for tests and benchmarks.
//
// The true gains of BPM k are fixture_gen::sim_true_gains(k); a beam position
// per turn is drawn uniformly within +-8 mm, the ADC value of a button is
// its model signal rounded (pedestals 0, gain coefficients 1).
#include <array>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tools/bpm_model/bpm_model.hpp"
#include "tools/fixture_gen/nonlin_tables.hpp"
#include "tools/fixture_gen/rawfile_writer.hpp"
#include "tools/fixture_gen/sim_files.hpp"
#include "tools/fixture_gen/text_files.hpp"

namespace {

// Location names of the raw data's BPM numbers 1..113 (the facility's name table).
std::string location_of_bpm(int ix) {
  static const char* const low[] = {"X5C", "X5D", "X6A", "X6B", "X6C", "X6D", "9W", "9AW", "10W", "10AW"};
  static const char* const high[] = {"10AE", "10E", "9AE", "9E",  "X1A", "X1B",  "X1C",  "X1D", "X2A",
                                     "X2B",  "X2C", "X2D", "X3A", "X3B", "X3C",  "X3D",  "X4A", "X4B",
                                     "X4C",  "X4D", "X5A", "X5B", "12W2", "12W3", "47W_XBSM"};
  if (ix >= 1 && ix <= 10) return low[ix - 1];
  if (ix >= 11 && ix <= 49) return std::to_string(ix) + "W";
  if (ix >= 50 && ix <= 88) return std::to_string(99 - ix) + "E";
  return high[ix - 89];
}

constexpr double half_range_mm = 8.0;
constexpr double intensity = 2.0e5;  // ADC values of some thousands

// One raw data file of BPMs 1..nbpm, `nturns` turns of bunch 1.
void write_raw_file(const std::string& root, int file_number, int nbpm, int nturns) {
  fixture_gen::rawfile_spec spec;
  spec.file_number = file_number;
  spec.num_turns = nturns;
  spec.bunches = {1};
  spec.condx = 7000 + file_number % 1000;
  spec.current_mA = 120.5f;
  std::vector<std::vector<fixture_gen::sim_line>> lines;
  for (int ix = 1; ix <= nbpm; ++ix) {
    fixture_gen::rawfile_instrument in;
    in.location = location_of_bpm(ix);
    spec.instruments.push_back(in);
    const unsigned long long seed = 100000ull * static_cast<unsigned long long>(file_number) + static_cast<unsigned long long>(ix);
    lines.push_back(fixture_gen::model_sim_lines(nturns, fixture_gen::sim_true_gains(ix), seed, half_range_mm, intensity));
  }
  spec.rows = [lines](int inst, int /*bunch*/, int turn) {
    fixture_gen::rawfile_row r;
    const auto& l = lines[static_cast<std::size_t>(inst)][static_cast<std::size_t>(turn)];
    for (std::size_t k = 0; k < 4; ++k) r.button[k] = static_cast<std::int32_t>(l.button[k]);
    r.phase_word = fixture_gen::rawfile_phase_word(turn % 512, (3 * turn + 1) % 512);
    return r;
  };
  fixture_gen::write_rawfile(root, spec);
}

void write_nonlin(const std::string& root) {
  fixture_gen::nonlin_tree_spec spec;
  spec.offsets = {{12, 150.0, -220.0}, {47, -80.0, 310.0}, {95, 40.0, 55.0}};
  spec.coefficients = {{12, {1.0, 0.98, 1.02, 1.01}}, {47, {0.99, 1.0, 1.0, 1.03}}};
  fixture_gen::write_nonlin_tree(root, spec);
}

void write_raw_tree(const std::string& root, int file_number, int nbpm, int nturns) {
  write_raw_file(root, file_number, nbpm, nturns);
  write_raw_file(root, file_number - 1, nbpm, nturns);
  fixture_gen::write_rawfile_number_file(root, file_number + 1);
  write_nonlin(root);
}

int usage() {
  std::cerr << "usage: gen_sample_data --sample SAMPLE_DIR | --raw ROOT FILE NBPM NTURNS\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--sample" && argc == 3) {
      const std::string dir = argv[2];
      write_raw_tree(dir + "/online", 3175, 113, 200);
      std::filesystem::create_directories(dir + "/raw_offline");
      std::filesystem::create_directories(dir + "/orbits");
      fixture_gen::write_sim_sample_tree(dir + "/sim", 10, 1000);
      fixture_gen::write_archive_trees(dir + "/archive/tbpm", dir + "/archive/rd");
      std::cout << "sample data written under " << dir << "\n";
      return 0;
    }
    if (mode == "--raw" && argc == 6) {
      const int file = std::atoi(argv[3]), nbpm = std::atoi(argv[4]), nturns = std::atoi(argv[5]);
      if (file < 2 || nbpm < 1 || nbpm > 113 || nturns < 1) return usage();
      write_raw_tree(argv[2], file, nbpm, nturns);
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << "gen_sample_data: " << e.what() << "\n";
    return 1;
  }
  return usage();
}
