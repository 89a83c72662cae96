/*
 * Reads one line at a time, character by character, from a stream buffer or a C stream. Each read
 * stops at the line feed and ends the run through fatal_input_error as soon as a line would exceed
 * max_line_length. read_answer_line builds on the stream reader and trims a typed answer at a NUL
 * byte and at trailing carriage returns.
 */
#include "support/line_input.hpp"

#include <cstdlib>
#include <iostream>

#include "support/console_output.hpp"
#include "support/input_file.hpp"

namespace support {

namespace {

[[noreturn]] void line_too_long(std::string_view source) {
  fatal_input_error("a line longer than " + std::to_string(max_line_length) + " characters", source);
}

}  // namespace

void fatal_input_error(std::string_view what, std::string_view file) {
  // Standard output and every C stream are flushed first because std::_Exit runs no destructors or
  // exit handlers, so anything still buffered would be lost, and earlier output would not appear
  // before the message.
  std::cout.flush();
  std::fflush(nullptr);
  std::string msg = "Fatal input error: " + std::string(what) + ", ";
  msg += file.empty() ? std::string("standard input") : "file " + std::string(file);
  std::cerr << msg << std::endl;
  std::_Exit(2);
}

bool read_text_line(std::istream& is, std::string& line, std::string_view source) {
  line.clear();
  // A stream over a named file names it, whoever reads it.
  if (source.empty())
    if (const auto* named = dynamic_cast<const input_file_stream*>(&is)) source = named->path();
  // As std::getline: eofbit at the end of input, failbit when no character
  // was taken at all.
  const std::istream::sentry ok(is, true);
  if (!ok) return false;
  std::streambuf* sb = is.rdbuf();
  bool any = false;
  for (;;) {
    const auto c = sb->sbumpc();
    if (std::char_traits<char>::eq_int_type(c, std::char_traits<char>::eof())) {
      // "abc" at the end of input with no line feed sets only eofbit and returns true; an input
      // that is already empty sets eofbit and failbit and returns false.
      is.setstate(any ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
      return any;
    }
    any = true;
    const char ch = std::char_traits<char>::to_char_type(c);
    if (ch == '\n') return true;
    // The check comes before the append, so a line of exactly max_line_length characters is
    // accepted and one more character ends the run.
    if (line.size() == max_line_length) line_too_long(source);
    line += ch;
  }
}

bool read_text_line(std::FILE* f, std::string& line, std::string_view source, bool* line_end) {
  line.clear();
  int c = std::getc(f);
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    if (line.size() == max_line_length) line_too_long(source);
    line += static_cast<char>(c);
    c = std::getc(f);
  }
  if (line_end) *line_end = c == '\n';
  return true;
}

bool read_answer_line(std::istream& is, std::string& line, std::string_view source) {
  if (!read_text_line(is, line, source)) return false;
  if (&is == &std::cin) console_answer_read();
  // The NUL cut comes before the CR stripping, so "ab\r\0x" is first cut to "ab\r" and then
  // becomes "ab".
  const std::size_t nul = line.find('\0');
  if (nul != std::string::npos) line.erase(nul);
  while (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace support
