# Archive copies for the turn-by-turn type probe (file numbers 2600-2699 and
# the names written by write_archive_fixture.cmake only).
add_test(NAME tbt_archive_fixture
         COMMAND ${CMAKE_COMMAND} -DDIR=${MORVELIN_FIXTURE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/write_archive_fixture.cmake)
set_tests_properties(tbt_archive_fixture PROPERTIES FIXTURES_SETUP tbt_archive)

# The cases of test_acquisition are discovered when ctest runs; this file,
# included by ctest after their list, makes the suite TbtArchiveProbe
# require the archive copies.
set(_tbt_probe_props "${CMAKE_CURRENT_BINARY_DIR}/tbt_archive_requirements.cmake")
file(WRITE "${_tbt_probe_props}" [=[
foreach(_t IN LISTS test_acquisition_TESTS)
  if(_t MATCHES "^TbtArchiveProbe\\.")
    set_tests_properties("${_t}" PROPERTIES FIXTURES_REQUIRED tbt_archive)
  endif()
endforeach()
]=])
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_tbt_probe_props}")
