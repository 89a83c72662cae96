// Turn-by-turn record: the contents of one raw turn-by-turn
// data file, or of two consecutive files read one after the other into the
// same record, per bunch, BPM index and turn; the BPM name table of the raw
// data; the card of the file each physical button is taken from; and the
// reader `tbt_read_data_file` that fills the record from a raw data file.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "support/farray.hpp"

namespace tbt {

constexpr int max_tbt_bpm = 150;  // BPM-index arrays run 0..150
constexpr int n_named_bpm = 113;  // the name table fills indexes 1..113
constexpr int lag_bpm_ix = 66;    // indexes from here on are one turn late in the file

// A growable array counted from 1 that knows whether it is allocated
// (an allocated array may have no elements). An index outside 1..size()
// stops the program with a message.
template <class T>
class alloc_array {
 public:
  bool allocated() const { return allocated_; }
  int size() const { return static_cast<int>(v_.size()); }
  bool empty() const { return v_.empty(); }
  // Allocates n fresh elements (initial values); n below 0 counts as 0.
  void allocate(int n) {
    v_.clear();
    v_.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
    allocated_ = true;
  }
  // Resizes to n elements, keeping the first min(n, size()) of them; new
  // elements have their initial values.
  void resize(int n) {
    v_.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
    allocated_ = true;
  }
  void deallocate() {
    v_.clear();
    v_.shrink_to_fit();
    allocated_ = false;
  }
  T& operator()(int i) {
    if (i < 1 || i > size()) support::array_index_error(i, 1, size());
    return v_[static_cast<std::size_t>(i - 1)];
  }
  const T& operator()(int i) const {
    if (i < 1 || i > size()) support::array_index_error(i, 1, size());
    return v_[static_cast<std::size_t>(i - 1)];
  }
  auto begin() { return v_.begin(); }
  auto end() { return v_.end(); }
  auto begin() const { return v_.begin(); }
  auto end() const { return v_.end(); }

 private:
  std::vector<T> v_;
  bool allocated_ = false;
};

// One turn of one BPM in one bunch.
struct tbt_turn_position_struct {
  double x = 0;  // position from the nonlinear reconstruction
  double y = 0;
  support::farray<double, 1, 4> button;  // by physical button, after the correction chosen
  // The turn's row was read from the file and converted. A turn without
  // measurement (a malformed row, a row the file does not hold, the empty
  // last turn of a late BPM) has buttons and position 0 and is never a beam
  // passage.
  bool measured = false;
};

// One BPM in one bunch.
struct tbt_bpm_struct {
  support::farray<double, 1, 4> gain;      // gain factor of the button's card
  support::farray<double, 1, 4> pedestal;  // pedestal of the button's card
  alloc_array<tbt_turn_position_struct> turn;
  bool data_ok = false;  // the BPM was found in a file read into the record
};

// One bunch of the file.
struct tbt_bunch_struct {
  support::farray<tbt_bpm_struct, 0, max_tbt_bpm> bpm;
  int ix_rf_bucket = 0;
  int ix_bunch = 0;  // number of the bunch in the file's bunch pattern
  double current = 0;
};

// Name of a BPM index: 8 characters, blank-padded; 8 NUL characters for an
// index without a name, which equal no instrument name of a file.
struct tbt_bpm_info_struct {
  std::string name = std::string(8, '\0');
};

// Shaker phases of one turn, radians, multiples of 2 pi / 512.
struct tbt_shaker_phase_struct {
  double a_phase = 0;
  double b_phase = 0;
  // The turn's row of the BPM the phases were taken from was read; a turn
  // without it has no phase to compare with.
  bool measured = true;
};

// Drive phases of one turn, work space of the resonance analysis.
struct tbt_resonance_phase_struct {
  double a_phase = 0, b_phase = 0;
  double cos_a = 0, sin_a = 0;
  double cos_b = 0, sin_b = 0;
};

struct tbt_all_data_struct {
  alloc_array<tbt_bunch_struct> bunch;  // one entry per bunch, in file order
  // Shaker phases, one entry per turn kept. Allocated once they are taken
  // (from the first named BPM after the record's start); `resonance` is
  // allocated together with them.
  alloc_array<tbt_shaker_phase_struct> shaker;
  alloc_array<tbt_resonance_phase_struct> resonance;
  support::farray<tbt_bpm_info_struct, 0, max_tbt_bpm> bpm;  // name of each BPM index
  double total_current = 0;                                  // mA
  std::string time_stamp = std::string(24, ' ');
  std::string data_file = std::string(200, ' ');
  int condx_number = -1;
  int file_number = -1;
  int particle = 0;
  bool shake_at_reflection_tune_a = false;
  bool shake_at_reflection_tune_b = false;
};

// The BPM name table of the raw data: the 8-character name of BPM index ix
// (1..113), or 8 NUL characters for 0 and 114..150.
std::string tbt_bpm_table_name(int ix);

// Gives indexes 1..113 of the record their names from the table.
void set_tbt_bpm_names(tbt_all_data_struct& tbt);

// Card of the raw data file (0..3) that holds physical button b (1..4):
// buttons 1, 2, 3, 4 come from cards 1, 2, 0, 3.
int ix_button(int b);

// 2 pi / 512, the angle of one step of the 9-bit shaker phase fields.
constexpr double f_rad = 0.01227184630308513;

// Loads raw data file `tbt_file_num` and puts its contents into `tbt`.
// but_correct: 1 raw buttons, 2 pedestal subtracted, 3 pedestal subtracted
// and divided by the gain factor. init_needed: the first file of a record.
// err: true when the file could not be loaded. use_last_turn (default true):
// keep every turn of the file, else one fewer. tbt_nturn_avg: the number of
// turns of each bunch that get a position from the nonlinear reconstruction
// (absent: every turn).
void tbt_read_data_file(int tbt_file_num, int but_correct, bool init_needed, tbt_all_data_struct& tbt, bool& err,
                        std::optional<bool> use_last_turn = std::nullopt,
                        std::optional<int> tbt_nturn_avg = std::nullopt);

}  // namespace tbt
