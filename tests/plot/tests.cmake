# The plotting layer's X11 window tests need a display: they run once more
# under a virtual X server (they skip themselves in the plain run without
# DISPLAY).
if(TARGET test_plot)
  find_program(MORVELIN_XVFB Xvfb)
  if(MORVELIN_XVFB)
    add_test(NAME plot_x11_window_under_xvfb
             COMMAND ${PROJECT_SOURCE_DIR}/tests/with-xvfb.sh $<TARGET_FILE:test_plot> --gtest_filter=*X11*)
    set_tests_properties(plot_x11_window_under_xvfb PROPERTIES TIMEOUT 300)
  endif()
endif()
