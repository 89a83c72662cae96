/*
 * Binds each row of the header, trov, instrument and data-row field-spec tables to the record
 * fields its conversions fill, and writes the loaded header sections back out. Each bind function
 * takes a record pointer. A null pointer leaves every row with a null first target, so the section
 * walk skips those rows. The writers bind the loaded record, then run the section walk in write
 * mode to tbpmfio_file_pointer, so a bind must come before each walk.
 */
#include "tbpmfio/code/tbpmfio_bind.hpp"

#include <initializer_list>

#include "tbpmfio/code/tbpmfio_state.hpp"

namespace tbpmfio {

namespace {

// T gives the value's kind, address and byte size. For a text array the size is the whole array N,
// so at most N-1 characters and the terminator are stored.
TBPMFIO_TARGET T(std::int32_t& v) { return {TBPMFIO_INT, &v, sizeof v}; }
TBPMFIO_TARGET T(float& v) { return {TBPMFIO_FLOAT, &v, sizeof v}; }
template <std::size_t N>
TBPMFIO_TARGET T(char (&s)[N]) {
  return {TBPMFIO_TEXT, s, N};
}

// Binds exactly the row's targets, in the order of its conversions; a
// null record leaves the row with no target.
void bind(TBPMFIO_FIELD_SPEC* specs, int id, bool on, std::initializer_list<TBPMFIO_TARGET> t) {
  // Zero-initialised, so the targets after the list have a null address, which ends the row's
  // targets for bound_targets. With on false, all of them stay null.
  TBPMFIO_TARGET addrs[TBPMFIO_NUM_TARGETS] = {};
  int i = 0;
  if (on)
    for (const TBPMFIO_TARGET& x : t) addrs[i++] = x;
  tbpmfio_map_addresses_to_field(specs, id, addrs);
}

// Placeholder target of the file header's Trigger row (no field).
char trigger_placeholder[2];

}  // namespace

void tbpmfio_bind_file_header(RDV3_FILE_HEADER* h) {
  // The dummy only gives the reference an object to name. With on false, no address into it is
  // stored, so its contents are never read.
  RDV3_FILE_HEADER dummy;
  RDV3_FILE_HEADER& r = h ? *h : dummy;
  const bool on = h != nullptr;
  TBPMFIO_FIELD_SPEC* s = RDV3_header_specs;
  bind(s, 0, on, {T(r.instrument_type)});
  bind(s, 1, on, {T(r.command_ID)});
  bind(s, 2, on, {T(r.file_type)});
  bind(s, 3, on, {T(r.file_id)});
  bind(s, 4, on, {T(r.file_version)});
  bind(s, 5, on, {T(r.timestamp)});
  bind(s, 6, on, {T(r.core_commstruct_rev)});
  bind(s, 7, on, {T(r.platform_commstruct_rev)});
  bind(s, 8, on, {T(r.bunch_patt_name)});
  // One INT target spans the whole register array; the bunch-pattern input and output index 40
  // int32 registers from this address.
  bind(s, 9, on, {{TBPMFIO_INT, r.bunch_pattern, sizeof r.bunch_pattern}});
  bind(s, 10, on, {T(r.species_name)});
  bind(s, 11, on, {T(r.num_instruments)});
  bind(s, 12, on, {T(r.num_bunches)});
  bind(s, 13, on, {T(r.num_turns)});
  bind(s, 14, on, {T(r.turn_spacing)});
  bind(s, 15, on, {T(r.timing_setup)});
  // A non-null target keeps the Trigger row in the walk. As a two-byte text it holds at most one
  // character, and every header shares it.
  bind(s, 16, on, {T(trigger_placeholder)});
}

void tbpmfio_bind_trov_header(RDV3_TROV_HEADER* t) {
  RDV3_TROV_HEADER dummy;
  RDV3_TROV_HEADER& r = t ? *t : dummy;
  const bool on = t != nullptr;
  bind(RDV3_trov_specs, 0, on, {T(r.condx)});
  bind(RDV3_trov_specs, 1, on, {T(r.raw_current)});
  bind(RDV3_trov_specs, 2, on, {T(r.mA_current)});
}

void tbpmfio_bind_instrument(RDV3_INST_DATA* in) {
  RDV3_INST_DATA dummy;
  RDV3_INST_DATA& r = in ? *in : dummy;
  const bool on = in != nullptr;
  TBPMFIO_FIELD_SPEC* s = RDV3_inst_header_specs;
  // One row of eight targets over a 2 x 4 array in row-major order: [0][0]..[0][3], then
  // [1][0]..[1][3].
  auto bind8 = [&](int id, auto& a) {
    bind(s, id, on, {T(a[0][0]), T(a[0][1]), T(a[0][2]), T(a[0][3]), T(a[1][0]), T(a[1][1]), T(a[1][2]), T(a[1][3])});
  };
  bind(s, 0, on, {T(r.location)});
  bind(s, 1, on, {T(r.hostname)});
  bind(s, 2, on, {T(r.IP_address)});
  bind(s, 3, on, {T(r.detector_type)});
  bind(s, 4, on, {T(r.horz_coeff), T(r.vert_coeff)});
  bind(s, 5, on, {T(r.ldr_name)});
  bind(s, 6, on, {T(r.build_timestamp)});
  bind(s, 7, on, {T(r.fpga_maj), T(r.fpga_min)});
  bind(s, 8, on, {T(r.fpga_id[0]), T(r.fpga_id[1]), T(r.fpga_id[2]), T(r.fpga_id[3])});
  bind(s, 9, on, {T(r.timing_setup)});
  bind(s, 10, on, {T(r.num_turns)});
  bind(s, 11, on, {T(r.turn_counter)});
  bind(s, 12, on, {T(r.turn_spacing)});
  bind(s, 13, on, {T(r.trigger)});
  bind(s, 14, on, {T(r.bp_offsets[0]), T(r.bp_offsets[1])});
  bind(s, 15, on, {T(r.ctmd)});
  bind(s, 16, on, {T(r.btmds[0]), T(r.btmds[1])});
  bind(s, 17, on, {T(r.block_delays[0]), T(r.block_delays[1])});
  bind8(18, r.chan_delays);
  bind8(19, r.gain_settings);
  bind8(20, r.gain_codes);
  bind8(21, r.gain_coeffs);
  bind8(22, r.pedestals);
  bind(s, 23, on, {T(r.dig_temp_c)});
  bind(s, 24, on, {T(r.card_temps_c[0]), T(r.card_temps_c[1]), T(r.card_temps_c[2]), T(r.card_temps_c[3])});
  // Only element [0] of each of the two sub-arrays is bound, giving one value per first index.
  bind(s, 25, on, {T(r.adc_saturation[0][0]), T(r.adc_saturation[1][0])});
  bind(s, 26, on, {T(r.adc_high[0][0]), T(r.adc_high[1][0])});
  bind(s, 27, on, {T(r.adc_low[0][0]), T(r.adc_low[1][0])});
}

void tbpmfio_bind_data_row(TBPMFIO_ROW_VALUES* v) {
  TBPMFIO_ROW_VALUES dummy;
  TBPMFIO_ROW_VALUES& r = v ? *v : dummy;
  bind(RDV3_raw_data_spec, 0, v != nullptr,
       {T(r.timing_block), T(r.phase_word), T(r.card[0]), T(r.card[1]), T(r.card[2]), T(r.card[3])});
}

// Writer side: the header sections of the loaded file to tbpmfio_file_pointer.
int tbpmfio_write_file_header() {
  // Only s.out is set; in write mode the walk and the output operations read only that field.
  if (tbpmfio_file_pointer == nullptr || !p_v3_file_header) return 1;
  TBPMFIO_STREAM s;
  s.out = tbpmfio_file_pointer;
  // This rewrites the shared RDV3_header_specs targets, so the last bind before a walk decides
  // which record is written.
  tbpmfio_bind_file_header(p_v3_file_header.get());
  tbpmfio_rw_file_header(&s, TBPMFIO_WRITE);
  std::fputc('\n', tbpmfio_file_pointer);
  return 0;
}

int tbpmfio_write_instrument_header() {
  if (tbpmfio_file_pointer == nullptr || p_v3_inst_array.empty()) return 1;
  TBPMFIO_STREAM s;
  s.out = tbpmfio_file_pointer;
  // Only the first instrument of the loaded array is written.
  tbpmfio_bind_instrument(&p_v3_inst_array.front());
  tbpmfio_rw_instrument_header(&s, TBPMFIO_WRITE);
  std::fputc('\n', tbpmfio_file_pointer);
  return 0;
}

}  // namespace tbpmfio
