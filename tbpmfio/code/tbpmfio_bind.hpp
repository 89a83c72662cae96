// Binding of the field-spec rows to the record fields they fill.
#pragma once
#include "tbpmfio/code/rdv3_records.hpp"

namespace tbpmfio {

// Each binds every row of its table (a null record unbinds them).
void tbpmfio_bind_file_header(RDV3_FILE_HEADER* h);
void tbpmfio_bind_trov_header(RDV3_TROV_HEADER* t);
void tbpmfio_bind_instrument(RDV3_INST_DATA* in);

// The row values of the data block: timing block, phase word, cards 0..3.
struct TBPMFIO_ROW_VALUES {
  std::int32_t timing_block = 0;
  std::int32_t phase_word = 0;
  std::int32_t card[4] = {};
};
void tbpmfio_bind_data_row(TBPMFIO_ROW_VALUES* v);

}  // namespace tbpmfio
