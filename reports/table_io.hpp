// Shared parts of the result-table writers: opening a table in the output
// directory on a free file slot, the file-list header of the per-BPM and
// summary tables, and the clean-up of names that become parts of file names.
#pragma once
#include <string>
#include <string_view>

#include "support/farray.hpp"

namespace reports {

// Names of the turn-by-turn files read in a run (20 characters each).
using rd_file_list = support::farray<std::string, 1, 20>;
constexpr int max_rd_files = 20;

// `directory` without trailing blanks, "/", `file`.
std::string table_path(std::string_view directory, std::string_view file);

// Takes a free slot (lunget) and creates or overwrites `path` on it. A table
// that cannot be created ends the run: a fatal message from `routine` names
// the file and the reason, then err_exit.
int open_table(std::string_view routine, const std::string& path);

// First word of a BPM name (leading blanks and TABs removed) as it goes into
// a table's file name. NUL padding counts as blank and a "/" becomes "_", so
// that a name taken from a data file can never lead out of the directory.
std::string name_word(std::string_view name);

// The file part of the current input name: without trailing blanks or NUL
// padding, and without any directory part ("/inputs_x.dat" gives
// "inputs_x.dat"), so the summary tables always stay in the output directory.
std::string input_table_name(std::string_view in_file_0);

// The first 12 characters of a 16-character BPM name as a table shows it
// (NUL padding shown as blanks).
std::string name12(std::string_view name);

// Records 1 and 2 of the per-BPM and summary tables: the count and the
// names of the turn-by-turn files read, on slot `lun`.
void write_file_list_header(int lun, int files_so_far, const rd_file_list& rd_files);

// Shorthands for the two exponent fields of the tables.
std::string e12(double v);   // E12.4
std::string es12(double v);  // ES12.4

}  // namespace reports
