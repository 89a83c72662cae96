/*
 * Renders a logical as "ON"/"OFF", or as the caller's texts when given, fixed to 8 characters by
 * ftext.
 */
#include "support/options.hpp"

#include "support/fixed_text.hpp"

namespace support {

std::string on_off_logic(bool logic, const std::optional<std::string>& true_str,
                         const std::optional<std::string>& false_str) {
  return ftext(logic ? string_option("ON", true_str) : string_option("OFF", false_str), 8);
}

}  // namespace support
