// A virtual X server for the tests that open a window: tests/with-xvfb.sh
// starts one of its own for a command (Xvfb chooses a free display number,
// so parallel tests never share or race for one).
#pragma once
#include <cstdlib>
#include <string>

namespace test_support {

// Whether the virtual X server can be started here (package xvfb).
inline bool have_virtual_display() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

// The script that runs the command given behind it under its own server.
inline std::string with_virtual_display() { return std::string(MORVELIN_SOURCE_DIR) + "/tests/with-xvfb.sh"; }

}  // namespace test_support
