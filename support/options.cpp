#include "support/options.hpp"

#include "support/fixed_text.hpp"
#include "support/strings.hpp"

namespace support {

bool eval_logical(std::string_view word, bool& err) {
  std::string w(word.size() + 8, ' ');
  str_upcase(w, word);
  int ix = 0;
  string_trim(w, w, ix);
  const std::string_view first = std::string_view(w).substr(0, static_cast<std::size_t>(ix));
  err = false;
  if (first == ".TRUE." || first == "TRUE" || first == "T") return true;
  if (first == ".FALSE." || first == "FALSE" || first == "F") return false;
  err = true;
  return false;
}

std::string on_off_logic(bool logic, const std::optional<std::string>& true_str,
                         const std::optional<std::string>& false_str) {
  return ftext(logic ? string_option("ON", true_str) : string_option("OFF", false_str), 8);
}

}  // namespace support
