// Binding module tbpm_file_input: blank-padded texts and 1-based views.
#include "tbpmfio/api/tbpm_file_input.hpp"

#include <algorithm>
#include <cstring>

#include "support/farray.hpp"
#include "support/fixed_text.hpp"
#include "tbpmfio/api/tbpm_rawfile.hpp"
#include "tbpmfio/api/tbpm_rawfile_arrays.hpp"
#include "tbpmfio/code/tbpmfio_state.hpp"

namespace tbpmfio {

// Passes the index, the lower bound 1 and the upper bound n on to support::array_index_error;
// being [[noreturn]], it lets fview's operator() return only after a passing check.
[[noreturn]] void fview_index_error(long index, long n) { support::array_index_error(index, 1, n); }

namespace {

// Work buffer of the text results: large enough for every text field of
// the records (the full file name included).
constexpr std::size_t work_len = sizeof(RDV3_FILE_HEADER::full_filename);

// The zero-filled buffer keeps the copy terminated even when op writes nothing, so strlen finds
// the text's end; op's 0 or 1 is passed back. Example: a 19-character timestamp into std::string
// ts(24, ' ') gives its 19 characters and 5 blanks.
int text_result(int (*op)(char*, std::size_t), std::string& out) {
  char work[work_len];
  std::memset(work, 0, sizeof work);
  const int r = op(work, sizeof work);
  support::fassign(out, std::string_view(work, std::strlen(work)));
  return r;
}

// The caller's location less its trailing blanks, terminated, in a copy.
std::string location_copy(std::string_view loc) { return std::string(support::trim_right(loc)); }

// The view takes tbpm_array's own count, so indexing stops at the rows the array holds; a nullptr
// array gets count 0 from fview's constructor, and associated() is false.
template <class T>
fview<T> view(const tbpm_array<T>& a) {
  return fview<T>(a.p, a.n);
}

// A real array is cut to the first bunch's turns; a sentinel stays one element.
fview<std::int32_t> first_bunch(const tbpm_array<std::int32_t>& a) {
  // nullptr and the sentinel keep their own count (0 or 1); the sentinel is told apart by its
  // address, not its value.
  if (a.p == nullptr || a.p == &Integer_Constant) return view(a);
  // num_turns is -999 without a loaded file; max keeps the count from going negative. Example: 3
  // bunches of 100 turns (n 300) give 100 elements; a block cut after 40 rows (n 40) gives 40.
  const int nt = std::max(0, tbpm_rawfile_num_turns());
  return fview<std::int32_t>(a.p, std::min(nt, a.n));
}

}  // namespace

// Each text result goes through text_result; inst_names advances the shared iteration of
// tbpm_rawfile_inst_names_, so successive calls give successive locations.
int tbpm_rawfile_timestamp_f(std::string& timestamp) { return text_result(tbpm_rawfile_timestamp_, timestamp); }
int tbpm_rawfile_timing_setup_f(std::string& timing) { return text_result(tbpm_rawfile_timing_setup_, timing); }
int tbpm_rawfile_full_filename_f(std::string& full_filename) {
  return text_result(tbpm_rawfile_full_filename_, full_filename);
}
int tbpm_rawfile_inst_names_f(std::string& name) { return text_result(tbpm_rawfile_inst_names_, name); }

// The location is copied because the raw accessor strips its char* in place and needs a
// terminated, writable text, which a string_view does not promise; bunch and button are passed by
// the address of the local copies.
float tbpm_rawfile_pedestal_f(std::string_view inst_location, std::int32_t bunch, std::int32_t button) {
  std::string loc = location_copy(inst_location);
  return tbpm_rawfile_pedestal(loc.data(), &bunch, &button);
}

float tbpm_rawfile_gain_factor_f(std::string_view inst_location, std::int32_t bunch, std::int32_t button) {
  std::string loc = location_copy(inst_location);
  return tbpm_rawfile_gain_factor(loc.data(), &bunch, &button);
}

fview<std::int32_t> tbpm_rawfile_raw_ptr_f(std::string_view inst_location, std::int32_t button) {
  std::string loc = location_copy(inst_location);
  return view(tbpm_raw_array(loc.data(), &button));
}

fview<float> tbpm_rawfile_tbt_ptr_f(std::string_view inst_location, std::int32_t button) {
  std::string loc = location_copy(inst_location);
  return view(tbpm_tbt_array(loc.data(), &button));
}

fview<float> tbpm_rawfile_pos_ptr_f(std::string_view inst_location, std::int32_t plane) {
  std::string loc = location_copy(inst_location);
  return view(tbpm_pos_array(loc.data(), &plane));
}

fview<std::uint8_t> tbpm_rawfile_measured_ptr_f(std::string_view inst_location) {
  std::string loc = location_copy(inst_location);
  return view(tbpm_measured_array(loc.data()));
}

// Both phase views are cut to the first bunch's rows by first_bunch.
fview<std::int32_t> tbpm_rawfile_phase_ptr_f(std::string_view inst_location, std::int32_t plane) {
  std::string loc = location_copy(inst_location);
  return first_bunch(tbpm_phase_array(loc.data(), &plane));
}

fview<std::int32_t> tbpm_rawfile_whole_phase_ptr_f(std::string_view inst_location) {
  std::string loc = location_copy(inst_location);
  return first_bunch(tbpm_whole_phase_array(loc.data()));
}

// These views are refilled from the bunch pattern on each call, so a view taken earlier sees the
// same storage rewritten.
fview<std::int32_t> tbpm_rawfile_species_ptr_f() { return view(tbpm_species_array()); }
fview<std::int32_t> tbpm_rawfile_bunches_enabled_ptr_f() { return view(tbpm_enabled_array()); }

// The reader's int result (0 or 1) is converted to float; the trimmed path is kept in a local
// string for c_str().
float tbpm_read_rawfile_from_fullfilename_f(std::string_view paramfilename) {
  const std::string path(support::trim_right(paramfilename));
  return static_cast<float>(tbpm_read_rawfile_from_fullfilename(path.c_str()));
}

}  // namespace tbpmfio
