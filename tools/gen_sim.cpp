// Writes simulated-data files and older turn-by-turn text archives from the
// four-button BPM model, with known true gains.
//
//   gen_sim --sample SAMPLE_DIR      the shipped sample: SAMPLE_DIR/sim and
//                                    SAMPLE_DIR/archive/{tbpm,rd}
//   gen_sim --fixture-sim ROOT       the test tree of simulated files
//   gen_sim --fixture-archive TBPM RD  the test archive trees
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "tools/fixture_gen/sim_files.hpp"
#include "tools/fixture_gen/text_files.hpp"

namespace {
int usage() {
  std::cerr << "usage: gen_sim --sample SAMPLE_DIR | --fixture-sim ROOT | --fixture-archive TBPM_DIR RD_DIR\n";
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--sample" && argc == 3) {
      const std::string root = argv[2];
      // Ten simulated BPMs of 1000 samples: exp_0.txt .. exp_9.txt.
      fixture_gen::write_sim_sample_tree(root + "/sim", 10, 1000);
      fixture_gen::write_archive_trees(root + "/archive/tbpm", root + "/archive/rd");
      return 0;
    }
    if (mode == "--fixture-sim" && argc == 3) {
      fixture_gen::write_sim_fixture_tree(argv[2]);
      return 0;
    }
    if (mode == "--fixture-archive" && argc == 4) {
      fixture_gen::write_archive_trees(argv[2], argv[3]);
      return 0;
    }
    return usage();
  } catch (const std::exception& e) {
    std::cerr << "gen_sim: " << e.what() << '\n';
    return 1;
  }
}
