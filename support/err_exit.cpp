#include "support/err_exit.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "support/console_output.hpp"
#include "support/file_slots.hpp"
#include "support/fortran_format.hpp"
#include "support/out_io.hpp"

namespace support {

global_common_struct global_com;

double rp8(int int_in) { return static_cast<double>(int_in); }

namespace {
const char* const dashes = "!-------------------------------------------------";

// Everything written so far reaches its file before the process ends; no
// destructors or exit handlers run.
[[noreturn]] void abnormal_end() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(1);
}
}  // namespace

void err_exit(std::optional<std::string_view> err_str) {
  std::cout.flush();
  // A file of the pool that cannot be completed (a full disk) is reported
  // after the banner: the fatal end is still shown as such.
  const std::vector<unit_failure> failed = close_all_units_noting_failures(30, 60);
  if (err_str) out_io_line12(9, "err_exit", {*err_str});
  write_list(std::cout);
  write_list(std::cout, dashes);
  write_list(std::cout, "ERR_EXIT: WILL BOMB PROGRAM TO GIVE TRACEBACK...");
  for (const unit_failure& f : failed) print_file_error("write", f.path, f.err);
  tell_a_lost_fatal_end();
  abnormal_end();
}

void nrerror(std::string_view reason) {
  write_list(std::cout, std::string("nrerror: ") + std::string(reason));
  write_list(std::cout, "program terminated by nrerror");
  write_list(std::cout);
  write_list(std::cout, dashes);
  write_list(std::cout, "WILL BOMB PROGRAM TO GIVE TRACEBACK...");
  tell_a_lost_fatal_end();
  abnormal_end();
}

}  // namespace support
