// Raw BPM data files (tbpm system, layout version 3): readers and accessors.
//
// The library holds exactly one loaded file in process-wide state. A read
// that finds and opens its file replaces the loaded one; a read that cannot
// find or open its file leaves the previous file loaded.
//
// Readers return 0 on success and 1 on failure. Accessors return the
// sentinels -999 / -999.0 (or an array whose one element is the sentinel)
// for a bad argument or when no file is loaded.
//
// Cards are numbered 0..3 in the file's card order: card 0 = button 3 (TI),
// card 1 = button 1 (BI), card 2 = button 2 (BO), card 3 = button 4 (TO).
// Arrays of one instrument hold its rows, bunch-major: element
// w = bunch_ordinal0 * num_turns + turn0. They hold the rows the file held,
// at most num_bunches * num_turns: rows behind them are not in the file.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tbpmfio {

// Particle species.
enum s_SPECIES_ID : std::int32_t {
  sUNKNOWN_SPECIES = -1,
  sPOSITRONS = 0,
  sELECTRONS = 1,
  sDUAL = 2,
};

inline constexpr std::int32_t tbpm_integer_sentinel = -999;
inline constexpr float tbpm_float_sentinel = -999.0f;

// ---------------------------------------------------------------- readers
// Reads file number *file_idx ("RD-%06d.dat" in the "%02d/" subdirectory of
// file_idx / 1000) from the online raw-data tree, else from the offline tree.
int tbpm_read_rawfile(const std::int32_t* file_idx);
// Reads the file at the given path.
int tbpm_read_rawfile_from_fullfilename(const char* paramfilename);
// Common body: a non-empty paramfilename is used as the path, else file_idx.
int tbpm_read_rawfile_extended(const std::int32_t* file_idx, const char* paramfilename);

// ------------------------------------------------- whole-file accessors
std::int32_t tbpm_rawfile_num_instruments();
std::int32_t tbpm_rawfile_num_bunches();
std::int32_t tbpm_rawfile_num_turns();
std::int32_t tbpm_rawfile_condx_number();
float tbpm_rawfile_dara_current();      // beam current, mA
std::int32_t tbpm_rawfile_dara_current_raw();

// Text copies into the caller's buffer of `size` bytes (cut to size - 1
// characters and terminated). Result 0, or 1 when no file is loaded (the
// buffer then holds an empty text).
int tbpm_rawfile_timestamp_(char* timestamp, std::size_t size);
int tbpm_rawfile_timing_setup_(char* timing, std::size_t size);
int tbpm_rawfile_full_filename_(char* full_filename, std::size_t size);
// Location of the next instrument in file order and 0; after the last one
// an empty name and 1, and the iteration starts again at the first.
int tbpm_rawfile_inst_names_(char* name, std::size_t size);

// Register index (0..39) of the bunch pattern; another index: -999.
std::int32_t tbpm_rawfile_bunch_pattern(std::int32_t index);
// Species of the file header's species text (exact, case-sensitive).
s_SPECIES_ID tbpm_rawfile_species();
// Species of bunch slot `bunch` (bunch number - 1, 0..640) by timing setup.
std::int32_t tbpm_rawfile_species_by_bunch(std::int32_t bunch);
// num_bunches elements: species / bunch number (1..640) of each bunch
// ordinal, in rising bunch number. Sentinel array when no file is loaded.
const std::int32_t* tbpm_rawfile_species_ptr();
const std::int32_t* tbpm_rawfile_bunches_enabled_ptr();
// RF bucket of bunch number `bunch` (1..640), by the timing setup.
std::int32_t tbpm_rawfile_rf_bucket(std::int32_t bunch);

// ---------------------------------------------- per-instrument accessors
// inst_location: a terminated text of at least 2 characters; it is stripped
// of leading and trailing white space IN PLACE, then compared exactly with
// the instruments' locations; a location that two instruments of the file
// share is not found. bunch: ordinal 1..num_bunches. button: card 0..3.
// Pedestal and gain coefficient of the calibration of the timing block (0 or
// 1) that sampled the bunch; unknown location gives 1.0.
float tbpm_rawfile_pedestal(char* inst_location, const std::int32_t* bunch, const std::int32_t* button);
float tbpm_rawfile_gain_factor(char* inst_location, const std::int32_t* bunch, const std::int32_t* button);
// Arrays of the loaded file (valid until the next read that opens a file).
// Bad argument: the sentinel array; unknown location or plane: nullptr.
const std::int32_t* tbpm_rawfile_raw_ptr(char* inst_location, const std::int32_t* button);
const float* tbpm_rawfile_tbt_ptr(char* inst_location, const std::int32_t* button);
const float* tbpm_rawfile_pos_ptr(char* inst_location, const std::int32_t* plane);          // 0 x, 1 y
const std::int32_t* tbpm_rawfile_phase_ptr(char* inst_location, const std::int32_t* plane);  // 0 x, 1 y, 2 other bits
const std::int32_t* tbpm_rawfile_whole_phase_ptr(char* inst_location);

}  // namespace tbpmfio
