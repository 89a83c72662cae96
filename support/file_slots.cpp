#include "support/file_slots.hpp"

#include <cstdio>
#include <iostream>
#include <map>
#include <set>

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

bool unit_open(int unit, const std::string& path, unit_mode mode) {
  unit_close(unit);
  const char* m = mode == unit_mode::read ? "r" : mode == unit_mode::replace ? "w" : "a";
  std::FILE* f = std::fopen(path.c_str(), m);
  if (!f) return false;
  table().open[unit] = slot{f, path, mode};
  return true;
}

bool unit_connected(int unit) { return find(unit) != nullptr; }

std::string unit_path(int unit) {
  const slot* s = find(unit);
  return s ? s->path : std::string();
}

void unit_close(int unit) {
  auto& o = table().open;
  const auto it = o.find(unit);
  if (it == o.end()) return;
  std::fclose(it->second.f);
  o.erase(it);
}

void unit_flush(int unit) {
  if (slot* s = find(unit)) std::fflush(s->f);
}

void close_all_units(int lo, int hi) {
  for (int u = lo; u <= hi; ++u) unit_close(u);
}

void unit_write_line(int unit, std::string_view line) {
  slot* s = find(unit);
  if (!s) {
    // An unopened slot writes to "fort.<unit>": created by the first such
    // write of the run, appended to by the later ones.
    const std::string name = "fort." + std::to_string(unit);
    const bool again = table().fort_created.count(unit) > 0;
    if (!unit_open(unit, name, again ? unit_mode::append : unit_mode::replace)) return;
    table().fort_created.insert(unit);
    s = find(unit);
  }
  if (s->mode == unit_mode::read) return;
  std::fwrite(line.data(), 1, line.size(), s->f);
  std::fputc('\n', s->f);
}

bool unit_read_line(int unit, std::string& line) {
  slot* s = find(unit);
  line.clear();
  if (!s || s->mode != unit_mode::read) return false;
  int c = std::getc(s->f);
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    line += static_cast<char>(c);
    c = std::getc(s->f);
  }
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
