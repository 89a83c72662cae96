/*
 * Routes messages by level. Each level maps to a table slot (-1..10, clamped) that picks a file
 * unit and whether lines are printed and captured. An entry point checks the rank and the level,
 * writes an optional header line, and fills the number fields of each line. Each line then goes
 * through out_io_line_out, and the end hook closes the message. Captured lines go to standard
 * output when printing is on, and then either to a growing buffer read back by index (BUFFERED) or
 * to caller hooks (UNBUFFERED). All state sits in file-level globals that out_io_reset_state
 * clears together.
 */
#include "support/out_io.hpp"

#include <iostream>
#include <utility>

#include "support/date_stamp.hpp"
#include "support/file_slots.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/message_numbers.hpp"
#include "support/re_allocate.hpp"

namespace support {

// Only rank 0 emits; every message entry point returns at once on other ranks.
int global_rank = 0;

namespace {

constexpr int n_levels = out_io_output_direct_struct::n_levels;
constexpr std::size_t buffer_line_len = 300;

struct out_io_mod_com_struct {
  // Read through lx: slot 0 (level -1) has no indent, and levels 0 and up indent by 4.
  int indent_num[n_levels] = {0, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
  bool print_on = true;
  bool capture_lines_null_terminated = true;
  int n_buffer_lines = 0;
  string_array buffer{buffer_line_len};  // lines 1..; not allocated until the first captured line
  std::string capture_state = "OFF";
};

out_io_output_direct_struct out_io_direct;
out_io_mod_com_struct out_io_com;
out_io_hooks hooks;

// Index of a level in the routing tables; levels outside -1..10 use the
// nearest entry.
int lx(int level) { return level < -1 ? 0 : level > 10 ? n_levels - 1 : level + 1; }

bool captured(int level) { return out_io_direct.print_and_capture[lx(level)]; }
// The mode is compared as text; out_io_capture_settings stores only OFF, BUFFERED or UNBUFFERED.
bool unbuffered() { return out_io_com.capture_state == "UNBUFFERED"; }

// The header tag in front of the routine name; empty for levels without a header.
std::string header_tag(int level, const std::string& date) {
  // Levels 4 and 6, and any level outside 0..10, get an empty tag. Tags with a date use the stamp
  // filled in by header_io.
  switch (level) {
    case 0: return "[INFO] ";
    case 1: return "[INFO " + date + "] ";
    case 2: return "[SUCCESS] ";
    case 3: return "[WARNING] ";
    case 5: return "[WARNING | " + date + "] ";
    case 7: return "[ERROR | " + date + "] ";
    case 8: return "[FATAL | " + date + "] ";
    case 9: return "[ABORT | " + date + "] ";
    case 10: return "[MESSAGE | " + date + "] ";
    default: return {};
  }
}

// Only the unbuffered hook learns where a message ends, and only for captured levels.
void message_end(int level) {
  if (captured(level) && unbuffered() && hooks.end) hooks.end();
}

// Text without trailing blanks, followed by one NUL when captured lines are
// NUL-terminated (cut to `len`).
std::string with_null(std::string_view s, std::size_t len) {
  // Trailing blanks go first, so the NUL sits right after the text: "ab  " becomes "ab\0".
  std::string r(trim_right(s));
  if (out_io_com.capture_lines_null_terminated) {
    r += '\0';
    if (r.size() > len) r.resize(len);
  }
  return r;
}

}  // namespace

void header_io(int level, std::string_view routine_name, bool insert_tag_line) {
  const std::string_view name = trim_right(routine_name);
  // The called hook gets the trimmed routine name even when no tag line follows.
  if (captured(level) && unbuffered() && hooks.called) {
    std::string n(name);
    if (out_io_com.capture_lines_null_terminated) n += '\0';
    hooks.called(level, n);
  }
  if (!insert_tag_line) return;
  std::string date(20, ' ');
  date_and_time_stamp(date);
  if (level == -1 || level == 4 || level == 6) return;
  const std::string tag = header_tag(level, date);
  if (tag.empty()) return;
  // The tag line takes the normal line path without indent, so it goes to the same unit and
  // capture as the message.
  out_io_line_out(tag + std::string(name) + ":", level, false);
}

void out_io_line_out(std::string_view line, int level, bool indent) {
  // work_len bounds the NUL-terminated capture at 20 beyond the raw line, room for the indent and
  // the NUL.
  const std::size_t work_len = line.size() + 20;
  std::string work(line);
  // Indent prefixes n blanks to the right-trimmed line; the line's own leading blanks stay.
  if (indent) {
    const int n = out_io_com.indent_num[lx(level)];
    const std::string_view body = trim_right(line);
    work = std::string(n > 0 ? static_cast<std::size_t>(n) : 0, ' ');
    if (!body.empty()) work += body;
  }
  const std::string_view record = trim_right(work);
  const int unit = out_io_direct.file_unit[lx(level)];
  // A line is written to the file for any unit >= 0, whether or not its level is captured.
  if (unit >= 0) unit_write_line(unit, record);
  if (!captured(level)) return;
  if (out_io_com.print_on) std::cout << record << '\n';
  if (out_io_com.capture_state == "BUFFERED") {
    std::string cap = out_io_com.capture_lines_null_terminated ? with_null(work, work_len) : work;
    auto& c = out_io_com;
    ++c.n_buffer_lines;
    if (!c.buffer.allocated()) re_allocate_string(c.buffer, 20);
    if (c.n_buffer_lines > c.buffer.size()) re_allocate_string(c.buffer, 2 * c.n_buffer_lines);
    c.buffer(c.n_buffer_lines) = ftext(cap, buffer_line_len);
  } else if (unbuffered()) {
    // Without NUL termination the hook gets the trimmed record, whereas buffered capture stores
    // the untrimmed work text.
    const std::string cap = out_io_com.capture_lines_null_terminated ? with_null(work, work_len) : std::string(record);
    if (hooks.line) hooks.line(cap);
  }
}

void out_io_lines(int level, std::string_view routine_name, std::span<const std::string> lines,
                  const out_io_values& values, bool insert_tag_line) {
  // Level -2 silences the message entirely.
  if (global_rank != 0 || level == -2) return;
  header_io(level, routine_name, insert_tag_line);
  // The counters run across all lines, so each field takes the next unused value of its kind.
  int nr = 0, ni = 0, nl = 0;
  for (const std::string& l : lines)
    out_io_line_out(insert_numbers(nr, ni, nl, l, values), level, insert_tag_line);
  message_end(level);
}

void out_io_line12(int level, std::string_view routine_name, std::initializer_list<std::string_view> lines,
                   const out_io_values& values, bool insert_tag_line) {
  if (global_rank != 0 || level == -2) return;
  header_io(level, routine_name, insert_tag_line);
  int nr = 0, ni = 0, nl = 0;
  for (std::string_view l : lines) out_io_line_out(insert_numbers(nr, ni, nl, l, values), level, insert_tag_line);
  message_end(level);
}

namespace {
template <class T>
void single(int level, std::string_view routine_name, std::string_view line, T value, bool insert_tag_line) {
  if (global_rank != 0 || level == -2) return;
  header_io(level, routine_name, insert_tag_line);
  out_io_line_out(fill_first_field(line, value), level, insert_tag_line);
  message_end(level);
}
}  // namespace

void out_io_real(int level, std::string_view routine_name, std::string_view line, double r_num,
                 bool insert_tag_line) {
  single(level, routine_name, line, r_num, insert_tag_line);
}
void out_io_int(int level, std::string_view routine_name, std::string_view line, int i_num, bool insert_tag_line) {
  single(level, routine_name, line, i_num, insert_tag_line);
}
void out_io_logical(int level, std::string_view routine_name, std::string_view line, bool l_num,
                    bool insert_tag_line) {
  single(level, routine_name, line, l_num, insert_tag_line);
}

void output_direct(std::optional<int> file_unit, std::optional<bool> print_and_capture, std::optional<int> min_level,
                   std::optional<int> max_level, const out_io_output_direct_struct* set,
                   out_io_output_direct_struct* get) {
  // The old table is saved first, so get receives the state before this call even when get and set
  // point to one struct.
  const out_io_output_direct_struct before = out_io_direct;
  if (set) out_io_direct = *set;
  // Levels default to -1..10 and are clamped outward; a minimum above the maximum changes nothing.
  // Per-level values are applied after set and so override it.
  const int lo = min_level.value_or(-1) < -1 ? -1 : min_level.value_or(-1);
  const int hi = max_level.value_or(10) > 10 ? 10 : max_level.value_or(10);
  for (int level = lo; level <= hi; ++level) {
    if (print_and_capture) out_io_direct.print_and_capture[level + 1] = *print_and_capture;
    if (file_unit) out_io_direct.file_unit[level + 1] = *file_unit;
  }
  if (get) *get = before;
}

bool out_io_capture_settings(std::optional<bool> print_on, std::optional<std::string_view> capture_state,
                             std::optional<bool> capture_add_null) {
  if (print_on) out_io_com.print_on = *print_on;
  if (capture_add_null) out_io_com.capture_lines_null_terminated = *capture_add_null;
  // Print and NUL settings take effect even when the state text is rejected. That text is compared
  // case-sensitively after trimming trailing blanks.
  if (!capture_state) return true;
  const std::string_view s = trim_right(*capture_state);
  if (s == "OFF" || s == "BUFFERED" || s == "UNBUFFERED") {
    out_io_com.capture_state = std::string(s);
    return true;
  }
  return false;
}

// Only the count is reset; the buffer stays allocated and later lines overwrite it.
void out_io_buffer_reset() { out_io_com.n_buffer_lines = 0; }

int out_io_buffer_num_lines() { return out_io_com.n_buffer_lines; }

std::string out_io_buffer_get_line(int ix_line) {
  // An index out of range returns a fixed placeholder padded to the line width rather than an
  // error.
  if (ix_line < 1 || ix_line > out_io_com.n_buffer_lines) return ftext("Garbage!", buffer_line_len);
  return out_io_com.buffer(ix_line);
}

void out_io_set_hooks(out_io_hooks h) { hooks = std::move(h); }

void out_io_reset_state() {
  out_io_direct = out_io_output_direct_struct{};
  out_io_com = out_io_mod_com_struct{};
  hooks = out_io_hooks{};
  global_rank = 0;
}

}  // namespace support
