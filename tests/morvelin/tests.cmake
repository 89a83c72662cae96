# The driver's own sources (all but the program entry) go into test_morvelin,
# whose end-to-end cases run the built morvelin_fixture and the sample-data
# generator in private working directories.
file(GLOB morvelin_driver_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/morvelin/*.cpp)
list(FILTER morvelin_driver_srcs EXCLUDE REGEX "/main\\.cpp$")
if(TARGET test_morvelin)
  target_sources(test_morvelin PRIVATE ${morvelin_driver_srcs})
  add_dependencies(test_morvelin morvelin_fixture gen_sample_data)
  # The simulated-data run reads the fixed simulation tree of the build,
  # written by the set-up "sim_tree" of the data-input tests.
  add_test(NAME morvelin_fake_data_end_to_end
           COMMAND test_morvelin --gtest_also_run_disabled_tests --gtest_filter=DISABLED_EndToEndFake.*)
  set_tests_properties(morvelin_fake_data_end_to_end PROPERTIES FIXTURES_REQUIRED sim_tree TIMEOUT 600)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/stored_orbit.cmake)

# The gain plot's window test reads the screen back through Xlib.
if(TARGET test_morvelin)
  find_package(X11 REQUIRED)
  target_link_libraries(test_morvelin PRIVATE X11::X11)
endif()

# A simulated run with gains far from 1 and its plot copies, under an X
# display: without DISPLAY the test runs itself again under a virtual X
# server of its own (tests/with-xvfb.sh), found when the test runs, not when
# the build is configured; it fails, not skips, without Xvfb.
if(TARGET test_morvelin)
  add_test(NAME morvelin_far_gains_plot_copies
           COMMAND test_morvelin --gtest_also_run_disabled_tests --gtest_filter=DISABLED_EndToEndFarGains.*)
  set_tests_properties(morvelin_far_gains_plot_copies PROPERTIES FIXTURES_REQUIRED sim_tree TIMEOUT 600)
endif()

# On a desktop the tests start with DISPLAY naming a live X server. A run
# that expects to end after its tables, and a window test, must pass there
# too, without opening anything on that screen: here a virtual server stands
# in for the desktop (its display is not named as the tests' own). It runs
# alone: the tests it runs again use the working directories of their own
# runs.
if(TARGET test_morvelin)
  find_program(MORVELIN_XVFB_DESKTOP Xvfb)
  if(MORVELIN_XVFB_DESKTOP)
    add_test(NAME morvelin_tests_beside_a_desktop_display
             COMMAND ${PROJECT_SOURCE_DIR}/tests/with-xvfb.sh env -u MORVELIN_VIRTUAL_DISPLAY
                     $<TARGET_FILE:test_morvelin>
                     --gtest_filter=EndToEndTurnByTurn.TwentyFilesAtMost:EndToEndTypedAnswers.CrLfAnswersOnTheTurnByTurnPath:GainPlotDialogue.WindowKeepsItsPictureWhileTheCopyQuestionWaits)
    set_tests_properties(morvelin_tests_beside_a_desktop_display PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
  endif()
endif()
