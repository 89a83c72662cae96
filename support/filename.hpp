// File-name expansion and path routines.
#pragma once
#include <string>
#include <string_view>

namespace support {

// Strips one pair of enclosing quotes, expands a leading "~" and a leading
// "$VAR" (alone or followed by "/path"). `outfile` keeps its length when it
// has one (a result that does not fit gives valid = false and a message);
// an empty outfile takes the result's own length.
// filename and outfile may be the same variable. An unset or empty variable
// leaves the unquoted name in outfile with valid = false. An expansion that
// does not fit outfile is refused: level-7 message, outfile holds the
// unquoted name, valid = false.
// "~/x" takes HOME; "~" alone gives HOME; "~user/x" gives the directory
// holding HOME followed by "user/x".
void fullfilename(std::string_view filename, std::string& outfile, bool* valid = nullptr);

// `str_in` without its enclosing pair of quotes (both " or both '); the
// blanks before the opening quote stay, the result is blank-padded to the
// length of str_in.
std::string unquote(std::string_view str_in);

// path: the part up to and including the last "/", without leading blanks;
// basename: the rest (without trailing blanks). Result: the length of path's
// first word (0 when there is no "/"). Outputs keep their length when they
// have one, otherwise take the length of their value.
int splitfilename(std::string_view filename, std::string& path, std::string& basename,
                  bool* is_relative = nullptr);

// True for a blank name and any name not starting (after blanks/TABs) with
// "/", "$" or "~".
bool file_name_is_relative(std::string_view file_name);

// Removes "./" components and dissolves "dir/.." pairs. name_out keeps its
// length when it has one, otherwise takes the result's length.
void simplify_path(std::string_view name_in, std::string& name_out);

// dir + "/" + sub_dir with exactly one "/" at the seam; a blank, "." or "./"
// dir gives sub_dir, a blank sub_dir gives dir. err is always false.
void append_subdirectory(std::string_view dir, std::string_view sub_dir, std::string& dir_out, bool& err);

}  // namespace support
