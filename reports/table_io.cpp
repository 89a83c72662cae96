/*
 * Holds the helpers the table writers share: building a path in the output directory and opening
 * it on a slot from lunget, with a fatal end when the file cannot be created. Also here are
 * cleaning names for file names and 12-column fields, the two-record file-list header, and the
 * exponent-field shorthands. The functions share no state; a table's slot comes from open_table
 * before any header is written on it.
 */
#include "reports/table_io.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "support/err_exit.hpp"
#include "support/file_slots.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/lunget.hpp"
#include "support/out_io.hpp"
#include "support/strings.hpp"

namespace reports {

// Only the directory's trailing blanks are trimmed; `file` is used as given.
std::string table_path(std::string_view directory, std::string_view file) {
  std::string p(support::trim_right(directory));
  p += '/';
  p += file;
  return p;
}

int open_table(std::string_view routine, const std::string& path) {
  const int lun = support::lunget();
  // errno is cleared so that a value left from earlier is not reported. When the open fails
  // without setting it, the generic reason is used.
  errno = 0;
  if (!support::unit_open(lun, path, support::unit_mode::replace)) {
    const int err = errno;
    const std::string reason = err != 0 ? std::strerror(err) : "the file cannot be created";
    support::out_io_line12(8, routine, {"CANNOT OPEN FILE FOR WRITING: " + path, "REASON: " + reason});
    support::err_exit();
  }
  return lun;
}

// NULs become blanks before trimming so that NUL padding ends the word. The "/" is replaced only
// after the word is cut.
std::string name_word(std::string_view name) {
  std::string clean(name);
  std::replace(clean.begin(), clean.end(), '\0', ' ');
  std::string out;
  int word_len = 0;
  support::string_trim(clean, out, word_len);
  std::string word = out.substr(0, static_cast<std::size_t>(word_len));
  std::replace(word.begin(), word.end(), '/', '_');
  return word;
}

std::string input_table_name(std::string_view in_file_0) {
  std::string s(in_file_0);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  const auto slash = s.rfind('/');
  if (slash != std::string::npos) s.erase(0, slash + 1);
  return s;
}

// ftext cuts or pads to 12 characters; NULs are replaced afterwards so padding shows as blanks.
std::string name12(std::string_view name) {
  std::string s = support::ftext(name, 12);
  std::replace(s.begin(), s.end(), '\0', ' ');
  return s;
}

void write_file_list_header(int lun, int files_so_far, const rd_file_list& rd_files) {
  using support::fmt_a;
  using support::fmt_i;
  support::unit_write_line(lun, fmt_a("mfiles=", 7) + fmt_i(files_so_far, 2) + ";" + fmt_a("array file[", 12) +
                                    fmt_i(files_so_far, 2) + "]");
  // The list holds 20 names, so at most 20 are written. With files_so_far = 25 the first record
  // says 25 and 20 names follow.
  const int n = std::min(files_so_far, max_rd_files);
  for (int k = 1; k <= n; ++k) {
    support::unit_write_line(lun, fmt_a("file[", 5) + fmt_i(k, 2) + fmt_a("]= ", 3) + "\"" +
                                      std::string(support::trim_right(rd_files(k))) + "\"");
  }
}

// E12.4 writes 1234.5 as 0.1235E+04, and ES12.4 writes it as 1.2345E+03.
std::string e12(double v) { return support::fmt_e(v, 12, 4); }
std::string es12(double v) { return support::fmt_es(v, 12, 4); }

}  // namespace reports
