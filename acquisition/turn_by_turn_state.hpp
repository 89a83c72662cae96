// Run-wide state of the turn-by-turn acquisition, shared by its sources.
#pragma once

namespace acquisition {

// Turn limit not asked yet, file list not open.
void reset_tbt_to_orbits_state();

}  // namespace acquisition
