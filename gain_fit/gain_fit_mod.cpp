/*
 * Implements the sparse orbit store and defines the process-wide fit state. A BPM's block of
 * max_orbits records is allocated on its first write through orbit_ref::detector or
 * bpm_block_for_write; const reads of a BPM never written return a shared zero record and allocate
 * nothing. An orbit or BPM number out of range flushes standard output, prints a message on
 * standard error and exits with status 2. A static object calls reset_gain_fit_mod once at
 * start-up, so every variable holds its start value.
 */
#include "gain_fit/gain_fit_mod.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace gain_fit {

namespace {
// The record const_orbit_ref::detector returns for a BPM with no block.
const bpm_struct zero_reading{};
std::vector<double> arb_gain_store;  // 4 x 5001, allocated on first write
}  // namespace

void orbit_store::check_orbit(int orbit) {
  if (orbit < 1 || orbit > max_orbits) {
    // Standard output is flushed first so that earlier output appears before the message.
    std::cout.flush();
    std::fprintf(stderr, "orbit store: orbit number %d outside 1 to %d\n", orbit, max_orbits);
    std::exit(2);
  }
}

void orbit_store::check_bpm(int b) {
  if (b < 0 || b > max_bpm) {
    std::cout.flush();
    std::fprintf(stderr, "orbit store: BPM number %d outside 0 to %d\n", b, max_bpm);
    std::exit(2);
  }
}

orbit_store::orbit_store()
    : blocks_(new std::unique_ptr<bpm_struct[]>[max_bpm + 1]), current_(new double[max_orbits]()) {}

// The default constructor allocates the arrays that the copy assignment then fills.
orbit_store::orbit_store(const orbit_store& o) : orbit_store() { *this = o; }

orbit_store& orbit_store::operator=(const orbit_store& o) {
  if (this == &o) return *this;
  // A moved-from store has null arrays, so they are allocated again before copying.
  if (!blocks_) blocks_.reset(new std::unique_ptr<bpm_struct[]>[max_bpm + 1]);
  if (!current_) current_.reset(new double[max_orbits]());
  for (int b = 0; b <= max_bpm; ++b) {
    auto& mine = blocks_[static_cast<std::size_t>(b)];
    const auto& theirs = o.blocks_[static_cast<std::size_t>(b)];
    // A BPM without a block in the source loses its block here, so the copy stays as sparse as the
    // source.
    if (!theirs) {
      mine.reset();
      continue;
    }
    if (!mine) mine.reset(new bpm_struct[max_orbits]);
    std::copy(theirs.get(), theirs.get() + max_orbits, mine.get());
  }
  std::copy(o.current_.get(), o.current_.get() + max_orbits, current_.get());
  return *this;
}

bpm_struct* orbit_store::bpm_block_for_write(int b) {
  check_bpm(b);
  auto& blk = blocks_[static_cast<std::size_t>(b)];
  if (!blk) blk.reset(new bpm_struct[max_orbits]);
  return blk.get();
}

const bpm_struct* orbit_store::bpm_block(int b) const {
  check_bpm(b);
  return blocks_[static_cast<std::size_t>(b)].get();
}

void orbit_store::clear() {
  for (int b = 0; b <= max_bpm; ++b) blocks_[static_cast<std::size_t>(b)].reset();
  std::fill(current_.get(), current_.get() + max_orbits, 0.0);
}

// The orbit number was checked by orbit_store::operator() before this is built.
orbit_ref::orbit_ref(orbit_store& s, int i) : current(s.current_[static_cast<std::size_t>(i - 1)]), s_(&s), i_(i) {}

bpm_struct& orbit_ref::detector(int b) { return s_->bpm_block_for_write(b)[i_ - 1]; }

const_orbit_ref::const_orbit_ref(const orbit_store& s, int i)
    : current(s.current_[static_cast<std::size_t>(i - 1)]), s_(&s), i_(i) {}

const bpm_struct& const_orbit_ref::detector(int b) const {
  const bpm_struct* blk = s_->bpm_block(b);
  return blk ? blk[i_ - 1] : zero_reading;
}

// ---- module variables ----
const char* const in_file_0_start = " e. g.  \"RD-003175.dat\" or \"3175\" or \"0\" for latest";

orbit_store orbit_data;
int norbits = 0;
int bpm = 0;
support::farray<int, 1, 5000> dets;
support::farray<std::string, 0, 5000> bpm_names;
support::farray<double, 1, 4> gain;
support::farray<double, 1, 4> coefficients;
double const_ = 0.0;
int ind = 0;
int nvar = 0;
int nterms = 0;
double weight = 0.0;
int gain_correct = 0;
std::string in_file;
std::string in_file_0;
bool expert = false;

double arb_gain(int button, int b) {
  if (button < 1 || button > 4) support::array_index_error(button, 1, 4);
  orbit_store::check_bpm(b);
  // Before the first set_arb_gain every gain reads as 0.
  if (arb_gain_store.empty()) return 0.0;
  // Four values per BPM: BPM 2, button 3 is element 2 x 4 + 3 - 1 = 10.
  return arb_gain_store[static_cast<std::size_t>(b * 4 + button - 1)];
}

void set_arb_gain(int button, int b, double v) {
  if (button < 1 || button > 4) support::array_index_error(button, 1, 4);
  orbit_store::check_bpm(b);
  if (arb_gain_store.empty()) arb_gain_store.assign(4 * (max_bpm + 1), 0.0);
  arb_gain_store[static_cast<std::size_t>(b * 4 + button - 1)] = v;
}

void reset_gain_fit_mod() {
  orbit_data.clear();
  norbits = 0;
  bpm = 0;
  dets.fill(0);
  // Each name is 16 zero characters.
  bpm_names.fill(std::string(16, '\0'));
  gain.fill(0.0);
  coefficients.fill(0.0);
  const_ = 0.0;
  ind = nvar = nterms = 0;
  weight = 0.0;
  gain_correct = 0;
  in_file.assign(100, '\0');
  in_file_0 = in_file_0_start;
  in_file_0.resize(100, ' ');
  expert = false;
  arb_gain_store.clear();
}

namespace {
struct start_values {
  start_values() { reset_gain_fit_mod(); }
} start_values_once;
}  // namespace

}  // namespace gain_fit
