// Per-instrument memory of the loaded file.
#include <cstddef>

#include "tbpmfio/code/tbpmfio_state.hpp"

namespace tbpmfio {

// Sizes come from the file header, validated by the reader before any
// allocation; arrays start zeroed, so rows a read did not reach hold 0.
int tbpmfio_v3_inst_alloc(int iidx) {
  RDV3_INST_DATA& in = p_v3_inst_array.at(static_cast<std::size_t>(iidx));
  const std::size_t nb = static_cast<std::size_t>(p_v3_file_header->num_bunches);
  const std::size_t n = nb * static_cast<std::size_t>(p_v3_file_header->num_turns);
  in.timing_blocks.assign(nb, 0);
  in.Species_By_Bunch.assign(nb, 0);
  in.Enabled_Bunches.assign(nb, 0);
  for (auto* v : {&in.phase_words, &in.TIraw, &in.BIraw, &in.BOraw, &in.TOraw, &in.Other_phase_words,
                  &in.X_phase_words, &in.Y_phase_words})
    v->assign(n, 0);
  for (auto* v : {&in.TIcorrected, &in.BIcorrected, &in.BOcorrected, &in.TOcorrected, &in.Xpos, &in.Ypos})
    v->assign(n, 0.0f);
  return 0;
}

int tbpmfio_v3_free_inst_mem(int iidx) {
  RDV3_INST_DATA& in = p_v3_inst_array.at(static_cast<std::size_t>(iidx));
  for (auto* v : {&in.timing_blocks, &in.Species_By_Bunch, &in.Enabled_Bunches, &in.phase_words, &in.TIraw,
                  &in.BIraw, &in.BOraw, &in.TOraw, &in.Other_phase_words, &in.X_phase_words, &in.Y_phase_words}) {
    v->clear();
    v->shrink_to_fit();
  }
  for (auto* v : {&in.TIcorrected, &in.BIcorrected, &in.BOcorrected, &in.TOcorrected, &in.Xpos, &in.Ypos}) {
    v->clear();
    v->shrink_to_fit();
  }
  return 0;
}

void tbpmfio_release_file() {
  for (std::size_t i = 0; i < p_v3_inst_array.size(); ++i) tbpmfio_v3_free_inst_mem(static_cast<int>(i));
  p_v3_inst_array.clear();
  p_v3_inst_array.shrink_to_fit();
  p_v3_file_header.reset();
  p_v3_trov_header.reset();
  tbpmfio_memory_allocated = 0;
}

}  // namespace tbpmfio
