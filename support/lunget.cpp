#include "support/lunget.hpp"

#include <cerrno>
#include <cstdint>
#include <iostream>
#include <string>

#include "support/err_exit.hpp"
#include "support/file_slots.hpp"
#include "support/filename.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/input_file.hpp"
#include "support/out_io.hpp"

namespace support {

int lunget() {
  for (int u = 30; u <= 60; ++u)
    if (!unit_connected(u)) return u;
  out_io_line12(8, "lunget", {"NO LOGICAL UNIT OPENABLE BETWEEN 30 AND 60!"});
  if (global_com.exit_on_error) err_exit();
  return 0;
}

void calc_file_number(std::string_view file_name, int num_in, int& num_out, bool& err_flag) {
  err_flag = false;
  if (num_in >= 1) {
    num_out = num_in;
    return;
  }
  const int iu = lunget();
  // The whole expanded name is used: a long name is not cut.
  std::string name;
  fullfilename(file_name, name);
  const std::string shown(trim_right(name));
  if (!unit_open(iu, shown, unit_mode::read)) {
    const int err = errno;
    write_list(std::cout, "ERROR IN CALC_FILE_NUMBER: FILE DOES NOT EXIST: ");
    write_list(std::cout, "      " + shown);
    // A number file that is there but cannot be read (a FIFO, a device, a
    // directory, no permission) says why.
    if (err != ENOENT) write_list(std::cout, "      " + open_failure_reason(err));
    if (global_com.exit_on_error) err_exit();
    return;
  }
  // The stored number is read into a wider integer that starts outside the
  // range of a file number: a file that begins with "/" or an empty value
  // (",") gives no number at all and must not pass as the number 0.
  constexpr long long no_value = INT64_MIN;
  long long num_in_file = no_value;
  const list_status st = unit_list_read(iu, num_in_file);
  unit_close(iu);
  const bool got = st == list_status::ok && num_in_file != no_value && num_in_file >= INT32_MIN &&
                   num_in_file <= INT32_MAX;
  const long long sum = got ? static_cast<long long>(num_in) + num_in_file : 0;
  if (!got || sum < INT32_MIN || sum > INT32_MAX) {
    write_list(std::cout, "ERROR IN CALC_FILE_NUM_OUT: CANNOT READ NUM_OUT IN FILE: ");
    write_list(std::cout, "     " + shown);
    if (global_com.exit_on_error) err_exit();
    return;
  }
  num_out = static_cast<int>(sum);
}

}  // namespace support
