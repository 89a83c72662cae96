// Tests that need an X display. Without DISPLAY such a test runs itself
// again, alone, under a virtual X server (tests/with-xvfb.sh) and passes when that run
// passes; without Xvfb it is skipped, or fails where the test must run.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "tests/plot/page_fixture.hpp"
#include "tests/virtual_display.hpp"

namespace plot_test {

// Runs the current test in a fresh test program under a virtual X server; returns its
// exit status and its output. A test whose name marks it as run only on request
// (DISABLED_) runs there too.
inline int run_current_test_under_xvfb(std::string& output) {
  char exe[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return -1;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
  const std::string cmd = "'" + test_support::with_virtual_display() + "' '" + std::string(exe) +
                          "' --gtest_also_run_disabled_tests --gtest_filter='" + filter +
                          "' 2>&1; echo \"exit=$?\"";
  output = shell_output(cmd);
  const std::size_t p = output.rfind("exit=");
  return p == std::string::npos ? -1 : std::atoi(output.c_str() + p + 5);
}

}  // namespace plot_test

// Without DISPLAY: runs the current test again under a virtual X server and
// passes when that run passes; without Xvfb, `no_server` (a skip or a failure).
#define PLOT_TEST_RUN_WITH_DISPLAY(no_server)                                                   \
  do {                                                                                          \
    if (!std::getenv("DISPLAY")) {                                                              \
      if (!test_support::have_virtual_display()) no_server;                                     \
      std::string xvfb_output;                                                                  \
      const int xvfb_status = plot_test::run_current_test_under_xvfb(xvfb_output);              \
      EXPECT_EQ(xvfb_status, 0) << xvfb_output;                                                 \
      EXPECT_NE(xvfb_output.find("[  PASSED  ] 1 test"), std::string::npos) << xvfb_output;     \
      return;                                                                                   \
    }                                                                                           \
  } while (0)

// Put first in a test that opens an X window page.
#define PLOT_TEST_NEEDS_DISPLAY() \
  PLOT_TEST_RUN_WITH_DISPLAY(GTEST_SKIP() << "no DISPLAY and no Xvfb: the X window cannot be opened")

// Put first in a window test that must not be skipped: without a display
// and without Xvfb (package xvfb, installed by scripts/setup.sh) it fails.
#define PLOT_TEST_REQUIRES_DISPLAY() \
  PLOT_TEST_RUN_WITH_DISPLAY(FAIL() << "no DISPLAY and no Xvfb: install xvfb (scripts/setup.sh)")
