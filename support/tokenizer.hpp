// Splitting of a typed answer into tokens and typing of each token as a
// string, an integer, a real number or a malformed number (the rules by
// which console answers are read as numbers).
#pragma once
#include <string_view>
#include <vector>

namespace support {

// Token types.
inline constexpr int tok_string = 0;
inline constexpr int tok_integer = 2;
inline constexpr int tok_real = 3;      // decimal point, no exponent letter
inline constexpr int tok_exponent = 4;  // with an exponent letter E or e
inline constexpr int tok_malformed = -1;

// Splits `str` into `nt` tokens. Token k (1..nt) is element k-1 of the
// vectors, which grow to hold every token of the text (no fixed limit).
// begs/ends are 1-based character positions of the token's text (without the
// double quotes of a quoted token; an empty quoted token has ends = begs - 1);
// typs its type; ints/vals its values for the converted tokens (elements of
// string tokens keep what they held, new elements start at 0).
// err: 0, or the number of the last token whose conversion failed.
// A token beginning with "!" starts a comment that runs to the end of the text.
void parseme(std::string_view str, int& nt, std::vector<int>& begs, std::vector<int>& ends,
             std::vector<int>& typs, std::vector<int>& ints, std::vector<float>& vals, int& err);

// Classifies and converts one token. Tokens of any length are handled; a
// value beyond the range of its type is a malformed number.
void typify(std::string_view temp, int& typ, int& int_val, float& val);

}  // namespace support
