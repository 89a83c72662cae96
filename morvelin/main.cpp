// morvelin: button-gain calibration of the ring's beam-position monitors.
// One interactive run from the choice of data source to the result tables.
#include <csignal>

#include "morvelin/run_flow.hpp"

// A file-size limit (ulimit -f) makes a write fail, so that the checked write
// names the file and ends the run, in place of a signal that kills the run
// and leaves its tables cut.
int main() {
  std::signal(SIGXFSZ, SIG_IGN);
  return morvelin::run_morvelin();
}
