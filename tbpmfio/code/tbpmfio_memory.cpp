// Per-instrument memory of the loaded file.
#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "tbpmfio/code/tbpmfio_state.hpp"

namespace tbpmfio {

// The per-bunch arrays come with the record, sized by the file header; the
// row arrays only once the instrument's header has been read (an instrument
// the file ends before has none), sized by what the file can hold, grown
// when more rows arrive and cut to the rows read when its block ends: they
// hold the rows read, never the rows a header announces.
namespace {
// Instrument records of the file released last: the next read reuses their
// arrays' memory instead of asking the system for it again.
std::vector<RDV3_INST_DATA> spare_records;

// Data rows the row arrays made by the current read hold, and the most
// they held at once.
std::size_t rows_held = 0;
std::size_t rows_held_peak = 0;

template <class F>
void for_row_arrays(RDV3_INST_DATA& in, F f) {
  f(in.phase_words);
  f(in.TIraw);
  f(in.BIraw);
  f(in.BOraw);
  f(in.TOraw);
  f(in.Other_phase_words);
  f(in.X_phase_words);
  f(in.Y_phase_words);
  f(in.TIcorrected);
  f(in.BIcorrected);
  f(in.BOcorrected);
  f(in.TOcorrected);
  f(in.Xpos);
  f(in.Ypos);
  f(in.measured);
}

// Every row array of `in` given room for exactly `rows` rows, the rows it
// holds kept (and cut to `rows`).
void set_rows(RDV3_INST_DATA& in, std::size_t rows) {
  const std::size_t before = in.rows_room;
  for_row_arrays(in, [rows](auto& v) {
    if (v.size() > rows) v.resize(rows);
    if (v.capacity() != rows) {
      std::remove_reference_t<decltype(v)> exact;
      exact.reserve(rows);
      exact.assign(v.begin(), v.end());
      v.swap(exact);
    }
    v.resize(rows);
  });
  in.rows_room = rows;
  rows_held = rows_held - before + rows;
  rows_held_peak = std::max(rows_held_peak, rows_held);
}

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

int tbpmfio_v3_inst_alloc_rows(int iidx, std::size_t rows) {
  RDV3_INST_DATA& in = p_v3_inst_array.at(static_cast<std::size_t>(iidx));
  for_row_arrays(in, [](auto& v) { v.clear(); });
  set_rows(in, rows);
  in.rows_read = 0;
  return 0;
}

void tbpmfio_v3_inst_grow_rows(int iidx, std::size_t rows) {
  RDV3_INST_DATA& in = p_v3_inst_array.at(static_cast<std::size_t>(iidx));
  if (rows > in.measured.size()) set_rows(in, rows);
}

void tbpmfio_keep_rows_read(int iidx) {
  RDV3_INST_DATA& in = p_v3_inst_array.at(static_cast<std::size_t>(iidx));
  // Memory of a record reused from an earlier file that this read gave no
  // rows is given back too.
  if (in.rows_read < in.measured.size() || in.measured.capacity() != in.rows_read) set_rows(in, in.rows_read);
}

std::size_t tbpmfio_rows_room_kept() {
  std::size_t rows = 0;
  for (RDV3_INST_DATA& in : p_v3_inst_array) {
    std::size_t most = 0;
    for_row_arrays(in, [&most](const auto& v) { most = std::max(most, v.capacity()); });
    rows += most;
  }
  return rows;
}

std::size_t tbpmfio_rows_held() { return rows_held; }
std::size_t tbpmfio_rows_held_peak() { return rows_held_peak; }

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
  rows_held = 0;
  rows_held_peak = 0;
  p_v3_file_header.reset();
  p_v3_trov_header.reset();
  tbpmfio_memory_allocated = 0;
}

}  // namespace tbpmfio
