// Line input of the raw-file library: the file's text in memory, lines with
// remembered positions, and the value conversions of the field-spec formats.
#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tbpmfio/code/rdv3_records.hpp"

namespace tbpmfio {

namespace {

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
  // A line is one line, however long (the reader refuses a file with a line
  // beyond the longest any reader takes before it reads a line of it).
  const char* nl = static_cast<const char*>(std::memchr(b, '\n', rest));
  std::size_t n;
  if (nl != nullptr) {
    n = static_cast<std::size_t>(nl - b);
    fp->pos += n + 1;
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

void tbpmfio_damage(TBPMFIO_STREAM* fp, long line_no, const std::string& what) {
  if (fp->damaged++ == 0) {
    fp->damage_line = line_no;
    fp->damage_text = what;
  }
}

void tbpmfio_damage_found_later(TBPMFIO_STREAM* fp, long line_no, const std::string& what, long lines) {
  if (fp->damaged == 0 || line_no < fp->damage_line) {
    fp->damage_line = line_no;
    fp->damage_text = what;
  }
  fp->damaged += lines;
}

void tbpmfio_text_after_row(TBPMFIO_STREAM* fp, long line_no) {
  if (fp->text_after++ == 0) fp->text_after_line = line_no;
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

// ------------------------------------------------------------- data rows
//
// A data block holds num_bunches * num_turns rows of one fixed format, and
// reading a file is mostly converting them. tbpmfio_convert_data_row is
// that format written out by hand: for every line it gives the same count,
// values and end offset as tbpmfio_convert with the format.
//
// A plain row (at most 64 characters, only blanks and digits, six numbers
// none wider than its column) is converted with whole-line byte classes;
// every other line takes the character-by-character conversion, which
// implements the format's rules in full (signs, other white space, 0x
// prefixes, numbers split at their column width, overflow).

namespace {

constexpr char data_row_format[] = "%d       %07x  %7d  %7d  %7d  %7d\n";
constexpr std::size_t column_width = 7;  // of the phase word and the four cards

inline std::size_t skip_space(const char* s, std::size_t i, std::size_t len) {
  while (i < len && is_space(s[i])) ++i;
  return i;
}

// One column of at most column_width characters from i (white space
// skipped): a decimal or hexadecimal number with an optional sign (and
// 0x prefix). False when it holds no digit.
bool column(const char* s, std::size_t& i, std::size_t len, bool hex, std::int32_t& out) {
  const std::size_t stop = (len - i < column_width) ? len : i + column_width;
  std::size_t j = i;
  bool neg = false;
  if (j < stop && (s[j] == '+' || s[j] == '-')) neg = s[j++] == '-';
  std::uint32_t v = 0;  // at most 7 digits: no overflow
  if (hex && j + 2 < stop && s[j] == '0' && (s[j + 1] == 'x' || s[j + 1] == 'X') && hex_value(s[j + 2]) >= 0) j += 2;
  const std::size_t from = j;
  for (; j < stop; ++j) {
    const int d = hex ? hex_value(s[j]) : (is_digit(s[j]) ? s[j] - '0' : -1);
    if (d < 0) break;
    v = v * (hex ? 16u : 10u) + static_cast<std::uint32_t>(d);
  }
  if (j == from) return false;
  out = hex ? static_cast<std::int32_t>(neg ? 0u - v : v) : (neg ? -static_cast<std::int32_t>(v) : static_cast<std::int32_t>(v));
  i = j;
  return true;
}

int convert_row_by_characters(const char* line, std::size_t len, std::int32_t* values, std::size_t* end) {
  std::size_t i = skip_space(line, 0, len);
  int n = 0;
  // The timing block: a decimal number of any width within 32 bits.
  std::size_t j = i;
  bool neg = false;
  if (j < len && (line[j] == '+' || line[j] == '-')) neg = line[j++] == '-';
  const std::size_t from = j;
  std::uint64_t v = 0;
  for (; j < len && is_digit(line[j]); ++j) {
    v = v * 10 + static_cast<unsigned>(line[j] - '0');
    if (v > 0xFFFFFFFFull) break;  // overflow: the conversion fails
  }
  if (j > from && (neg ? v <= 2147483648ull : v <= 2147483647ull)) {
    values[n++] = neg ? static_cast<std::int32_t>(-static_cast<std::int64_t>(v)) : static_cast<std::int32_t>(v);
    i = skip_space(line, j, len);
    // The phase word (hexadecimal) and the four cards.
    for (; n < TBPMFIO_ROW_FIELDS; ++n) {
      if (!column(line, i, len, n == 1, values[n])) break;
      i = skip_space(line, i, len);
    }
  }
  if (end != nullptr) *end = i;
  return n;
}

#if defined(__SSE2__)
constexpr bool plain_rows = std::endian::native == std::endian::little;

constexpr std::uint64_t bytes_of(unsigned char b) { return 0x0101010101010101ull * b; }

inline std::uint64_t load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Value of the n (1..8) decimal digits that start the eight bytes w.
inline std::uint32_t decimal_value(std::uint64_t w, unsigned n) {
  std::uint64_t v = (w & bytes_of(0x0F)) << (8 * (8 - n));  // leading zeros in front
  v = v * 10 + (v >> 8);                                      // pairs of digits
  v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
      32;
  return static_cast<std::uint32_t>(v);
}

// Value of the n (1..8) hexadecimal digits that start the eight bytes w.
inline std::uint32_t hexadecimal_value(std::uint64_t w, unsigned n) {
  // Digit values: '0'..'9' -> 0..9, 'a'..'f' and 'A'..'F' (bit 6 set) -> 10..15.
  std::uint64_t v = (w & bytes_of(0x0F)) + 9 * ((w >> 6) & bytes_of(0x01));
  v <<= 8 * (8 - n);
  v = ((v * 16) + (v >> 8)) & 0x00FF00FF00FF00FFull;   // pairs of digits
  v = ((v * 256) + (v >> 16)) & 0x0000FFFF0000FFFFull;  // groups of four
  return static_cast<std::uint32_t>(((v & 0xFFFFFFFFull) << 16) | (v >> 32));
}

// Bit k set when byte k of the 64 bytes from p is in the class.
struct byte_classes {
  std::uint64_t blank = 0, digit = 0, hex_letter = 0;
};

inline byte_classes classify64(const char* p) {
  byte_classes c;
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i lower = _mm_set1_epi8(0x20);
  const __m128i a = _mm_set1_epi8('a');
  const __m128i five = _mm_set1_epi8(5);
  for (int k = 0; k < 4; ++k) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i d = _mm_sub_epi8(x, zero);                   // digits: 0..9
    const __m128i l = _mm_sub_epi8(_mm_or_si128(x, lower), a);  // a-f, A-F: 0..5
    const auto bits = [](__m128i m) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(m))); };
    c.blank |= bits(_mm_cmpeq_epi8(x, blank)) << (16 * k);
    c.digit |= bits(_mm_cmpeq_epi8(_mm_min_epu8(d, nine), d)) << (16 * k);
    c.hex_letter |= bits(_mm_cmpeq_epi8(_mm_min_epu8(l, five), l)) << (16 * k);
  }
  return c;
}

// A plain row: six numbers separated by blanks, the timing block of at most
// 8 decimal digits, the phase word of at most 7 hexadecimal digits, the
// cards of at most 7 decimal digits, no other character. The format's
// conversions take exactly these numbers, so they are converted as whole
// numbers. False for any other line (values may then hold some numbers of
// it). Loads the 64 bytes
// from `line` (and at most 7 behind them); len <= 64.
bool plain_row(const char* line, std::size_t len, std::int32_t* values) {
  const byte_classes c = classify64(line);
  const std::uint64_t in_line = len == 64 ? ~0ull : (1ull << len) - 1;
  const std::uint64_t word = (c.digit | c.hex_letter) & in_line;
  if (((c.blank & in_line) | word) != in_line) return false;
  std::uint64_t starts = word & ~(word << 1);
  std::uint64_t ends = word & ~(word >> 1);
  for (int f = 0; f < TBPMFIO_ROW_FIELDS; ++f) {
    if (starts == 0) return false;  // fewer than six numbers
    const unsigned s = static_cast<unsigned>(std::countr_zero(starts));
    const unsigned n = static_cast<unsigned>(std::countr_zero(ends)) + 1 - s;
    starts &= starts - 1;
    ends &= ends - 1;
    if (n > (f == 0 ? 8u : 7u)) return false;
    const std::uint64_t w = load8(line + s);
    if (f == 1) {
      values[f] = static_cast<std::int32_t>(hexadecimal_value(w, n));
    } else {
      if ((c.hex_letter >> s) & ((1ull << n) - 1)) return false;  // a letter in a decimal number
      values[f] = static_cast<std::int32_t>(decimal_value(w, n));
    }
  }
  return starts == 0;  // not more than six
}
#else
constexpr bool plain_rows = false;
bool plain_row(const char*, std::size_t, std::int32_t*) { return false; }
#endif

}  // namespace

bool tbpmfio_data_row_format_known(const char* format) {
  return format != nullptr && std::strcmp(format, data_row_format) == 0;
}

int tbpmfio_data_row_tail(const char* line, std::size_t len, std::size_t end) {
  // Each of the six conversions takes one run of characters without white
  // space; a value cut short leaves the rest of its run to the next one, so
  // the runs up to `end` are then fewer than six, or the sixth runs on.
  int runs = 0;
  for (std::size_t i = 0; i < end; ++i)
    if (!is_space(line[i]) && (i == 0 || is_space(line[i - 1]))) ++runs;
  // The conversion passes the white space behind the last value: what
  // follows must be set off by it.
  if (runs != TBPMFIO_ROW_FIELDS || (end < len && !is_space(line[end]) && !(end > 0 && is_space(line[end - 1]))))
    return -1;
  std::size_t i = end;
  while (i < len && is_space(line[i])) ++i;
  if (i == len) return 0;
  // A further number (a phase word split by white space moves the cards one
  // column over) makes more values than a row has: not a data row.
  if (i + 1 < len && (line[i] == '+' || line[i] == '-')) ++i;
  return is_digit(line[i]) ? -1 : 1;
}

int tbpmfio_convert_data_row(const char* line, std::size_t len, std::int32_t* values, std::size_t* end,
                             std::size_t readable) {
  if (plain_rows && len <= 64 && readable >= 64 + 8 && plain_row(line, len, values)) {
    if (end != nullptr) *end = len;
    return TBPMFIO_ROW_FIELDS;
  }
  return convert_row_by_characters(line, len, values, end);
}

}  // namespace tbpmfio
