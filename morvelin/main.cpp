// morvelin: button-gain calibration of the ring's beam-position monitors.
// One interactive run from the choice of data source to the result tables.
#include <csignal>

#include "morvelin/run_flow.hpp"
#include "support/console_output.hpp"

// A file-size limit (ulimit -f) makes a write fail, so that the checked write
// names the file and ends the run, in place of a signal that kills the run
// and leaves its tables cut. A run whose console lines could not be written
// does not end as a success, whichever way it ends normally (here, or when
// the plot finds no window).
int main() {
  std::signal(SIGXFSZ, SIG_IGN);
  support::check_console_output_at_exit();
  return morvelin::run_morvelin();
}
