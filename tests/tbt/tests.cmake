# Archive copies for the turn-by-turn type probe, and the tests that need
# them (disabled in the discovered list, run here after the set-up).
add_test(NAME tbt_archive_fixture
         COMMAND ${CMAKE_COMMAND} -DDIR=${MORVELIN_FIXTURE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/write_archive_fixture.cmake)
set_tests_properties(tbt_archive_fixture PROPERTIES FIXTURES_SETUP tbt_archive)

add_test(NAME tbt_type_probe
         COMMAND test_acquisition --gtest_also_run_disabled_tests --gtest_filter=DISABLED_TurnByTurnArchive.*)
set_tests_properties(tbt_type_probe PROPERTIES FIXTURES_REQUIRED tbt_archive TIMEOUT 600)
