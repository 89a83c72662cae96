// Lines of input and the fatal input error. The lowest layer of the
// support library's input: the free-format reads and the console prompts
// both stand on it.
//
// No reader lets one line grow without bound: a line longer than
// max_line_length characters (far beyond any line of a data file, a table or
// a typed answer) ends the run with a fatal input error naming its source, in
// place of reading on until memory runs out.
#pragma once
#include <cstdio>
#include <istream>
#include <string>
#include <string_view>

namespace support {

inline constexpr std::size_t max_line_length = 1048576;  // 1 MiB

// Ends the program at once with a fatal input error (exit status 2): the line
// "Fatal input error: <what>, file <file>" (", standard input" when `file` is
// empty) on standard error, after standard output and every open file have
// been written out.
[[noreturn]] void fatal_input_error(std::string_view what, std::string_view file);

// The next line of `is` (or of `f`) without its line feed, as it stands in
// the file. False at the end of input. A longer line than max_line_length
// ends the run through fatal_input_error naming `source` (empty: standard
// input). `line_end`, when given, tells whether the line ended with a line
// feed (false only for a file's last line).
bool read_text_line(std::istream& is, std::string& line, std::string_view source);
bool read_text_line(std::FILE* f, std::string& line, std::string_view source, bool* line_end = nullptr);

// One typed answer: the next line of `is` without its line end. Carriage
// returns before the line feed belong to the line end (answers from a
// CR LF terminal or file read as the same answers with LF), and the answer
// ends at a NUL byte, where every name given to the system ends. False at
// the end of input. A line longer than max_line_length ends the run as
// read_text_line does, naming `source` (empty: standard input).
bool read_answer_line(std::istream& is, std::string& line, std::string_view source = {});

}  // namespace support
