// Fatal ends of the program and the process-wide settings.
#pragma once
#include <optional>
#include <string_view>

namespace support {

struct global_common_struct {
  bool mp_threading_is_safe = true;
  bool exit_on_error = true;
  int debug = 0;
};
extern global_common_struct global_com;

// Closes file slots 30..60, prints the message (level 9, from "err_exit") when
// given, a blank line, "!-------------------------------------------------" and
// "ERR_EXIT: WILL BOMB PROGRAM TO GIVE TRACEBACK...", then the line
// " ERROR: cannot write file <name>: <reason>" for each slot whose file could
// not be completed, and ends the process with a non-zero status. Standard
// output is flushed first.
[[noreturn]] void err_exit(std::optional<std::string_view> err_str = std::nullopt);

// Fatal stop of the numerical routines: "nrerror: " and the reason, then
// "program terminated by nrerror", a blank line, the dashes and
// "WILL BOMB PROGRAM TO GIVE TRACEBACK...", non-zero status.
[[noreturn]] void nrerror(std::string_view reason);

// The value of an integer as a 64-bit float.
double rp8(int int_in);

}  // namespace support
