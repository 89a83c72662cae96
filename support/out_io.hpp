// Leveled messages (module output_mod). Levels -2..10; the header line is the
// level's tag, the routine name and ":"; body lines are indented by 4 blanks
// (none at level -1); numbers go into the "\i0\", "\es12.2\"... fields of the
// lines in turn. Everything goes to standard output unless rerouted.
#pragma once
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// Values for the number fields of a message, consumed in order across lines.
struct out_io_values {
  std::span<const double> r;
  std::span<const int> i;
  std::span<const bool> l;
};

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

}  // namespace support
