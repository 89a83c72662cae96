// Text routines: trimming, case conversion, word matching, number recognition.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace support {

void string_trim(std::string_view in_string, std::string& out_string, int& word_len);
void str_upcase(std::string& dst, std::string_view src);
void upcase_string(std::string& string);
std::string downcase(std::string_view str_in);

void match_word(std::string_view string, std::span<const std::string> names, int& ix, bool exact_case = false,
                bool can_abbreviate = true, std::string* matched_name = nullptr);

bool is_real(std::string_view string, bool ignore = false, double* real_num = nullptr);
bool is_integer(std::string_view string, int* int_num = nullptr);

}  // namespace support
