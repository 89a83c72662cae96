// The BPM name table of the raw turn-by-turn data and the button-to-card
// table of the raw data file.
#include <string>

#include "support/err_exit.hpp"
#include "support/fixed_text.hpp"
#include "tbt/tbt_mod.hpp"

namespace tbt {

std::string tbt_bpm_table_name(int ix) {
  static const char* const low[] = {"X5C", "X5D", "X6A", "X6B", "X6C", "X6D", "9W", "9AW", "10W", "10AW"};
  static const char* const high[] = {"10AE", "10E", "9AE", "9E",  "X1A", "X1B", "X1C", "X1D", "X2A", "X2B", "X2C",
                                     "X2D",  "X3A", "X3B", "X3C", "X3D", "X4A", "X4B", "X4C", "X4D", "X5A", "X5B",
                                     "12W2", "12W3", "47W_XBSM"};
  std::string name;
  if (ix >= 1 && ix <= 10) {
    name = low[ix - 1];
  } else if (ix >= 11 && ix <= 49) {
    name = std::to_string(ix) + "W";  // west arc: the index itself
  } else if (ix >= 50 && ix <= 88) {
    name = std::to_string(99 - ix) + "E";  // east arc counts back from 49E
  } else if (ix >= 89 && ix <= n_named_bpm) {
    name = high[ix - 89];
  } else {
    return std::string(8, '\0');
  }
  return support::ftext(name, 8);
}

void set_tbt_bpm_names(tbt_all_data_struct& tbt) {
  for (int ix = 1; ix <= n_named_bpm; ++ix) tbt.bpm(ix).name = tbt_bpm_table_name(ix);
}

int ix_button(int b) {
  static const int card[4] = {1, 2, 0, 3};
  if (b < 1 || b > 4) support::array_index_error(b, 1, 4);
  return card[b - 1];
}

}  // namespace tbt
