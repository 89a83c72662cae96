// File helpers of the nonlinear reconstruction.
#include "nonlin_bpm/nonlin_bpm_files.hpp"

#include <cstdlib>
#include <iostream>

#include "support/file_slots.hpp"
#include "support/filename.hpp"
#include "support/lunget.hpp"

namespace nonlin_bpm {

// Only trailing blanks and tabs are stripped; leading ones stay, and a string of nothing but
// blanks and tabs gives an empty string.
std::string rtrim(std::string_view s) {
  std::size_t e = s.find_last_not_of(" \t");
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

void say(std::string_view text) { std::cout << ' ' << text << '\n'; }

std::string expand_data_name(std::string_view name) {
  // For a name starting with '$', the variable is the text between '$' and the first '/', or all
  // the rest if there is no slash; "$TROV_ONLINE/machine_data/x" checks TROV_ONLINE, and a
  // variable that is set but blank counts as unset.
  if (!name.empty() && name[0] == '$') {
    std::size_t slash = name.find('/');
    std::string var(name.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
    const char* v = std::getenv(var.c_str());
    if (!v || rtrim(v).empty())
      support::fatal_input_error("environment variable " + var + " is not set: cannot open", name);
  }
  std::string out;
  support::fullfilename(name, out);
  return rtrim(out);
}

record_file::record_file(std::string name) : name_(std::move(name)) {
  // Each record_file takes its own file slot from lunget and gives it back in the destructor;
  // copying is deleted so the slot is closed only once.
  unit_ = support::lunget();
  if (!support::unit_open(unit_, name_, support::unit_mode::read)) support::fatal_input_error("cannot open", name_);
}

record_file::~record_file() { support::unit_close(unit_); }

bool record_file::next_line(std::string& line) {
  while (support::unit_read_line(unit_, line)) {
    ++line_no_;
    // Lines of only blanks, tabs or a carriage return are skipped but still counted, so
    // record_line gives the real line in the file.
    if (line.find_first_not_of(" \t\r") != std::string::npos) return true;
  }
  return false;
}

support::list_status record_file::read_record_v(std::span<const support::list_target> t) {
  std::string line;
  if (!next_line(line)) return support::list_status::end_of_file;
  record_line_ = line_no_;
  record_text_ = line;
  // While the parser reports end_of_file, values are still wanted, so the next non-blank line is
  // appended after a blank and the joined text parsed again from the start; five values written
  // 2+3 over two lines are read on the second pass. Any other status is returned as it stands.
  for (;;) {
    support::list_status st = support::list_read_line_v(record_text_, t);
    if (st != support::list_status::end_of_file) return st;
    if (!next_line(line)) return support::list_status::end_of_file;
    record_text_ += " " + line;
  }
}

}  // namespace nonlin_bpm
