// Line input of the raw-file library: the file's text in memory, lines with
// remembered positions, and the value conversions of the field-spec formats.
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "tbpmfio/code/rdv3_records.hpp"

namespace tbpmfio {

namespace {

constexpr std::size_t max_line = 2047;

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void store_text(const TBPMFIO_TARGET& t, const char* s, std::size_t n) {
  // Trailing white space (blanks, a carriage return) is not part of a text.
  while (n > 0 && is_space(s[n - 1])) --n;
  if (t.size == 0) return;
  if (n > t.size - 1) n = t.size - 1;
  char* dst = static_cast<char*>(t.address);
  std::memcpy(dst, s, n);
  dst[n] = '\0';
}

}  // namespace

bool tbpmfio_getline(TBPMFIO_STREAM* fp, const char** line, std::size_t* len, bool* terminated) {
  const std::size_t size = fp->size;
  if (fp->pos >= size) return false;
  const char* b = fp->data + fp->pos;
  const std::size_t rest = size - fp->pos;
  const std::size_t look = rest < max_line + 1 ? rest : max_line + 1;
  const char* nl = static_cast<const char*>(std::memchr(b, '\n', look));
  std::size_t n;
  if (nl != nullptr) {
    n = static_cast<std::size_t>(nl - b);
    fp->pos += n + 1;
    *terminated = true;
  } else if (rest > max_line) {
    n = max_line;  // a longer line comes as several
    fp->pos += n;
    *terminated = true;
  } else {
    n = rest;
    fp->pos += n;
    *terminated = false;
  }
  if (n > 0 && b[n - 1] == '\r') --n;  // CRLF line ends
  ++fp->line_no;
  *line = b;
  *len = n;
  return true;
}

TBPMFIO_POS tbpmfio_tell(const TBPMFIO_STREAM* fp) { return {fp->pos, fp->line_no}; }

void tbpmfio_seek(TBPMFIO_STREAM* fp, TBPMFIO_POS p) {
  fp->pos = p.pos;
  fp->line_no = p.line_no;
}

int tbpmfio_fail(TBPMFIO_STREAM* fp, long line_no, const std::string& what) {
  if (!fp->failed) {
    fp->failed = true;
    fp->err_line = line_no;
    fp->err_text = what;
  }
  return 1;
}

int tbpmfio_convert(const char* line, std::size_t len, const char* format, const TBPMFIO_TARGET* targets,
                    std::size_t* end) {
  std::size_t i = 0;
  const char* f = format;
  int n = 0;
  while (*f != '\0') {
    if (is_space(*f)) {
      while (is_space(*f)) ++f;
      while (i < len && is_space(line[i])) ++i;
      continue;
    }
    if (*f != '%' || f[1] == '%') {
      if (*f == '%') ++f;
      if (i < len && line[i] == *f) {
        ++i;
        ++f;
        continue;
      }
      break;
    }
    ++f;
    while (*f == '-' || *f == '+' || *f == ' ' || *f == '#' || *f == '0') ++f;
    std::size_t width = 0;
    while (is_digit(*f)) width = width * 10 + static_cast<std::size_t>(*f++ - '0');
    if (*f == '.') {
      ++f;
      while (is_digit(*f)) ++f;
    }
    while (*f == 'l' || *f == 'h') ++f;
    char conv = *f;
    if (conv == '\0') break;
    if (conv == '[') {
      // Only the set "[^\n]" is used: every character up to the line end.
      const char* close = std::strchr(f + 1, ']');
      if (close == nullptr || std::strncmp(f, "[^\n]", 4) != 0) break;
      f = close;
      conv = 'L';
    }
    ++f;
    if (n >= TBPMFIO_NUM_TARGETS) break;
    const TBPMFIO_TARGET& t = targets[n];
    if (t.address == nullptr) break;
    const std::size_t limit = width > 0 ? width : len;  // characters a conversion may take
    if (conv == 'L') {
      if (t.kind != TBPMFIO_TEXT || i >= len) break;
      store_text(t, line + i, len - i);
      i = len;
    } else if (conv == 's') {
      while (i < len && is_space(line[i])) ++i;
      std::size_t j = i;
      while (j < len && j - i < limit && !is_space(line[j])) ++j;
      if (t.kind != TBPMFIO_TEXT || j == i) break;
      store_text(t, line + i, j - i);
      i = j;
    } else if (conv == 'd' || conv == 'x') {
      if (t.kind != TBPMFIO_INT) break;
      while (i < len && is_space(line[i])) ++i;
      std::size_t j = i;
      const std::size_t stop = (len - i < limit) ? len : i + limit;
      bool neg = false;
      if (j < stop && (line[j] == '+' || line[j] == '-')) neg = line[j++] == '-';
      const int base = conv == 'd' ? 10 : 16;
      if (base == 16 && j + 1 < stop && line[j] == '0' && (line[j + 1] == 'x' || line[j + 1] == 'X') &&
          j + 2 < stop && hex_value(line[j + 2]) >= 0)
        j += 2;
      unsigned long long v = 0;
      const std::size_t digits_from = j;
      bool overflow = false;
      for (; j < stop; ++j) {
        const int d = base == 10 ? (is_digit(line[j]) ? line[j] - '0' : -1) : hex_value(line[j]);
        if (d < 0) break;
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (v > 0xFFFFFFFFull) overflow = true;
        if (overflow) v = 0x100000000ull;
      }
      if (j == digits_from || overflow) break;
      std::int32_t out;
      if (base == 10) {
        if (neg ? v > 2147483648ull : v > 2147483647ull) break;
        out = neg ? static_cast<std::int32_t>(-static_cast<long long>(v)) : static_cast<std::int32_t>(v);
      } else {
        const std::uint32_t u = static_cast<std::uint32_t>(v);
        out = static_cast<std::int32_t>(neg ? 0u - u : u);
      }
      *static_cast<std::int32_t*>(t.address) = out;
      i = j;
    } else if (conv == 'f') {
      if (t.kind != TBPMFIO_FLOAT) break;
      while (i < len && is_space(line[i])) ++i;
      const std::size_t stop = (len - i < limit) ? len : i + limit;
      std::size_t j = i;
      if (j < stop && (line[j] == '+' || line[j] == '-')) ++j;
      const std::size_t num_from = (j > i && line[i] == '+') ? j : i;
      std::size_t nd = 0;
      while (j < stop && is_digit(line[j])) ++j, ++nd;
      if (j < stop && line[j] == '.') {
        ++j;
        while (j < stop && is_digit(line[j])) ++j, ++nd;
      }
      if (nd == 0) break;
      if (j < stop && (line[j] == 'e' || line[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < stop && (line[k] == '+' || line[k] == '-')) ++k;
        if (k < stop && is_digit(line[k])) {
          while (k < stop && is_digit(line[k])) ++k;
          j = k;
        }
      }
      float v = 0.0f;
      const auto r = std::from_chars(line + num_from, line + j, v, std::chars_format::general);
      if (r.ec != std::errc{} || r.ptr != line + j || !std::isfinite(v)) break;
      *static_cast<float*>(t.address) = v;
      i = j;
    } else {
      break;
    }
    ++n;
  }
  if (end != nullptr) *end = i;
  return n;
}

namespace {

// A format of integer conversions, literals and white space, compiled once.
struct convert_step {
  char kind;  // 'w' white space, 'l' literal, 'd' decimal, 'x' hexadecimal
  char literal;
  std::size_t width;
};

bool compile_format(const char* f, std::vector<convert_step>& steps) {
  steps.clear();
  while (*f != '\0') {
    if (is_space(*f)) {
      while (is_space(*f)) ++f;
      steps.push_back({'w', 0, 0});
    } else if (*f != '%') {
      steps.push_back({'l', *f++, 0});
    } else {
      ++f;
      while (*f == '-' || *f == '+' || *f == ' ' || *f == '#' || *f == '0') ++f;
      std::size_t width = 0;
      while (is_digit(*f)) width = width * 10 + static_cast<std::size_t>(*f++ - '0');
      if (*f != 'd' && *f != 'x') return false;
      steps.push_back({*f++, 0, width});
    }
  }
  return true;
}

}  // namespace

int tbpmfio_convert_rows(const char* line, std::size_t len, const char* format, const TBPMFIO_TARGET* targets,
                         std::size_t* end) {
  static const char* compiled_for = nullptr;
  static bool compiled_ok = false;
  static std::vector<convert_step> steps;
  if (format != compiled_for) {
    compiled_ok = compile_format(format, steps);
    compiled_for = format;
  }
  if (!compiled_ok) return tbpmfio_convert(line, len, format, targets, end);
  std::size_t i = 0;
  int n = 0;
  for (const convert_step& st : steps) {
    if (st.kind == 'w') {
      while (i < len && (line[i] == ' ' || is_space(line[i]))) ++i;
      continue;
    }
    if (st.kind == 'l') {
      if (i < len && line[i] == st.literal) {
        ++i;
        continue;
      }
      break;
    }
    const TBPMFIO_TARGET& t = targets[n < TBPMFIO_NUM_TARGETS ? n : TBPMFIO_NUM_TARGETS - 1];
    if (n >= TBPMFIO_NUM_TARGETS || t.address == nullptr || t.kind != TBPMFIO_INT) break;
    while (i < len && is_space(line[i])) ++i;
    const std::size_t stop = (st.width == 0 || len - i < st.width) ? len : i + st.width;
    std::size_t j = i;
    bool neg = false;
    if (j < stop && (line[j] == '+' || line[j] == '-')) neg = line[j++] == '-';
    std::uint64_t v = 0;
    const std::size_t from = j;
    if (st.kind == 'd') {
      // At most 10 digits are taken before the range check: no overflow of v.
      const std::size_t last = (stop - j > 11) ? j + 11 : stop;
      while (j < last) {
        const unsigned d = static_cast<unsigned char>(line[j]) - '0';
        if (d > 9) break;
        v = v * 10 + d;
        ++j;
      }
      if (j == from || (j < stop && is_digit(line[j]))) break;
      if (neg ? v > 2147483648ull : v > 2147483647ull) break;
      *static_cast<std::int32_t*>(t.address) =
          neg ? static_cast<std::int32_t>(-static_cast<std::int64_t>(v)) : static_cast<std::int32_t>(v);
    } else {
      if (j + 2 < stop && line[j] == '0' && (line[j + 1] == 'x' || line[j + 1] == 'X') && hex_value(line[j + 2]) >= 0)
        j += 2;
      const std::size_t hex_from = j;
      const std::size_t last = (stop - j > 9) ? j + 9 : stop;
      int d;
      while (j < last && (d = hex_value(line[j])) >= 0) v = v * 16 + static_cast<unsigned>(d), ++j;
      if (j == hex_from || (j < stop && hex_value(line[j]) >= 0) || v > 0xFFFFFFFFull) break;
      const std::uint32_t u = static_cast<std::uint32_t>(v);
      *static_cast<std::int32_t*>(t.address) = static_cast<std::int32_t>(neg ? 0u - u : u);
    }
    i = j;
    ++n;
  }
  if (end != nullptr) *end = i;
  return n;
}

}  // namespace tbpmfio
