/*
 * Builds raw turn-by-turn BPM files as text and writes them into the raw tree. rawfile_text emits
 * the file header, a facility header and one block per instrument. Each instrument's calibration
 * rows are reordered from physical-button order into card order. Its data rows come from the
 * spec's row callback, one per bunch and turn. write_rawfile places that text at
 * tree/NN/RD-nnnnnn.dat, and write_rawfile_number_file writes the tree's file.idx on its own.
 */
#include "tools/fixture_gen/rawfile_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fixture_gen {

namespace {

// Physical button held by each card, the inverse of the table in rawfile_card_of_button: card 0
// holds button 3, and button 3 maps back to card 0.
constexpr int card_button[4] = {3, 1, 2, 4};

// printf into a std::string.
template <class... A>
void put(std::string& out, const char* fmt, A... a) {
  char buf[512];
  // snprintf returns the length it wanted, so n >= 512 means the line would have been cut; it is
  // rejected instead of silently truncated.
  int n = std::snprintf(buf, sizeof buf, fmt, a...);
  if (n < 0 || n >= static_cast<int>(sizeof buf)) throw std::invalid_argument("rawfile writer: line too long");
  out.append(buf, static_cast<std::size_t>(n));
}

// Pads the name to 18 columns before ": ", so "Species" is followed by 11 spaces and the header
// values line up.
void label(std::string& out, const char* name) { put(out, "%-18s: ", name); }

}  // namespace

int rawfile_card_of_button(int b) {
  // Index 0 is unused so the button number indexes directly, e.g. b = 3 gives card 0.
  static constexpr int card[5] = {-1, 1, 2, 0, 3};
  if (b < 1 || b > 4) throw std::invalid_argument("rawfile_card_of_button: button outside 1..4");
  return card[b];
}

int rawfile_button_of_card(int c) {
  if (c < 0 || c > 3) throw std::invalid_argument("rawfile_button_of_card: card outside 0..3");
  return card_button[c];
}

std::int32_t rawfile_phase_word(int x_phase, int y_phase, int other_bits) {
  // Each field is masked to its width so an oversized count wraps rather than spilling into the
  // next field; x = 1, y = 2, other = 3 gives 524288 + 2048 + 3 = 526339.
  return static_cast<std::int32_t>(((x_phase & 511u) << 19) | ((y_phase & 511u) << 10) | (other_bits & 255u));
}

std::int32_t rawfile_adc(double signal, float pedestal, float gain_coeff) {
  // For example, pedestal 12, gain 2 and signal 100.4 give 212.8, which rounds to 213.
  return static_cast<std::int32_t>(std::lround(static_cast<double>(pedestal) + static_cast<double>(gain_coeff) * signal));
}

std::string rawfile_name(int file_number) {
  char buf[32];
  // Numbers above 999999 simply widen the name beyond six digits.
  std::snprintf(buf, sizeof buf, "RD-%06d.dat", file_number);
  return buf;
}

std::string rawfile_subdir(int file_number) {
  char buf[32];
  // Thousands of the file number, so 3175 gives "03/"; the trailing slash lets write_rawfile
  // append the name directly.
  std::snprintf(buf, sizeof buf, "%02d/", file_number / 1000);
  return buf;
}

std::string rawfile_tree(const std::string& root) {
  std::string r = root;
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r + "/instr/data/tbpmII/raw";
}

std::string rawfile_text(const rawfile_spec& spec) {
  // Every data row comes from this callback.
  if (!spec.rows) throw std::invalid_argument("rawfile writer: no row source");
  std::vector<int> bunches = spec.bunches;
  // Sorted so the bunch ordinal passed to rows follows rising bunch number; duplicates are kept,
  // each counted in nb and written.
  std::sort(bunches.begin(), bunches.end());
  std::array<std::int32_t, 40> pattern{};
  for (int b : bunches) {
    if (b < 1 || b > 640) throw std::invalid_argument("rawfile writer: bunch number outside 1..640");
    // Bunch b sets bit (b-1)%16 of word (b-1)/16, so bunch 17 sets bit 0 of word 1; 40 words of 16
    // bits cover 640 bunches.
    pattern[static_cast<std::size_t>((b - 1) / 16)] |= 1 << ((b - 1) % 16);
  }
  const int nb = static_cast<int>(bunches.size());
  const int nt = spec.num_turns;

  std::string out;
  // Roughly 48 characters per data row plus room for the headers; max keeps a negative turn count
  // from turning into a huge size.
  out.reserve(static_cast<std::size_t>(spec.instruments.size()) * static_cast<std::size_t>(nb) *
                  static_cast<std::size_t>(std::max(nt, 0)) * 48 + 4096);
  // File header.
  label(out, "Instrument_Type"); put(out, "%s\n", "TBPM");
  label(out, "Command_ID"); put(out, "%s\n", spec.command_id.c_str());
  label(out, "File_type"); put(out, "%s\n", "RAW_TBT");
  label(out, "File_ID"); put(out, "%d\n", spec.file_number);
  label(out, "File_Version"); put(out, "%d\n", 3);
  label(out, "Timestamp"); put(out, "%s\n", spec.timestamp.c_str());
  label(out, "Core_commstruct_v"); put(out, "%010d\n", 20120101);
  label(out, "Plat_commstruct_v"); put(out, "%010d\n", 20120202);
  label(out, "Bunch_Patt_Name"); out += "****\n";
  label(out, "Bunch_Patt_(hex)");
  // Words go out highest first, 39 down to 0, in unpadded uppercase hex, each followed by a space.
  for (int r = 39; r >= 0; --r) put(out, "%X ", static_cast<unsigned>(pattern[static_cast<std::size_t>(r)]));
  out += "\n";
  label(out, "Species"); put(out, "%s\n", spec.species.c_str());
  label(out, "Num_Instruments"); put(out, "%d\n", static_cast<int>(spec.instruments.size()));
  label(out, "Number_of_Bunches"); put(out, "%d\n", nb);
  label(out, "Number_of_Turns"); put(out, "%d\n", nt);
  label(out, "Turn_Spacing"); put(out, "%d\n", spec.turn_spacing);
  label(out, "Timing_Setup"); put(out, "%s\n", spec.timing_setup.c_str());
  label(out, "Trigger"); out += "****\n\n";
  // Facility header.
  label(out, "TROV CONDX"); put(out, "%d\n", spec.condx);
  label(out, "DARA Current Raw"); put(out, "%d\n", spec.raw_current);
  label(out, "DARA Current mA"); put(out, "%f\n", static_cast<double>(spec.current_mA));
  out += "\n";

  for (std::size_t i = 0; i < spec.instruments.size(); ++i) {
    const rawfile_instrument& in = spec.instruments[i];
    // Takes a per-physical-button array and returns the value for card c, e.g. card 0 reads index
    // 2 (button 3).
    auto by_card = [](const std::array<float, 4>& v, int c) {
      return static_cast<double>(v[static_cast<std::size_t>(card_button[c] - 1)]);
    };
    label(out, "Location"); put(out, "%s\n", in.location.c_str());
    label(out, "BPM_hostname"); put(out, "%s\n", in.hostname.c_str());
    label(out, "BPM_IP_Address"); put(out, "%s\n", in.ip_address.c_str());
    label(out, "Detector_Type"); put(out, "%s\n", in.detector_type.c_str());
    label(out, "Detector_Coeffs");
    put(out, "%f  %f\n", static_cast<double>(in.horz_coeff), static_cast<double>(in.vert_coeff));
    label(out, "EXE_Name"); put(out, "%s\n", "tbpm_ldr");
    label(out, "EXE_Build_ID"); put(out, "%010d\n", 1234567);
    label(out, "Dig.Board_FPGA"); put(out, "%d.%d\n", 3, 7);
    label(out, "Front-End_FPGAs"); put(out, "%d %d %d %d\n", 11, 12, 13, 14);
    label(out, "Timing_Setup");
    // An instrument with an empty timing setup repeats the file's.
    put(out, "%s\n", (in.timing_setup.empty() ? spec.timing_setup : in.timing_setup).c_str());
    label(out, "Number_of_Turns"); put(out, "%d\n", nt);
    label(out, "Turn_sync_counter"); put(out, "%d\n", 100 + static_cast<int>(i));
    label(out, "Turn_spacing"); put(out, "%d\n", spec.turn_spacing);
    label(out, "Trigger"); put(out, "%s\n", "EXT");
    label(out, "Bunch_Pat_offsets"); put(out, "%d  %d\n", 0, 0);
    label(out, "Com_Turnmrk_Dly"); put(out, "%d\n", 5);
    label(out, "Blk_Turnmrk_Dlys"); put(out, "%d  %d\n", 1, 2);
    label(out, "Block_Delays"); put(out, "%d  %d\n", 3, 4);
    label(out, "Channel_Delays"); put(out, "%d  %d  %d  %d    %d  %d  %d  %d\n", 1, 2, 3, 4, 5, 6, 7, 8);
    label(out, "Gain_Settings"); put(out, "%d  %d  %d  %d    %d  %d  %d  %d\n", 0, 0, 0, 0, 0, 0, 0, 0);
    label(out, "Gain_Codes"); put(out, "%d  %d  %d  %d    %d  %d  %d  %d\n", 9, 9, 9, 9, 9, 9, 9, 9);
    // The first letter of the label picks the array; v[0] and v[1] are timing blocks 0 and 1,
    // giving four card values for each.
    for (const char* what : {"Gain_Coeffs", "Pedestals"}) {
      const auto& v = (what[0] == 'G') ? in.gain_coeffs : in.pedestals;
      label(out, what);
      put(out, "%f  %f  %f  %f    %f  %f  %f  %f\n", by_card(v[0], 0), by_card(v[0], 1), by_card(v[0], 2),
          by_card(v[0], 3), by_card(v[1], 0), by_card(v[1], 1), by_card(v[1], 2), by_card(v[1], 3));
    }
    label(out, "Digital_Temp_C"); put(out, "%3.1f\n", 41.5);
    label(out, "Card_Temps_C"); put(out, "%3.1f  %3.1f  %3.1f  %3.1f\n", 30.0, 30.5, 31.0, 31.5);
    label(out, "ADC_saturation"); put(out, "%04d    %04d\n", 8191, 8191);
    label(out, "ADC_High"); put(out, "%04d    %04d\n", 8000, 8000);
    label(out, "ADC_Low"); put(out, "%04d    %04d\n", 100, 100);
    out += "# Timing  Encoded     Card-0   Card-1   Card-2   Card-3\n";
    out += "# Block  Phase word   b3(TI)   b1(BI)   b2(BO)   b4(TO)\n";
    out += "--BEGIN DATA--\n";
    // Rows are bunch-major: all turns of bunch ordinal 0, then of ordinal 1, and so on.
    for (int b = 0; b < nb; ++b) {
      for (int t = 0; t < nt; ++t) {
        const rawfile_row row = spec.rows(static_cast<int>(i), b, t);
        if (row.timing_block != 0 && row.timing_block != 1)
          throw std::invalid_argument("rawfile writer: timing block other than 0 or 1");
        // 0xFFFFFFF is the largest value %07x prints in seven digits.
        if (row.phase_word < 0 || row.phase_word > 0xFFFFFFF)
          throw std::invalid_argument("rawfile writer: phase word beyond 7 hexadecimal digits");
        std::int32_t card[4];
        for (int c = 0; c < 4; ++c) {
          card[c] = row.button[static_cast<std::size_t>(card_button[c] - 1)];
          // These limits are what %7d prints in seven columns, the minus sign included.
          if (card[c] < -999999 || card[c] > 9999999)
            throw std::invalid_argument("rawfile writer: ADC value does not fit 7 columns");
        }
        put(out, "%d       %07x  %7d  %7d  %7d  %7d\n", row.timing_block, static_cast<unsigned>(row.phase_word),
            card[0], card[1], card[2], card[3]);
      }
    }
  }
  return out;
}

void write_rawfile(std::ostream& out, const rawfile_spec& spec) { out << rawfile_text(spec); }

std::string write_rawfile(const std::string& root, const rawfile_spec& spec) {
  const std::string dir = rawfile_tree(root) + "/" + rawfile_subdir(spec.file_number);
  std::filesystem::create_directories(dir);
  const std::string path = dir + rawfile_name(spec.file_number);
  // The text is built before the file is opened, so a spec that throws leaves no partial data file
  // behind.
  const std::string text = rawfile_text(spec);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  // Closing first flushes the stream, so a failed write shows up in the check that follows.
  f.close();
  if (!f) throw std::runtime_error("rawfile writer: cannot write " + path);
  return path;
}

std::string write_rawfile_number_file(const std::string& root, int value) {
  const std::string dir = rawfile_tree(root);
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/file.idx";
  std::ofstream f(path, std::ios::trunc);
  // The number is written with a trailing comma and newline.
  f << value << ",\n";
  f.close();
  if (!f) throw std::runtime_error("rawfile writer: cannot write " + path);
  return path;
}

}  // namespace fixture_gen
