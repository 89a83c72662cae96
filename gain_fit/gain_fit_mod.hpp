// The orbit store and the fit state: the one measurement store of the run,
// filled by the data input, filtered per BPM by the driver and read by the
// gain fit and the result writers. Process-wide, lives for the whole run.
//
// The store models 3000 orbits x BPM numbers 0..5000 of `bpm_struct`. It is
// held sparsely: one block of 3000 contiguous records per BPM, allocated on
// the first write to that BPM, so that a run with ~120 BPMs costs ~35 MB and
// the fit walks one BPM's orbits contiguously. A place never written reads
// as zero. Orbit currents are one dense array.
#pragma once
#include <memory>
#include <string>

#include "support/farray.hpp"

namespace gain_fit {

constexpr int max_orbits = 3000;  // orbits 1..3000
constexpr int max_bpm = 5000;     // BPM numbers 0..5000

struct bpm_struct {
  support::farray<double, 1, 4> button;
  double x = 0, y = 0;
  double phase_h = 0, phase_v = 0;
  support::farray<double, 1, 4> true_gain;
};

class orbit_store;

// orbit_data(i) gives a view of orbit i: .detector(b) and .current.
class orbit_ref {
 public:
  bpm_struct& detector(int b);  // allocates the BPM's block on first use
  double& current;

 private:
  friend class orbit_store;
  orbit_ref(orbit_store& s, int i);
  orbit_store* s_;
  int i_;
};

class const_orbit_ref {
 public:
  const bpm_struct& detector(int b) const;  // zeros for a BPM never written
  const double& current;

 private:
  friend class orbit_store;
  const_orbit_ref(const orbit_store& s, int i);
  const orbit_store* s_;
  int i_;
};

class orbit_store {
 public:
  orbit_store();
  orbit_store(const orbit_store& o);
  orbit_store& operator=(const orbit_store& o);
  orbit_store(orbit_store&&) noexcept = default;
  orbit_store& operator=(orbit_store&&) noexcept = default;

  orbit_ref operator()(int orbit) { check_orbit(orbit); return orbit_ref(*this, orbit); }
  const_orbit_ref operator()(int orbit) const { check_orbit(orbit); return const_orbit_ref(*this, orbit); }

  // Direct access to one BPM's readings of orbits 1..3000 (contiguous).
  // bpm_block_for_write allocates; bpm_block returns nullptr for a BPM never
  // written (all its readings are zero).
  bpm_struct* bpm_block_for_write(int b);
  const bpm_struct* bpm_block(int b) const;
  bool has_bpm(int b) const { check_bpm(b); return blocks_[static_cast<std::size_t>(b)] != nullptr; }

  // Back to the start state: every place zero, no memory held.
  void clear();

  static void check_orbit(int orbit);  // stops with a message outside 1..3000
  static void check_bpm(int b);        // stops with a message outside 0..5000

 private:
  friend class orbit_ref;
  friend class const_orbit_ref;
  std::unique_ptr<std::unique_ptr<bpm_struct[]>[]> blocks_;  // 5001 entries
  std::unique_ptr<double[]> current_;                          // 3000 entries
};

// ---- the orbit store and the fit state, process-wide ----
extern orbit_store orbit_data;
extern int norbits;
extern int bpm;
extern support::farray<int, 1, 5000> dets;
extern support::farray<std::string, 0, 5000> bpm_names;  // 16 characters each, zero bytes at start
extern support::farray<double, 1, 4> gain;
extern support::farray<double, 1, 4> coefficients;
extern double const_;  // the model amplitude `const` (a keyword in C++)
extern int ind;
extern int nvar;
extern int nterms;
extern double weight;
extern int gain_correct;
extern std::string in_file;    // 100 characters, zero bytes at start
extern std::string in_file_0;  // 100 characters, the default text at start
extern bool expert;
extern double arb_gain(int button, int b);  // read
extern void set_arb_gain(int button, int b, double v);

// The start text of in_file_0 (51 characters before its padding).
extern const char* const in_file_0_start;

// Puts every one of these variables back to its start value (tests use this).
void reset_gain_fit_mod();

}  // namespace gain_fit
