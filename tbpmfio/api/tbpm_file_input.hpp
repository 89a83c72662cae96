// Binding module tbpm_file_input: the raw-file accessors with blank-padded
// fixed-length texts and 1-based array views, for the turn-by-turn reader.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tbpmfio {

[[noreturn]] void fview_index_error(long index, long n);

// Read-only view of n elements indexed 1..n onto an array of the loaded
// raw file. An index outside 1..n stops the program with a message instead
// of reading memory that is not the array's. The view is valid until the
// next read that opens a file.
template <class T>
class fview {
 public:
  fview() = default;
  fview(const T* p, int n) : p_(p), n_(p ? n : 0) {}
  const T& operator()(int i) const {
    if (i < 1 || i > n_) fview_index_error(i, n_);
    return p_[i - 1];
  }
  int size() const { return n_; }
  bool associated() const { return p_ != nullptr; }
  const T* data() const { return p_; }

 private:
  const T* p_ = nullptr;
  int n_ = 0;
};

// Texts: the result is padded with blanks or cut to the caller's text length
// (an empty std::string keeps length 0: give it its fixed length first,
// e.g. std::string ts(24, ' ')). Results as the tbpm_rawfile_ operations.
int tbpm_rawfile_timestamp_f(std::string& timestamp);
int tbpm_rawfile_timing_setup_f(std::string& timing);
int tbpm_rawfile_full_filename_f(std::string& full_filename);
int tbpm_rawfile_inst_names_f(std::string& name);  // 1 after the last (then all blanks)

// Location arguments: the caller's text less its trailing blanks.
// bunch: ordinal 1..num_bunches; button: card 0..3 (buttons 1..4 are cards 1, 2, 0, 3).
float tbpm_rawfile_pedestal_f(std::string_view inst_location, std::int32_t bunch, std::int32_t button);
float tbpm_rawfile_gain_factor_f(std::string_view inst_location, std::int32_t bunch, std::int32_t button);

// Views of the rows the file held, at most num_bunches * num_turns (entry
// (i-1)*num_turns + t is turn t of bunch ordinal i); rows behind the view
// are not in the file and hold no measurement. A bad argument gives a view of one sentinel element,
// an unknown location or plane an empty view (associated() false).
fview<std::int32_t> tbpm_rawfile_raw_ptr_f(std::string_view inst_location, std::int32_t button);
fview<float> tbpm_rawfile_tbt_ptr_f(std::string_view inst_location, std::int32_t button);
fview<float> tbpm_rawfile_pos_ptr_f(std::string_view inst_location, std::int32_t plane);
// Same layout: 1 for a row that was read and converted, 0 for a row that
// holds no measurement (malformed, or missing from the file); its values
// are then 0 and must not be used.
fview<std::uint8_t> tbpm_rawfile_measured_ptr_f(std::string_view inst_location);
// Views of at most num_turns elements: the rows of the first bunch only.
fview<std::int32_t> tbpm_rawfile_phase_ptr_f(std::string_view inst_location, std::int32_t plane);
fview<std::int32_t> tbpm_rawfile_whole_phase_ptr_f(std::string_view inst_location);
// Views of num_bunches elements.
fview<std::int32_t> tbpm_rawfile_species_ptr_f();
fview<std::int32_t> tbpm_rawfile_bunches_enabled_ptr_f();  // bunch number of each ordinal

// The reader's 0 or 1 as a floating-point value; the path less its trailing blanks.
float tbpm_read_rawfile_from_fullfilename_f(std::string_view paramfilename);

}  // namespace tbpmfio
