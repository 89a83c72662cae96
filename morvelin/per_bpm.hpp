// Processing of one BPM of the run: drop the orbits without signal, give
// every orbit with four non-zero integer buttons its difference-over-sum
// position, write the raw-data lines and the orbit-table row, fit the gains
// in four passes, average the accepted passes, write the fitted-data table
// and the summary and error rows, and keep the plot column.
#pragma once
#include <array>

namespace morvelin {

// Difference over sum of four integer buttons (none 0, sum not 0), with the
// scale factors of the BPM's kind; each product of a difference and its
// factor is formed in single precision.
void xy_position(int bpm, const std::array<long long, 4>& det, double& h, double& v);

// The loop body for loop value m. Returns true when the loop must end (a
// single chosen BPM was processed or found without data).
bool process_bpm(int m);

// What the loop body will find for BPM b over orbits 1..norbits_save: no
// data at all, a signal only in orbits after the first (the loop takes such
// a BPM as without data), a button without signal in every kept orbit, or
// orbits ready for the fit. Changes nothing.
enum class readiness { ready, no_data, late_signal, dead_button };
readiness fit_readiness(int b, int norbits_save);

// Resets what the loop keeps between BPMs (tests).
void reset_per_bpm_state();

}  // namespace morvelin
