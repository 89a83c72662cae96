// Array accessors with their element counts, shared by the tbpm_rawfile_
// operations and the binding module.
#pragma once
#include <cstdint>

namespace tbpmfio {

template <class T>
struct tbpm_array {
  const T* p = nullptr;  // nullptr: no array
  int n = 0;             // elements the array really holds
};

tbpm_array<std::int32_t> tbpm_raw_array(char* inst_location, const std::int32_t* button);
tbpm_array<float> tbpm_tbt_array(char* inst_location, const std::int32_t* button);
tbpm_array<float> tbpm_pos_array(char* inst_location, const std::int32_t* plane);
tbpm_array<std::int32_t> tbpm_phase_array(char* inst_location, const std::int32_t* plane);
tbpm_array<std::int32_t> tbpm_whole_phase_array(char* inst_location);
// 1 for each row that was read and converted, 0 for a row without measurement.
tbpm_array<std::uint8_t> tbpm_measured_array(char* inst_location);
tbpm_array<std::int32_t> tbpm_species_array();
tbpm_array<std::int32_t> tbpm_enabled_array();

}  // namespace tbpmfio
