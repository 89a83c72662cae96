# The plotting layer's X11 window tests need a display: they run once more
# under a virtual X server (they skip themselves in the plain run without
# DISPLAY).
if(TARGET test_plot)
  find_program(MORVELIN_XVFB_RUN xvfb-run)
  if(MORVELIN_XVFB_RUN)
    add_test(NAME plot_x11_window_under_xvfb
             COMMAND ${MORVELIN_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
                     $<TARGET_FILE:test_plot> --gtest_filter=*X11*)
    set_tests_properties(plot_x11_window_under_xvfb PROPERTIES TIMEOUT 300)
  endif()
endif()
