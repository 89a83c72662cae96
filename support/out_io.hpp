// Leveled messages. Levels -2..10; the header line is the
// level's tag, the routine name and ":"; body lines are indented by 4 blanks
// (none at level -1); numbers go into the "\i0\", "\es12.2\"... fields of the
// lines in turn. Everything goes to standard output unless rerouted.
#pragma once
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/message_numbers.hpp"

namespace support {

void out_io_lines(int level, std::string_view routine_name, std::span<const std::string> lines,
                  const out_io_values& values = {}, bool insert_tag_line = true);
void out_io_line12(int level, std::string_view routine_name, std::initializer_list<std::string_view> lines,
                   const out_io_values& values = {}, bool insert_tag_line = true);
void out_io_real(int level, std::string_view routine_name, std::string_view line, double r_num,
                 bool insert_tag_line = true);
void out_io_int(int level, std::string_view routine_name, std::string_view line, int i_num,
                bool insert_tag_line = true);
void out_io_logical(int level, std::string_view routine_name, std::string_view line, bool l_num,
                    bool insert_tag_line = true);

// Rank of this process among cooperating processes that share one console;
// only rank 0 reports: while it is not 0 every message entry returns at once.
// This program runs alone, so it stays 0.
extern int global_rank;

// Per-level routing, levels -1..10 stored at index level + 1.
struct out_io_output_direct_struct {
  static constexpr int n_levels = 12;
  bool print_and_capture[n_levels] = {true, true, true, true, true, true, true, true, true, true, true, true};
  int file_unit[n_levels] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// Applies `file_unit` and `print_and_capture` to the levels min_level..max_level
// (default -1..10); `set` first replaces the whole routing; `get` receives the
// routing as it was when the call began.
void output_direct(std::optional<int> file_unit = std::nullopt, std::optional<bool> print_and_capture = std::nullopt,
                   std::optional<int> min_level = std::nullopt, std::optional<int> max_level = std::nullopt,
                   const out_io_output_direct_struct* set = nullptr, out_io_output_direct_struct* get = nullptr);

// Sets, each when given, the print switch, the capture state ("OFF",
// "BUFFERED" or "UNBUFFERED", trailing blanks ignored) and whether captured
// lines end in a NUL. Any other capture state is left unset: false.
// (out_io_print_and_capture_setup, in out_io_setup.hpp, ends the run then.)
bool out_io_capture_settings(std::optional<bool> print_on, std::optional<std::string_view> capture_state,
                             std::optional<bool> capture_add_null);

// Capture buffer of 300-character lines (numbered from 1).
void out_io_buffer_reset();
int out_io_buffer_num_lines();
std::string out_io_buffer_get_line(int ix_line);  // "Garbage!" + blanks for a bad index

// Hooks called in "UNBUFFERED" capture: `called` (level, routine name) at the
// start of each message, `line` for each emitted line, `end` at its end. A
// host registers them; unset hooks do nothing.
struct out_io_hooks {
  std::function<void(int, std::string_view)> called;
  std::function<void(std::string_view)> line;
  std::function<void()> end;
};
void out_io_set_hooks(out_io_hooks hooks);

// The two steps every message is made of: the header line (with the hooks'
// start call), and the emission of one finished line.
void header_io(int level, std::string_view routine_name, bool insert_tag_line = true);
void out_io_line_out(std::string_view line, int level, bool indent = true);

// Puts routing, print switch, capture state and buffer back to their initial
// state (for tests that change them).
void out_io_reset_state();

}  // namespace support
