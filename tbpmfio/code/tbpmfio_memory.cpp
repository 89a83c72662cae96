// Per-instrument memory of the loaded file.
#include <algorithm>
#include <cstddef>

#include "tbpmfio/code/tbpmfio_state.hpp"

namespace tbpmfio {

// Sizes come from the file header, validated by the reader before any
// allocation. The row arrays are left unset here: the reader writes each
// row and then sets the rows it did not reach to 0 (tbpmfio_clear_unread).
// The per-bunch arrays come with the record, the row arrays only once the
// instrument's header has been read (an instrument the file ends before
// has none).
namespace {
// Instrument records of the file released last: the next read reuses their
// arrays' memory instead of asking the system for it again.
std::vector<RDV3_INST_DATA> spare_records;

template <class V>
void take(V& to, V& from) {
  to = std::move(from);
  to.clear();
}
}  // namespace

std::vector<RDV3_INST_DATA> tbpmfio_take_records(std::size_t n) {
  std::vector<RDV3_INST_DATA> v = std::move(spare_records);
  spare_records.clear();
  v.resize(n);
  return v;
}

int tbpmfio_v3_inst_alloc(int iidx) {
  RDV3_INST_DATA& old = p_v3_inst_array.at(static_cast<std::size_t>(iidx));
  RDV3_INST_DATA fresh;  // every header field cleared, arrays' memory kept
  take(fresh.timing_blocks, old.timing_blocks);
  take(fresh.Species_By_Bunch, old.Species_By_Bunch);
  take(fresh.Enabled_Bunches, old.Enabled_Bunches);
  take(fresh.phase_words, old.phase_words);
  take(fresh.TIraw, old.TIraw);
  take(fresh.BIraw, old.BIraw);
  take(fresh.BOraw, old.BOraw);
  take(fresh.TOraw, old.TOraw);
  take(fresh.TIcorrected, old.TIcorrected);
  take(fresh.BIcorrected, old.BIcorrected);
  take(fresh.BOcorrected, old.BOcorrected);
  take(fresh.TOcorrected, old.TOcorrected);
  take(fresh.Xpos, old.Xpos);
  take(fresh.Ypos, old.Ypos);
  take(fresh.Other_phase_words, old.Other_phase_words);
  take(fresh.X_phase_words, old.X_phase_words);
  take(fresh.Y_phase_words, old.Y_phase_words);
  take(fresh.measured, old.measured);
  old = std::move(fresh);
  RDV3_INST_DATA& in = old;
  const std::size_t nb = static_cast<std::size_t>(p_v3_file_header->num_bunches);
  in.timing_blocks.assign(nb, 0);
  in.Species_By_Bunch.assign(nb, 0);
  in.Enabled_Bunches.assign(nb, 0);
  in.rows_read = 0;
  return 0;
}

int tbpmfio_v3_inst_alloc_rows(int iidx) {
  RDV3_INST_DATA& in = p_v3_inst_array.at(static_cast<std::size_t>(iidx));
  const std::size_t n =
      static_cast<std::size_t>(p_v3_file_header->num_bunches) * static_cast<std::size_t>(p_v3_file_header->num_turns);
  for (auto* v : {&in.phase_words, &in.TIraw, &in.BIraw, &in.BOraw, &in.TOraw, &in.Other_phase_words,
                  &in.X_phase_words, &in.Y_phase_words}) {
    v->clear();
    v->resize(n);
  }
  for (auto* v : {&in.TIcorrected, &in.BIcorrected, &in.BOcorrected, &in.TOcorrected, &in.Xpos, &in.Ypos}) {
    v->clear();
    v->resize(n);
  }
  in.measured.clear();
  in.measured.resize(n);
  in.rows_read = 0;
  return 0;
}

void tbpmfio_clear_unread(int iidx) {
  RDV3_INST_DATA& in = p_v3_inst_array.at(static_cast<std::size_t>(iidx));
  const std::size_t from = in.rows_read;
  for (auto* v : {&in.phase_words, &in.TIraw, &in.BIraw, &in.BOraw, &in.TOraw, &in.Other_phase_words,
                  &in.X_phase_words, &in.Y_phase_words})
    if (from < v->size()) std::fill(v->begin() + static_cast<std::ptrdiff_t>(from), v->end(), 0);
  for (auto* v : {&in.TIcorrected, &in.BIcorrected, &in.BOcorrected, &in.TOcorrected, &in.Xpos, &in.Ypos})
    if (from < v->size()) std::fill(v->begin() + static_cast<std::ptrdiff_t>(from), v->end(), 0.0f);
  if (from < in.measured.size())
    std::fill(in.measured.begin() + static_cast<std::ptrdiff_t>(from), in.measured.end(), std::uint8_t{0});
  in.rows_read = in.phase_words.size();
}

int tbpmfio_v3_free_inst_mem(int iidx) {
  RDV3_INST_DATA& in = p_v3_inst_array.at(static_cast<std::size_t>(iidx));
  for (auto* v : {&in.timing_blocks, &in.Species_By_Bunch, &in.Enabled_Bunches}) {
    v->clear();
    v->shrink_to_fit();
  }
  for (auto* v : {&in.phase_words, &in.TIraw, &in.BIraw, &in.BOraw, &in.TOraw, &in.Other_phase_words,
                  &in.X_phase_words, &in.Y_phase_words}) {
    v->clear();
    v->shrink_to_fit();
  }
  for (auto* v : {&in.TIcorrected, &in.BIcorrected, &in.BOcorrected, &in.TOcorrected, &in.Xpos, &in.Ypos}) {
    v->clear();
    v->shrink_to_fit();
  }
  in.measured.clear();
  in.measured.shrink_to_fit();
  return 0;
}

void tbpmfio_release_file() {
  for (RDV3_INST_DATA& in : p_v3_inst_array) in.rows_read = 0;
  spare_records = std::move(p_v3_inst_array);
  p_v3_inst_array.clear();
  p_v3_file_header.reset();
  p_v3_trov_header.reset();
  tbpmfio_memory_allocated = 0;
}

}  // namespace tbpmfio
