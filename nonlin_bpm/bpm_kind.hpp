// The kinds of BPM in the ring, by BPM number. Each kind has its own button
// geometry: its own lookup table for the nonlinear reconstruction and its
// own scale factors for the difference-over-sum position.
#pragma once

namespace nonlin_bpm {

enum class bpm_kind {
  arc,     // every BPM not named below
  pellau,  // BPMs 1..7 and 93..110
  bpm_48,  // BPMs 48..51
};

constexpr bpm_kind kind_of_bpm(int bpm) {
  if (bpm >= 48 && bpm <= 51) return bpm_kind::bpm_48;
  if ((bpm >= 1 && bpm <= 7) || (bpm >= 93 && bpm <= 110)) return bpm_kind::pellau;
  return bpm_kind::arc;
}

}  // namespace nonlin_bpm
