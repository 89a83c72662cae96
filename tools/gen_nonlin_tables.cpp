// Writes the nonlinear reconstruction's lookup tables, offsets, button
// coefficients and dead-button list under a TROV_ONLINE-style root:
//     gen_nonlin_tables <root>
#include <exception>
#include <iostream>

#include "tools/fixture_gen/nonlin_tables.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: gen_nonlin_tables <TROV_ONLINE root>\n";
    return 2;
  }
  fixture_gen::nonlin_tree_spec spec;
  // A few surveyed offsets (micrometres) and button calibrations.
  spec.offsets = {{12, 150.0, -220.0}, {47, -80.0, 310.0}, {95, 40.0, 55.0}};
  spec.coefficients = {{12, {1.0, 0.98, 1.02, 1.01}}, {47, {0.99, 1.0, 1.0, 1.03}}};
  try {
    fixture_gen::write_nonlin_tree(argv[1], spec);
  } catch (const std::exception& e) {
    std::cerr << "gen_nonlin_tables: " << e.what() << "\n";
    return 1;
  }
  std::cout << "nonlinear BPM tables written under " << argv[1] << "\n";
  return 0;
}
