// Text operations of the raw-file library.
#include <cstring>

#include "tbpmfio/code/rdv3_records.hpp"

namespace tbpmfio {

namespace {
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

std::size_t tbpmfio_strip(char* string) {
  if (string == nullptr) return 0;
  const std::size_t len = std::strlen(string);
  std::size_t e = len;
  while (e > 0 && is_space(string[e - 1])) --e;
  string[e] = '\0';
  std::size_t b = 0;
  while (b < e && is_space(string[b])) ++b;
  if (b > 0) std::memmove(string, string + b, e - b + 1);
  return len;
}

// Result in one static buffer that the next call overwrites. A result that
// would not fit the buffer is not formed: `st` comes back unchanged.
const char* tbpmfio_replace_str(const char* st, const char* orig, const char* repl) {
  static char buffer[4096];
  const char* p = std::strstr(st, orig);
  if (p == nullptr) return st;
  const std::size_t head = static_cast<std::size_t>(p - st);
  const std::size_t lo = std::strlen(orig), lr = std::strlen(repl), lt = std::strlen(p + lo);
  if (head + lr + lt >= sizeof buffer) return st;
  std::memmove(buffer, st, head);
  std::memcpy(buffer + head, repl, lr);
  std::memcpy(buffer + head + lr, p + lo, lt + 1);
  return buffer;
}

}  // namespace tbpmfio
