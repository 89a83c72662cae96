// Optional-argument defaults, and the words a logical is shown by.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace support {

inline int integer_option(int integer_default, std::optional<int> opt_integer) {
  return opt_integer ? *opt_integer : integer_default;
}
inline bool logic_option(bool logic_default, std::optional<bool> opt_logic) {
  return opt_logic ? *opt_logic : logic_default;
}
inline double real_option(double real_default, std::optional<double> opt_real) {
  return opt_real ? *opt_real : real_default;
}
inline std::string string_option(const std::string& string_default, const std::optional<std::string>& opt_string) {
  return opt_string ? *opt_string : string_default;
}

// "ON"/"OFF" (or the texts given), blank-padded or cut to 8 characters.
std::string on_off_logic(bool logic, const std::optional<std::string>& true_str = std::nullopt,
                         const std::optional<std::string>& false_str = std::nullopt);

}  // namespace support
