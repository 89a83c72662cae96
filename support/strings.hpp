// Text routines: trimming, case conversion, word matching, number recognition.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace support {

// Outputs keep their length (pad with blanks or cut); an empty output
// takes the input's length. Input and output may be the same variable.
void string_trim(std::string_view in_string, std::string& out_string, int& word_len);
void str_upcase(std::string& dst, std::string_view src);
void str_downcase(std::string& dst, std::string_view src);
void upcase_string(std::string& string);
std::string downcase(std::string_view str_in);

void match_word(std::string_view string, std::span<const std::string> names, int& ix, bool exact_case = false,
                bool can_abbreviate = true, std::string* matched_name = nullptr);

// A number that passes the checks but overflows a double gives false when
// real_num is asked for.
bool is_real(std::string_view string, bool ignore = false, double* real_num = nullptr);
bool is_integer(std::string_view string, int* int_num = nullptr);

// The first word of `word` (case ignored) read as a logical: ".TRUE.", "TRUE"
// or "T" give true, ".FALSE.", "FALSE" or "F" false. Any other word sets err
// and gives false.
bool eval_logical(std::string_view word, bool& err);

}  // namespace support
