// The interactive run from the output directory to the result tables.
#pragma once

namespace morvelin {

// Runs the whole dialogue once; returns the exit status of the process.
int run_morvelin();

// Keeps the orbits gathered so far while a further file is read.
void save_orbits();

// Puts the orbits gathered from earlier turn-by-turn files (saved) in front
// of the `norbits_new` orbits the reader has just stored from orbit 1 on:
// afterwards orbits 1..n_so_far are the saved ones and n_so_far+1 ..
// n_so_far+norbits_new the new ones, every BPM's reading and the current.
void merge_orbits(int n_so_far, int norbits_new);

}  // namespace morvelin
