# Whole runs on stored orbits (answer O) on the fixed stored-orbit tree; the
# cases are disabled in the plain test list and run by this entry, after the
# tree is set up (tests/acquisition/stored_orbit.cmake).
if(TARGET test_morvelin)
  add_test(NAME morvelin_stored_orbit_end_to_end
           COMMAND test_morvelin --gtest_also_run_disabled_tests --gtest_filter=DISABLED_EndToEndStoredOrbit.*)
  set_tests_properties(morvelin_stored_orbit_end_to_end PROPERTIES FIXTURES_REQUIRED orbit_tree TIMEOUT 600)
endif()
