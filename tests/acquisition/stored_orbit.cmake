# Fixed stored-orbit tree, written once per ctest run by the generator:
#   orbit_tree  ${MORVELIN_FIXTURE_DIR}/orbits/23/butns.1234NN (NN = 01..30),
#               ${MORVELIN_FIXTURE_DIR}/orbits/sorvik_1.input and steering.cal
# (the root of the stored orbits of morvelin_fixture and test programs).
add_test(NAME acquisition_orbit_tree
         COMMAND gen_orbits --fixture ${MORVELIN_FIXTURE_DIR}/orbits)
set_tests_properties(acquisition_orbit_tree PROPERTIES FIXTURES_SETUP orbit_tree)
