// Writes stored closed-orbit files and their command files from the
// four-button BPM model, with known true gains (fixture_gen::orbit_true_gains).
//
//   gen_orbits --sample SAMPLE_DIR   the shipped sample: SAMPLE_DIR/orbits
//                                    (orbits 123401..123420) and the command
//                                    file SAMPLE_DIR/sorvik_1.input
//   gen_orbits --fixture ROOT        the test tree (build/fixtures/orbits)
#include <exception>
#include <iostream>
#include <string>

#include "tools/fixture_gen/orbit_files.hpp"

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--sample" && argc == 3) {
      fixture_gen::write_orbit_sample(argv[2]);
      return 0;
    }
    if (mode == "--fixture" && argc == 3) {
      fixture_gen::write_orbit_fixture_tree(argv[2]);
      return 0;
    }
    std::cerr << "usage: gen_orbits --sample SAMPLE_DIR | --fixture ROOT\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "gen_orbits: " << e.what() << '\n';
    return 1;
  }
}
