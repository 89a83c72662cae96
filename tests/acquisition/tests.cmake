# Fixed fixture trees of the acquisition readers, written once per ctest run
# by the generator and required by the tests that read them:
#   sim_tree      ${MORVELIN_FIXTURE_DIR}/sim/inputs_1000random_xy_and_timing_offset/exp_N.txt
#   archive_tree  ${MORVELIN_FIXTURE_DIR}/archive/tbpm/05/tbpm_05_001.dat
#                 ${MORVELIN_FIXTURE_DIR}/archive/rd/02/RD-00210[123].dat, rd/05/RDe-005123.dat
add_test(NAME acquisition_sim_tree
         COMMAND gen_sim --fixture-sim ${MORVELIN_FIXTURE_DIR}/sim)
set_tests_properties(acquisition_sim_tree PROPERTIES FIXTURES_SETUP sim_tree)
add_test(NAME acquisition_archive_tree
         COMMAND gen_sim --fixture-archive ${MORVELIN_FIXTURE_DIR}/archive/tbpm ${MORVELIN_FIXTURE_DIR}/archive/rd)
set_tests_properties(acquisition_archive_tree PROPERTIES FIXTURES_SETUP archive_tree)

# The test cases of test_acquisition are discovered when ctest runs; this
# file, included by ctest after their list, makes every suite whose name
# holds "SimTree" or "ArchiveTree" require the matching tree.
set(_acq_tree_props "${CMAKE_CURRENT_BINARY_DIR}/acquisition_tree_requirements.cmake")
file(WRITE "${_acq_tree_props}" [=[
foreach(_t IN LISTS test_acquisition_TESTS)
  if(_t MATCHES "SimTree")
    set_tests_properties("${_t}" PROPERTIES FIXTURES_REQUIRED sim_tree)
  endif()
  if(_t MATCHES "ArchiveTree")
    set_tests_properties("${_t}" PROPERTIES FIXTURES_REQUIRED archive_tree)
  endif()
endforeach()
]=])
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_acq_tree_props}")

include(${CMAKE_CURRENT_LIST_DIR}/stored_orbit.cmake)
