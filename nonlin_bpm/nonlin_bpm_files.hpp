// File helpers of the nonlinear reconstruction: expansion of the data file
// names under $TROV_ONLINE and a free-format record reader on a file slot.
#pragma once
#include <string>
#include <string_view>

#include "support/fortran_format.hpp"

namespace nonlin_bpm {

std::string rtrim(std::string_view s);

// One console line of the reconstruction's own diagnostics: a blank and the
// text, never broken across lines.
void say(std::string_view text);

// Expands "$VAR/..." and "~/..."; a variable that is not set (or blank) ends
// the program with a fatal input error that names it, rather than opening a
// literal "$VAR/..." path.
std::string expand_data_name(std::string_view name);

// Full name of the facility constants file `who` (see open_trov_constants_file).
std::string constants_file_name(std::string_view who);

// A text file open on a file slot, read record by record in free format: a
// record that needs more values than its line holds continues on the next
// line; lines without values are passed over. Cannot be opened: fatal input
// error naming the file.
class record_file {
 public:
  explicit record_file(std::string name);
  ~record_file();
  record_file(const record_file&) = delete;
  record_file& operator=(const record_file&) = delete;

  // end_of_file when the file ends before the record is complete.
  template <class... T>
  support::list_status read_record(T&... targets) {
    const support::list_target t[] = {support::list_target(&targets)...};
    return read_record_v(t);
  }
  // Next line holding anything but blanks; false at end of file.
  bool next_line(std::string& line);

  int line_number() const { return line_no_; }     // line read last
  int record_line() const { return record_line_; }  // first line of the last record
  const std::string& record_text() const { return record_text_; }
  const std::string& name() const { return name_; }

 private:
  support::list_status read_record_v(std::span<const support::list_target> t);
  std::string name_;
  int unit_;
  int line_no_ = 0;
  int record_line_ = 0;
  std::string record_text_;
};

}  // namespace nonlin_bpm
