// Setting up what the message facility prints and captures; a capture state
// it does not know ends the run.
#pragma once
#include <optional>
#include <string_view>

namespace support {

// capture_state: "OFF", "BUFFERED" or "UNBUFFERED" (anything else: the line
// "OUT_IO_PRINT_AND_CAPTURE_SETUP: SHOULD NOT BE HERE!" and err_exit).
void out_io_print_and_capture_setup(std::optional<bool> print_on = std::nullopt,
                                    std::optional<std::string_view> capture_state = std::nullopt,
                                    std::optional<bool> capture_add_null = std::nullopt);

}  // namespace support
