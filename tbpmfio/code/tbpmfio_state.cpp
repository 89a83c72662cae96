/*
 * Defines the process-wide state: both headers start empty, with no instrument records, no open
 * file and zero counters.
 */
#include "tbpmfio/code/tbpmfio_state.hpp"

namespace tbpmfio {

std::unique_ptr<RDV3_FILE_HEADER> p_v3_file_header;
std::unique_ptr<RDV3_TROV_HEADER> p_v3_trov_header;
std::vector<RDV3_INST_DATA> p_v3_inst_array;
std::int32_t tbpmfio_memory_allocated = 0;
std::int32_t inst_count_g = 0;
std::int32_t Integer_Constant = -999;
float Float_Constant = -999.0f;
std::FILE* tbpmfio_file_pointer = nullptr;

}  // namespace tbpmfio
