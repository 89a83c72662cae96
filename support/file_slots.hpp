// File slots (Fortran logical units). A slot is a small integer through which
// a text file is opened, read, written and closed. A write to a slot that
// nothing has opened goes to "fort.<slot>" in the working directory: the first
// such write of a run creates (or overwrites) it, later writes add lines, and
// it stays open until the process ends.
//
// Every write, flush and close of a slot opened for writing is checked: a
// file that cannot be created, written or completed ends the run with one
// line naming the file and the system's reason (see fatal_file_error).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "support/fortran_format.hpp"

namespace support {

enum class unit_mode { read, replace, append };

// Opens `path` on `unit`; false when it cannot be opened (errno tells why,
// open_failure_reason of support/input_file.hpp puts it in words). A file
// opened for reading must be a regular file: a directory, a FIFO or a device
// is refused at once, without waiting or reading.
bool unit_open(int unit, const std::string& path, unit_mode mode);
bool unit_connected(int unit);
void unit_close(int unit);
void unit_flush(int unit);
void close_all_units(int lo, int hi);  // closes every connected slot lo..hi

// A slot being written whose lines did not all reach its file.
struct unit_failure {
  std::string path;
  int err = 0;  // errno of the failed write or close
};
// Closes every connected slot lo..hi as close_all_units does, but a file that
// cannot be completed does not end the run: every such file is returned, for
// the caller to report (print_file_error) once it has said what it must.
std::vector<unit_failure> close_all_units_noting_failures(int lo, int hi);

// Prints " ERROR: cannot <action> file <path>: <reason>" (the reason is
// strerror(err), or the input/output error when err is 0), flushes what is
// written so far and ends the process with status 1.
[[noreturn]] void fatal_file_error(std::string_view action, std::string_view path, int err);
// The line of fatal_file_error alone.
void print_file_error(std::string_view action, std::string_view path, int err);

// One record (a line feed is added). Opens "fort.<unit>" when not connected.
void unit_write_line(int unit, std::string_view line);

// Next record without its line end; false at end of file (or not connected).
// A record longer than max_line_length (support/line_input.hpp) ends the run
// with a fatal input error naming the file. `line_end`, when given, tells
// whether the record ended with a line feed (false only for the file's last
// line).
bool unit_read_line(int unit, std::string& line, bool* line_end = nullptr);
// Steps back over the record read last, so that it is read again.
void unit_backspace(int unit);

// Free-format read of `targets` from the records of a slot (as list_read_v:
// continues on further records, passes over records holding no value, the
// rest of the last record read is skipped). end_of_file also when the slot is
// not connected for reading.
list_status unit_list_read_v(int unit, std::span<const list_target> targets);
template <class... T>
list_status unit_list_read(int unit, T&... targets) {
  const list_target t[] = {list_target(&targets)...};
  return unit_list_read_v(unit, t);
}

// The path a connected slot was opened on (empty when not connected).
std::string unit_path(int unit);

// Skips lines of an open file up to the first line whose first non-blank
// character is one of "+-.0123456789"; that line is read next.
// error_flag: end of file reached first.
void skip_header(int ix_unit, bool& error_flag);

}  // namespace support
