// Writer of raw BPM data files (tbpm layout version 3, "RD-%06d.dat") for
// fixtures, benchmarks and the sample data.
//
// Directory layout under a root R (the value of TROV_ONLINE for the online
// tree, or the offline root):
//     R/instr/data/tbpmII/raw/file.idx          number file of the TBT kind
//     R/instr/data/tbpmII/raw/NN/RD-nnnnnn.dat  NN = file number / 1000, "%02d"
//
// Button values are given per PHYSICAL button 1..4; the writer puts them in
// the file's card order (card 0..3 = buttons 3, 1, 2, 4). Calibration arrays
// (pedestals, gain coefficients) are given per timing block 0..1 and per
// physical button as well.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace fixture_gen {

// Physical button index b (1..4) -> card (0..3) of the raw file, and back.
int rawfile_card_of_button(int b);   // 1->1, 2->2, 3->0, 4->3
int rawfile_button_of_card(int c);   // 0->3, 1->1, 2->2, 3->4

struct rawfile_instrument {
  std::string location;               // "12W", "47W_XBSM": the BPM's name
  std::string hostname = "bpmhost";
  std::string ip_address = "192.168.1.10";
  std::string detector_type = "ARC";
  float horz_coeff = 10.0f;
  float vert_coeff = 10.0f;
  std::string timing_setup;           // empty: the file's timing setup
  // [timing block 0..1][physical button 1..4 at index 0..3]
  std::array<std::array<float, 4>, 2> pedestals{};
  std::array<std::array<float, 4>, 2> gain_coeffs{{{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}}};
};

// Values of one data row: the four ADC values per physical button 1..4
// (index 0..3), the phase word and the timing block (0 or 1).
struct rawfile_row {
  std::array<std::int32_t, 4> button{};
  std::int32_t phase_word = 0;
  std::int32_t timing_block = 0;
};

// Gives the row of instrument `inst` (0-based index into instruments),
// bunch ordinal `bunch` (0-based, rising bunch number) and turn `turn` (0-based).
using rawfile_row_source = std::function<rawfile_row(int inst, int bunch, int turn)>;

struct rawfile_spec {
  int file_number = 1000;
  std::string timestamp = "Mon Dec 14 05:58:43 2026";
  std::string timing_setup = "4ns_P_VAR_G";
  std::string species = "POSITRONS";
  std::string command_id = "TBT_ACQUIRE";
  std::vector<int> bunches{1};        // recorded bunch numbers 1..640 (any order; written rising)
  int num_turns = 1;
  int turn_spacing = 1;
  int condx = 4711;
  int raw_current = 12345;
  float current_mA = 150.0f;
  std::vector<rawfile_instrument> instruments;
  rawfile_row_source rows;            // required
};

// Phase word from the horizontal and vertical 9-bit shaker phase counts
// (bits 19..27 and 10..18) and the 8 other bits (0..7).
std::int32_t rawfile_phase_word(int x_phase, int y_phase, int other_bits = 0);

// ADC value of a button signal: round(pedestal + gain_coeff * signal), so
// that the reader's correction (raw - pedestal) / gain_coeff gives the signal back.
std::int32_t rawfile_adc(double signal, float pedestal, float gain_coeff);

// "RD-003175.dat", "03/" for file 3175.
std::string rawfile_name(int file_number);
std::string rawfile_subdir(int file_number);
// R + "/instr/data/tbpmII/raw" (no trailing slash).
std::string rawfile_tree(const std::string& root);

// The whole file text. Throws std::invalid_argument on a value the layout
// cannot hold (ADC value outside 7 columns, phase word beyond 7 hex digits,
// timing block other than 0/1, bunch number outside 1..640, no row source).
std::string rawfile_text(const rawfile_spec& spec);
void write_rawfile(std::ostream& out, const rawfile_spec& spec);
// Writes rawfile_tree(root)/NN/RD-nnnnnn.dat (directories made as needed)
// and returns its path.
std::string write_rawfile(const std::string& root, const rawfile_spec& spec);
// Writes rawfile_tree(root)/file.idx holding `value` and returns its path.
std::string write_rawfile_number_file(const std::string& root, int value);

}  // namespace fixture_gen
