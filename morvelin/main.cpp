// morvelin: button-gain calibration of the ring's beam-position monitors.
// One interactive run from the choice of data source to the result tables.
#include "morvelin/run_flow.hpp"

int main() { return morvelin::run_morvelin(); }
