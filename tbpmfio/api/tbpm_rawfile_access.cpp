// Accessors of the loaded raw BPM data file.
#include <cstdio>
#include <cstring>
#include <vector>

#include "tbpmfio/api/tbpm_rawfile.hpp"
#include "tbpmfio/api/tbpm_rawfile_arrays.hpp"
#include "tbpmfio/code/tbpmfio_state.hpp"

namespace tbpmfio {

namespace {

// Both headers must exist; a read that cannot open its file leaves them as they were.
bool loaded() { return p_v3_file_header != nullptr && p_v3_trov_header != nullptr; }

// snprintf cuts the text to size - 1 characters and always terminates; a null buffer or size 0 is
// left untouched.
void copy_text(char* dst, std::size_t size, const char* src) {
  if (dst == nullptr || size == 0) return;
  std::snprintf(dst, size, "%s", src);
}

// A location of fewer than 2 characters (before stripping) is a bad argument.
bool location_ok(char* loc) {
  // The length test looks at the text before stripping, so two blanks pass and are stripped to an
  // empty text before the search.
  if (loc == nullptr || std::strlen(loc) < 2) return false;
  tbpmfio_strip(loc);
  return true;
}

// The instrument with that location. A location that two instruments of
// the file share names neither: it is not found.
RDV3_INST_DATA* find_instrument(const char* loc) {
  // The first instrument whose location matches decides: if that name is shared, the search ends
  // with nullptr rather than trying later instruments.
  if (!loaded()) return nullptr;
  for (RDV3_INST_DATA& in : p_v3_inst_array)
    if (std::strcmp(in.location, loc) == 0) return in.location_shared ? nullptr : &in;
  return nullptr;
}

// The int count holds because the reader rejects files of more than 0x7FFFFFFF rows per
// instrument.
template <class T, class A>
tbpm_array<T> whole(const std::vector<T, A>& v) {
  // An instrument whose block holds no rows has an array of no elements,
  // which is not the "no array" of a location that is not found.
  static const T no_rows{};
  if (v.empty()) return {&no_rows, 0};
  return {v.data(), static_cast<int>(v.size())};
}

// The value is rewritten on each call, so the one element reads -999 whatever the shared variable
// held before.
tbpm_array<std::int32_t> int_sentinel() {
  Integer_Constant = -999;
  return {&Integer_Constant, 1};
}

tbpm_array<float> float_sentinel() {
  Float_Constant = -999.0f;
  return {&Float_Constant, 1};
}

// Checks run in order: the location is stripped first, even when bunch or button then fail. The
// bunch is range-checked against 640, then against the instrument's timing blocks. Example: bunch
// 3 of a file with 2 bunches gives -999; an unknown location gives 1.0.
float calibration(char* loc, const std::int32_t* bunch, const std::int32_t* button, bool gain) {
  if (!location_ok(loc)) return -999.0f;
  if (bunch == nullptr || button == nullptr || *bunch < 1 || *bunch > 640 || *button < 0 || *button > 3)
    return -999.0f;
  if (!loaded()) return -999.0f;
  const RDV3_INST_DATA* in = find_instrument(loc);
  if (in == nullptr) return 1.0f;
  // A bunch ordinal beyond the file's bunches has no timing block.
  if (static_cast<std::size_t>(*bunch) > in->timing_blocks.size()) return -999.0f;
  // The calibration of the timing block that sampled the bunch: the one its
  // rows were corrected with.
  const int tb = in->timing_blocks[static_cast<std::size_t>(*bunch - 1)];
  if (tb != 0 && tb != 1) return 1.0f;  // no calibration belongs to another block
  return gain ? in->gain_coeffs[tb][*button] : in->pedestals[tb][*button];
}

}  // namespace

// Each count reads the loaded header, else -999.
std::int32_t tbpm_rawfile_num_instruments() { return loaded() ? p_v3_file_header->num_instruments : -999; }
std::int32_t tbpm_rawfile_num_bunches() { return loaded() ? p_v3_file_header->num_bunches : -999; }
std::int32_t tbpm_rawfile_num_turns() { return loaded() ? p_v3_file_header->num_turns : -999; }
std::int32_t tbpm_rawfile_condx_number() { return loaded() ? p_v3_trov_header->condx : -999; }
float tbpm_rawfile_dara_current() { return loaded() ? p_v3_trov_header->mA_current : -999.0f; }
std::int32_t tbpm_rawfile_dara_current_raw() { return loaded() ? p_v3_trov_header->raw_current : -999; }

// Without a loaded file the buffer gets an empty text and the result is 1.
int tbpm_rawfile_timestamp_(char* timestamp, std::size_t size) {
  copy_text(timestamp, size, loaded() ? p_v3_file_header->timestamp : "");
  return loaded() ? 0 : 1;
}

int tbpm_rawfile_timing_setup_(char* timing, std::size_t size) {
  copy_text(timing, size, loaded() ? p_v3_file_header->timing_setup : "");
  return loaded() ? 0 : 1;
}

int tbpm_rawfile_full_filename_(char* full_filename, std::size_t size) {
  copy_text(full_filename, size, loaded() ? p_v3_file_header->full_filename : "");
  return loaded() ? 0 : 1;
}

// inst_count_g is the shared position of the iteration; the reader sets it to 0 for each new file.
// Example with 3 instruments: three calls give 0 with each location, the fourth gives 1 and an
// empty text, and the fifth starts over with the first.
int tbpm_rawfile_inst_names_(char* name, std::size_t size) {
  const std::size_t count = loaded() ? p_v3_inst_array.size() : 0;
  if (inst_count_g < 0 || static_cast<std::size_t>(inst_count_g) >= count) {
    inst_count_g = 0;
    copy_text(name, size, "");
    return 1;
  }
  copy_text(name, size, p_v3_inst_array[static_cast<std::size_t>(inst_count_g)].location);
  ++inst_count_g;
  return 0;
}

// Registers 0..39; any other index, or no loaded file, gives -999.
std::int32_t tbpm_rawfile_bunch_pattern(std::int32_t index) {
  if (!loaded() || index < 0 || index > 39) return -999;
  return p_v3_file_header->bunch_pattern[index];
}

s_SPECIES_ID tbpm_rawfile_species() {
  if (!loaded()) return sUNKNOWN_SPECIES;
  const char* s = p_v3_file_header->species_name;
  if (std::strcmp(s, "POSITRONS") == 0) return sPOSITRONS;
  if (std::strcmp(s, "ELECTRONS") == 0) return sELECTRONS;
  if (std::strcmp(s, "DUAL") == 0) return sDUAL;
  return sUNKNOWN_SPECIES;
}

// Here bunch is the slot 0..640. In the 14ns setups odd slots are electrons: slot 3 gives
// sELECTRONS, slot 4 sPOSITRONS.
std::int32_t tbpm_rawfile_species_by_bunch(std::int32_t bunch) {
  if (!loaded() || bunch < 0 || bunch > 640) return -999;
  const char* ts = p_v3_file_header->timing_setup;
  auto is = [ts](const char* x) { return std::strcmp(ts, x) == 0; };
  if (is("4ns_P_VAR_G") || is("4ns_P_FIX_G")) return sPOSITRONS;
  if (is("4ns_E_VAR_G") || is("4ns_E_FIX_G")) return sELECTRONS;
  if (is("14ns_VAR_G") || is("14ns_FIX_G")) return bunch % 2 == 1 ? sELECTRONS : sPOSITRONS;
  return sUNKNOWN_SPECIES;
}

// Only the timing setup's first character decides. Example: bunch 3 gives bucket 6 under '4' and 7
// * 2 + 1 = 15 under '1'; bunch 184 under '1' gives -999.
std::int32_t tbpm_rawfile_rf_bucket(std::int32_t bunch) {
  if (!loaded() || bunch <= 0) return -999;
  const char c = p_v3_file_header->timing_setup[0];
  if (c == '4') return bunch <= 640 ? 2 * bunch : -999;
  if (c == '1') return bunch <= 183 ? 7 * (bunch - 1) + 1 : -999;
  return -999;
}

// Walks the bunch pattern from register 0, bit 0: the k-th set bit is
// bunch ordinal k + 1.
static tbpm_array<std::int32_t> fill_by_pattern(bool species) {
  // Both arrays live in the first instrument's record and are refilled on each call. Example:
  // register 0 holding 5 (bits 0 and 2) gives ordinals 1 and 2 the bunch numbers 1 and 3; set bits
  // beyond the array's size are counted but not stored.
  if (!loaded() || p_v3_inst_array.empty()) return int_sentinel();
  std::vector<std::int32_t>& dst =
      species ? p_v3_inst_array.front().Species_By_Bunch : p_v3_inst_array.front().Enabled_Bunches;
  if (dst.empty()) return int_sentinel();
  std::size_t k = 0;
  for (int r = 0; r < 40; ++r)
    for (int b = 0; b < 16; ++b)
      if ((p_v3_file_header->bunch_pattern[r] >> b) & 1) {
        const int slot = 16 * r + b;
        if (k < dst.size()) dst[k] = species ? tbpm_rawfile_species_by_bunch(slot) : slot + 1;
        ++k;
      }
  return whole(dst);
}

tbpm_array<std::int32_t> tbpm_species_array() { return fill_by_pattern(true); }
tbpm_array<std::int32_t> tbpm_enabled_array() { return fill_by_pattern(false); }
const std::int32_t* tbpm_rawfile_species_ptr() { return tbpm_species_array().p; }
const std::int32_t* tbpm_rawfile_bunches_enabled_ptr() { return tbpm_enabled_array().p; }

float tbpm_rawfile_pedestal(char* inst_location, const std::int32_t* bunch, const std::int32_t* button) {
  return calibration(inst_location, bunch, button, false);
}

float tbpm_rawfile_gain_factor(char* inst_location, const std::int32_t* bunch, const std::int32_t* button) {
  return calibration(inst_location, bunch, button, true);
}

// The card index picks from a table in the header's card order: card 0 TI, 1 BI, 2 BO, 3 TO. A bad
// location yields the sentinel before the button is looked at.
tbpm_array<std::int32_t> tbpm_raw_array(char* loc, const std::int32_t* button) {
  if (!location_ok(loc) || button == nullptr || *button < 0 || *button > 3) return int_sentinel();
  RDV3_INST_DATA* in = find_instrument(loc);
  if (in == nullptr) return {};
  const rows_vector<std::int32_t>* a[4] = {&in->TIraw, &in->BIraw, &in->BOraw, &in->TOraw};
  return whole(*a[*button]);
}

tbpm_array<float> tbpm_tbt_array(char* loc, const std::int32_t* button) {
  if (!location_ok(loc) || button == nullptr || *button < 0 || *button > 3) return float_sentinel();
  RDV3_INST_DATA* in = find_instrument(loc);
  if (in == nullptr) return {};
  const rows_vector<float>* a[4] = {&in->TIcorrected, &in->BIcorrected, &in->BOcorrected, &in->TOcorrected};
  return whole(*a[*button]);
}

// A null plane pointer is a bad argument (sentinel); a plane other than 0 or 1 is an unknown plane
// (nullptr).
tbpm_array<float> tbpm_pos_array(char* loc, const std::int32_t* plane) {
  if (!location_ok(loc) || plane == nullptr) return float_sentinel();
  RDV3_INST_DATA* in = find_instrument(loc);
  if (in == nullptr) return {};
  if (*plane == 0) return whole(in->Xpos);
  if (*plane == 1) return whole(in->Ypos);
  return {};
}

// Plane 2 gives the phase word's low 8 bits, stored by the reader with the x and y fields.
tbpm_array<std::int32_t> tbpm_phase_array(char* loc, const std::int32_t* plane) {
  if (!location_ok(loc) || plane == nullptr) return int_sentinel();
  RDV3_INST_DATA* in = find_instrument(loc);
  if (in == nullptr) return {};
  if (*plane == 0) return whole(in->X_phase_words);
  if (*plane == 1) return whole(in->Y_phase_words);
  if (*plane == 2) return whole(in->Other_phase_words);
  return {};
}

tbpm_array<std::int32_t> tbpm_whole_phase_array(char* loc) {
  if (!location_ok(loc)) return int_sentinel();
  RDV3_INST_DATA* in = find_instrument(loc);
  if (in == nullptr) return {};
  return whole(in->phase_words);
}

// No uint8 sentinel exists, so a bad location also gives no array.
tbpm_array<std::uint8_t> tbpm_measured_array(char* loc) {
  if (!location_ok(loc)) return {};
  RDV3_INST_DATA* in = find_instrument(loc);
  if (in == nullptr) return {};
  return whole(in->measured);
}

// These pointer-only forms drop the element count that the tbpm_array forms carry.
const std::int32_t* tbpm_rawfile_raw_ptr(char* l, const std::int32_t* b) { return tbpm_raw_array(l, b).p; }
const float* tbpm_rawfile_tbt_ptr(char* l, const std::int32_t* b) { return tbpm_tbt_array(l, b).p; }
const float* tbpm_rawfile_pos_ptr(char* l, const std::int32_t* p) { return tbpm_pos_array(l, p).p; }
const std::int32_t* tbpm_rawfile_phase_ptr(char* l, const std::int32_t* p) { return tbpm_phase_array(l, p).p; }
const std::int32_t* tbpm_rawfile_whole_phase_ptr(char* l) { return tbpm_whole_phase_array(l).p; }

}  // namespace tbpmfio
