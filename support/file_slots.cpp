#include "support/file_slots.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <set>

#include "support/console_output.hpp"
#include "support/input_file.hpp"
#include "support/line_input.hpp"

namespace support {

namespace {

struct slot {
  std::FILE* f = nullptr;
  std::string path;
  unit_mode mode = unit_mode::read;
};

// The table of connected slots. At a normal end of the process the C library
// writes out and closes every stream still open.
struct slot_table {
  std::map<int, slot> open;
  std::set<int> fort_created;  // slots whose "fort.N" this run has created
};

slot_table& table() {
  static slot_table t;
  return t;
}

slot* find(int unit) {
  auto& o = table().open;
  const auto it = o.find(unit);
  return it == o.end() ? nullptr : &it->second;
}

}  // namespace

void print_file_error(std::string_view action, std::string_view path, int err) {
  std::cout << " ERROR: cannot " << action << " file " << path << ": " << std::strerror(err != 0 ? err : EIO)
            << '\n';
}

void fatal_file_error(std::string_view action, std::string_view path, int err) {
  print_file_error(action, path, err);
  tell_a_lost_fatal_end();
  std::cout.flush();
  std::fflush(nullptr);
  std::_Exit(1);
}

namespace {

// A slot being written has failed: it is dropped (its stream closed without
// a further check) and the run ends naming its file.
[[noreturn]] void write_failed(int unit, std::string_view action, int err) {
  auto& o = table().open;
  const auto it = o.find(unit);
  const std::string path = it->second.path;
  std::fclose(it->second.f);
  o.erase(it);
  fatal_file_error(action, path, err);
}

}  // namespace

bool unit_open(int unit, const std::string& path, unit_mode mode) {
  unit_close(unit);
  errno = 0;
  // A file read must be a regular file: a FIFO, a device or a directory is
  // refused here (errno tells why) rather than waited for or read for ever.
  std::FILE* f = mode == unit_mode::read    ? open_input_file(path)
                 : mode == unit_mode::replace ? std::fopen(path.c_str(), "w")
                                              : std::fopen(path.c_str(), "a");
  if (!f) return false;
  table().open[unit] = slot{f, path, mode};
  return true;
}

bool unit_connected(int unit) { return find(unit) != nullptr; }

std::string unit_path(int unit) {
  const slot* s = find(unit);
  return s ? s->path : std::string();
}

namespace {

// Closes a connected slot; true when it was being written and what it held
// did not all reach its file (`failure` then names the file and the reason).
bool close_slot(std::map<int, slot>::iterator it, unit_failure& failure) {
  auto& o = table().open;
  const bool written = it->second.mode != unit_mode::read;
  failure.path = it->second.path;
  // The last buffered lines reach the file only here: a full disk often
  // shows first at the close.
  errno = 0;
  const bool failed_before = std::ferror(it->second.f) != 0;
  const bool closed = std::fclose(it->second.f) == 0;
  failure.err = errno;
  o.erase(it);
  return written && (failed_before || !closed);
}

}  // namespace

void unit_close(int unit) {
  auto& o = table().open;
  const auto it = o.find(unit);
  if (it == o.end()) return;
  unit_failure failure;
  if (close_slot(it, failure)) fatal_file_error("write", failure.path, failure.err);
}

void unit_flush(int unit) {
  slot* s = find(unit);
  if (!s) return;
  errno = 0;
  if (std::fflush(s->f) != 0 && s->mode != unit_mode::read) write_failed(unit, "write", errno);
}

void close_all_units(int lo, int hi) {
  auto& o = table().open;
  for (auto it = o.lower_bound(lo); it != o.end() && it->first <= hi;) {
    const int u = it->first;
    ++it;  // unit_close removes u's entry
    unit_close(u);
  }
}

std::vector<unit_failure> close_all_units_noting_failures(int lo, int hi) {
  std::vector<unit_failure> failed;
  auto& o = table().open;
  for (auto it = o.lower_bound(lo); it != o.end() && it->first <= hi;) {
    const auto here = it++;  // closing removes the entry
    unit_failure failure;
    if (close_slot(here, failure)) failed.push_back(failure);
  }
  return failed;
}

void unit_write_line(int unit, std::string_view line) {
  slot* s = find(unit);
  if (!s) {
    // An unopened slot writes to "fort.<unit>": created by the first such
    // write of the run, appended to by the later ones.
    const std::string name = "fort." + std::to_string(unit);
    const bool again = table().fort_created.count(unit) > 0;
    if (!unit_open(unit, name, again ? unit_mode::append : unit_mode::replace))
      fatal_file_error("create", name, errno);
    table().fort_created.insert(unit);
    s = find(unit);
  }
  if (s->mode == unit_mode::read) return;
  errno = 0;
  if (std::fwrite(line.data(), 1, line.size(), s->f) != line.size() || std::fputc('\n', s->f) == EOF)
    write_failed(unit, "write", errno);
}

bool unit_read_line(int unit, std::string& line, bool* line_end) {
  slot* s = find(unit);
  line.clear();
  if (!s || s->mode != unit_mode::read) return false;
  if (!read_text_line(s->f, line, s->path, line_end)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void unit_backspace(int unit) {
  slot* s = find(unit);
  if (!s) return;
  std::fflush(s->f);
  long pos = std::ftell(s->f);
  if (pos <= 0) return;
  // The record before `pos` ends with the line feed at pos - 1 (or runs to the
  // end of a file without a final line feed); it starts after the line feed
  // before that.
  long p = pos - 1;
  std::fseek(s->f, p, SEEK_SET);
  if (std::getc(s->f) == '\n') --p;
  while (p >= 0) {
    std::fseek(s->f, p, SEEK_SET);
    if (std::getc(s->f) == '\n') break;
    --p;
  }
  std::fseek(s->f, p + 1, SEEK_SET);
}

list_status unit_list_read_v(int unit, std::span<const list_target> targets) {
  return list_read_lines_v([unit](std::string& l) { return unit_read_line(unit, l); }, targets);
}

void skip_header(int ix_unit, bool& error_flag) {
  std::string line;
  for (;;) {
    if (!unit_read_line(ix_unit, line)) {
      error_flag = true;
      return;
    }
    // Only the first 78 characters of a line are looked at.
    const std::string_view head = std::string_view(line).substr(0, 78);
    const std::size_t i = head.find_first_not_of(" \t");
    if (i == std::string_view::npos) continue;
    if (std::string_view("+-.0123456789").find(head[i]) != std::string_view::npos) {
      unit_backspace(ix_unit);
      error_flag = false;
      return;
    }
  }
}

}  // namespace support
