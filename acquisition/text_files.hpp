// Readers of the older turn-by-turn text files. Both read the file named by
// the orbit store's `in_file` and leave turn i of every BPM in orbit i.
//
// Earlier file version ("RD-" files in the archive): one section per BPM,
// opened by a line holding "Location"/"LOCATION" and a name such as "12W"
// ("E" counts 99 - n); data lines follow the "--- Bunch 1 ---" marker:
//   b3 b1 b2 b4 x y turn phase_h phase_v    (names holding "RDe": six values)
// Buttons are stored as |b| x 1000; a turn with a signal below 100 in
// magnitude is passed over but still counts.
//
// First electronics generation ("tbpm" files, header "TROV BPM Raw"): one
// line per turn and BPM:
//   turn ... TROV BPM <nn><W|E> f f f i c c c c i i i i b3 b1 b2 b4
// Buttons are stored as b x 10000, sign kept.
//
// Both set `norbits` to the highest orbit stored (0 when nothing was stored,
// which they report), clear the earlier readings of every BPM the file holds
// and, in orbits 1..norbits, of every other BPM, so that no orbit carries
// data of an earlier file, and fill `dets` in file order.
// A stored signal or position that is not a finite number, or is beyond
// support::max_reading (1e14) in magnitude, ends the run with a message
// naming the line.
#pragma once

namespace acquisition {

void read_turn_by_turn();
void read_turn_by_turn_tbpm1();

// Back to the start of a run (the bunch-marker state of the earlier-version
// reader). For tests.
void reset_text_files_state();

}  // namespace acquisition
