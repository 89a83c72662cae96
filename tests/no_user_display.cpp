// Every test program starts without the user's X display: a run that
// expects no window (the tables, then the plot library's message) must not
// open one on the desktop it was started from, nor wait there at the copy
// question. A test that needs a window runs itself again under a virtual X
// server of its own (tests/with-xvfb.sh), which names its display in
// MORVELIN_VIRTUAL_DISPLAY; only that display is kept.
#include <cstdlib>
#include <cstring>

namespace {

bool keep_only_a_virtual_display() {
  const char* display = std::getenv("DISPLAY");
  const char* virtual_display = std::getenv("MORVELIN_VIRTUAL_DISPLAY");
  if (display && !(virtual_display && std::strcmp(display, virtual_display) == 0)) unsetenv("DISPLAY");
  return true;
}

// Before any test and any child process the tests start.
const bool display_checked = keep_only_a_virtual_display();

}  // namespace
