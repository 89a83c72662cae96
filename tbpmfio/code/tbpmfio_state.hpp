// Process-wide state of the raw-file library: the one loaded file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "tbpmfio/code/rdv3_records.hpp"

namespace tbpmfio {

extern std::unique_ptr<RDV3_FILE_HEADER> p_v3_file_header;
extern std::unique_ptr<RDV3_TROV_HEADER> p_v3_trov_header;
// The instruments of the loaded file, in file order: num_instruments
// records (those the file ends before hold no values), none when the
// header's counts were refused.
extern std::vector<RDV3_INST_DATA> p_v3_inst_array;
extern std::int32_t tbpmfio_memory_allocated;
extern std::int32_t inst_count_g;
extern std::int32_t Integer_Constant;
extern float Float_Constant;
extern std::FILE* tbpmfio_file_pointer;

// Per-instrument arrays: a cleared record with its per-bunch arrays sized by
// the loaded file header; then (tbpmfio_v3_inst_alloc_rows) row arrays of
// `rows` rows, whose rows are not measured until read, grown by
// tbpmfio_v3_inst_grow_rows when more rows arrive.
int tbpmfio_v3_inst_alloc(int iidx);
int tbpmfio_v3_inst_alloc_rows(int iidx, std::size_t rows);
void tbpmfio_v3_inst_grow_rows(int iidx, std::size_t rows);
int tbpmfio_v3_free_inst_mem(int iidx);
// Cuts the row arrays of instrument iidx to the rows the read wrote and
// gives the rest of their memory back.
void tbpmfio_keep_rows_read(int iidx);
// Data rows the row arrays made by the last read hold, all instruments
// together, and the most they held at once during that read: memory
// follows the rows the file holds, never the rows its header announces.
std::size_t tbpmfio_rows_held();
std::size_t tbpmfio_rows_held_peak();
// Rows the row arrays of the loaded file have memory for: of each
// instrument, the most any of its row arrays has room for, all instruments
// together. Once a read is done it equals tbpmfio_rows_held.
std::size_t tbpmfio_rows_room_kept();
// n instrument records for a new read (reusing released records' memory).
std::vector<RDV3_INST_DATA> tbpmfio_take_records(std::size_t n);
// Releases the loaded file: its records go back for the next read to reuse.
void tbpmfio_release_file();

}  // namespace tbpmfio
