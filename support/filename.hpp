// File-name expansion and path routines (module filename_mod).
#pragma once
#include <string>
#include <string_view>

namespace support {

// Strips one pair of enclosing quotes, expands a leading "~" and a leading
// "$VAR" (alone or followed by "/path"). `outfile` keeps its length when it
// has one (a result that does not fit gives valid = false and a message);
// an empty outfile takes the result's own length.
void fullfilename(std::string_view filename, std::string& outfile, bool* valid = nullptr);

}  // namespace support
