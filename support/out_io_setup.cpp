/*
 * Applies the settings through out_io_capture_settings; when that returns false, as for a capture
 * state it does not accept, it writes a notice and ends the run only if global_com.exit_on_error
 * is set.
 */
#include "support/out_io_setup.hpp"

#include <iostream>

#include "support/err_exit.hpp"
#include "support/fortran_format.hpp"
#include "support/out_io.hpp"

namespace support {

void out_io_print_and_capture_setup(std::optional<bool> print_on, std::optional<std::string_view> capture_state,
                                    std::optional<bool> capture_add_null) {
  if (out_io_capture_settings(print_on, capture_state, capture_add_null)) return;
  write_list(std::cout, "OUT_IO_PRINT_AND_CAPTURE_SETUP: SHOULD NOT BE HERE!");
  if (global_com.exit_on_error) err_exit();
}

}  // namespace support
