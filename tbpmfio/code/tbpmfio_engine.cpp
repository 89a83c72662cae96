// The table-driven line engine: the section walk hands each field-spec row
// to its input (or output) operation, which finds the row's line in the
// file and converts its values into the row's bound targets.
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "tbpmfio/code/rdv3_records.hpp"
#include "tbpmfio/code/tbpmfio_state.hpp"

namespace tbpmfio {

TBPMFIO_SCAN_OUTCOME tbpmfio_last_scan = TBPMFIO_CONVERTED;

namespace {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The row's label as the messages name it: the text before its colon.
std::string row_label(const char* format) {
  const char* c = std::strchr(format, ':');
  std::string s(format, c ? static_cast<std::size_t>(c - format) : std::strlen(format));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool skippable(const char* line, std::size_t len) {
  std::size_t i = 0;
  while (i < len && is_space(line[i])) ++i;
  return i == len || line[i] == '#';
}

bool data_start(const char* line, std::size_t len) {
  static constexpr char mark[] = "--BEGIN DATA--";
  constexpr std::size_t n = sizeof mark - 1;
  if (len < n || std::memcmp(line, mark, n) != 0) return false;
  for (std::size_t i = n; i < len; ++i)
    if (!is_space(line[i])) return false;
  return true;
}

int bound_targets(const TBPMFIO_TARGET* t) {
  int n = 0;
  while (n < TBPMFIO_NUM_TARGETS && t[n].address != nullptr) ++n;
  return n;
}

bool only_space(const char* s, std::size_t from, std::size_t len) {
  for (std::size_t i = from; i < len; ++i)
    if (!is_space(s[i])) return false;
  return true;
}

// Scan form of a labelled row: flags, widths and precisions dropped, the
// text conversion taking the rest of the line.
std::string scan_form(const char* format) {
  std::string s;
  for (const char* f = format; *f != '\0'; ++f) {
    s += *f;
    if (*f == '%' && f[1] != '%') {
      while (f[1] != '\0' && std::strchr("sdxf", f[1]) == nullptr) ++f;
    }
  }
  return tbpmfio_replace_str(s.c_str(), "%s", "%[^\n] ");
}

}  // namespace

int tbpmfio_file_subdir(std::int32_t file_idx, char* subdir_string) {
  // At most five characters: file numbers stay below 10 000 000.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/", file_idx / 1000);
  std::memcpy(subdir_string, buf, 5);
  subdir_string[5] = '\0';
  if (std::strlen(buf) < 5) std::memcpy(subdir_string, buf, std::strlen(buf) + 1);
  return 0;
}

int tbpmfio_map_addresses_to_field(TBPMFIO_FIELD_SPEC* specs, int ID, const TBPMFIO_TARGET* addrs) {
  for (int i = 0; i < TBPMFIO_NUM_TARGETS; ++i) specs[ID].addresses[i] = addrs[i];
  return 0;
}

int tbpmfio_rw_file_section(TBPMFIO_STREAM* fp, int mode, int num_specs, TBPMFIO_FIELD_SPEC* specs) {
  for (int r = 0; r < num_specs; ++r) {
    TBPMFIO_FIELD_SPEC& row = specs[r];
    if (row.addresses[0].address == nullptr) continue;
    TBPMFIO_IO_FUNC op = mode == TBPMFIO_WRITE ? row.output_func : row.input_func;
    if (mode == TBPMFIO_WRITE) {
      op(fp, row.format, row.addresses);
      continue;
    }
    fp->walk = specs;
    fp->walk_rows = num_specs;
    fp->walk_at = r;
    tbpmfio_last_scan = TBPMFIO_CONVERTED;
    if (op(fp, row.format, row.addresses) == 1) return 1;
    if (tbpmfio_last_scan == TBPMFIO_CONVERTED) row.line_read = fp->line_no;
  }
  return 0;
}

int tbpmfio_rw_file_header(TBPMFIO_STREAM* fp, int fio_mode) {
  fp->next_specs = RDV3_trov_specs;
  fp->next_rows = 1;
  const int r = tbpmfio_rw_file_section(fp, fio_mode, num_RDV3_header_specs, RDV3_header_specs);
  if (fio_mode == TBPMFIO_WRITE && fp->out) std::fputs("\n\n", fp->out);
  return r;
}

int tbpmfio_rw_trov_header(TBPMFIO_STREAM* fp, int fio_mode) {
  fp->next_specs = RDV3_inst_header_specs;
  fp->next_rows = 1;
  const int r = tbpmfio_rw_file_section(fp, fio_mode, num_RDV3_trov_specs, RDV3_trov_specs);
  if (fio_mode == TBPMFIO_WRITE && fp->out) std::fputs("\n", fp->out);
  return r;
}

int tbpmfio_rw_instrument_header(TBPMFIO_STREAM* fp, int fio_mode) {
  // The next instrument begins with its Location line.
  fp->next_specs = RDV3_inst_header_specs;
  fp->next_rows = 1;
  return tbpmfio_rw_file_section(fp, fio_mode, num_RDV3_inst_header_specs, RDV3_inst_header_specs);
}

int tbpmfio_noop(TBPMFIO_STREAM*, const char*, const TBPMFIO_TARGET*) { return 0; }

namespace {

// The first k characters of a line (the text before its colon) name the
// row whose written form begins with them.
bool label_of(const char* line, std::size_t k, const char* format) {
  return std::strlen(format) >= k && std::memcmp(line, format, k) == 0;
}

// True when a labelled line belongs to a row after the one awaited: a later
// row of the section walked, or a row of the section that follows that
// ends it. The awaited row's own line is then missing from the file.
bool later_row_label(const TBPMFIO_STREAM* fp, const char* line, std::size_t k) {
  if (k == 0) return false;
  if (fp->walk != nullptr)
    for (int r = fp->walk_at + 1; r < fp->walk_rows; ++r)
      if (label_of(line, k, fp->walk[r].format)) return true;
  if (fp->next_specs != nullptr)
    for (int r = 0; r < fp->next_rows; ++r)
      if (label_of(line, k, fp->next_specs[r].format)) return true;
  return false;
}

// The awaited labelled row has no line of its own here: the line just read
// is given back for the rows after it, and the row keeps its values.
int row_missing(TBPMFIO_STREAM* fp, TBPMFIO_POS before, const std::string& what) {
  tbpmfio_seek(fp, before);
  tbpmfio_damage(fp, fp->line_no + 1, what);
  tbpmfio_last_scan = TBPMFIO_MISSING;
  return 0;
}

}  // namespace

int tbpmfio_scan_line_input(TBPMFIO_STREAM* fp, const char* format, const TBPMFIO_TARGET* targets) {
  const bool data_row = std::strchr(format, ':') == nullptr;
  TBPMFIO_POS remembered = tbpmfio_tell(fp);
  const char* line;
  std::size_t len;
  bool terminated;
  while (true) {
    const TBPMFIO_POS before = tbpmfio_tell(fp);
    if (!tbpmfio_getline(fp, &line, &len, &terminated)) {
      tbpmfio_last_scan = TBPMFIO_END_OF_FILE;
      if (!data_row)
        tbpmfio_damage(fp, fp->line_no, "file ends where the \"" + row_label(format) + "\" line is expected");
      return 0;
    }
    if (skippable(line, len)) continue;
    if (data_start(line, len)) {
      tbpmfio_last_scan = TBPMFIO_DATA_START;
      if (data_row) return 0;
      // Left for the data block that it starts.
      return row_missing(fp, before, "\"--BEGIN DATA--\" where the \"" + row_label(format) + "\" line is expected");
    }
    const char* colon = static_cast<const char*>(std::memchr(line, ':', len));
    if (colon != nullptr) {
      const std::size_t k = static_cast<std::size_t>(colon - line);
      if (label_of(line, k, format)) {
        // As the POSIX scan does: values that convert are stored, a value
        // that does not leaves its field (and the fields after it) as it was.
        const std::string scan = scan_form(format);
        std::size_t end = 0;
        const int n = tbpmfio_convert(line, len, scan.c_str(), targets, &end);
        const int want = bound_targets(targets);
        const bool text_row = want == 1 && targets[0].kind == TBPMFIO_TEXT;
        if (!text_row && (n != want || !only_space(line, end, len))) {
          tbpmfio_damage(fp, fp->line_no,
                         "malformed value in the \"" + row_label(format) + "\" line (expected " +
                             std::to_string(want) + (want == 1 ? " number)" : " numbers)"));
          tbpmfio_last_scan = TBPMFIO_BAD_LINE;
          return 0;
        }
        tbpmfio_last_scan = TBPMFIO_CONVERTED;
        return 0;
      }
      if (data_row) {
        // A line of the next instrument's header where a data row is
        // awaited ends the block: give it back. Any other labelled line has
        // no place in a block: it is passed over.
        if (later_row_label(fp, line, k)) {
          tbpmfio_seek(fp, remembered);
          tbpmfio_last_scan = TBPMFIO_PUSHED_BACK;
          return 1;
        }
        tbpmfio_damage(fp, fp->line_no, "labelled line where a data row is expected is not read");
        remembered = tbpmfio_tell(fp);
        continue;
      }
      if (later_row_label(fp, line, k))
        return row_missing(fp, before, "no \"" + row_label(format) + "\" line");
      remembered = tbpmfio_tell(fp);  // a label no row after this one has: skipped
      continue;
    }
    if (!data_row) {
      // An unlabelled line uses up the awaited labelled row.
      tbpmfio_damage(fp, fp->line_no, "data row where the \"" + row_label(format) + "\" line is expected");
      tbpmfio_last_scan = TBPMFIO_BAD_LINE;
      return 0;
    }
    std::size_t end = 0;
    const int n = tbpmfio_convert(line, len, format, targets, &end);
    const int want = bound_targets(targets);
    const int tail = n == TBPMFIO_ROW_FIELDS && want == TBPMFIO_ROW_FIELDS ? tbpmfio_data_row_tail(line, len, end)
                                                                           : (only_space(line, end, len) ? 0 : -1);
    if (n != want || tail < 0) {
      tbpmfio_damage(fp, fp->line_no, "malformed data row (expected timing block, phase word and 4 card values)");
      tbpmfio_last_scan = TBPMFIO_BAD_LINE;
      return 0;
    }
    // Text behind the values (a comment, a marker) is not read.
    if (tail > 0) tbpmfio_text_after_row(fp, fp->line_no);
    tbpmfio_last_scan = TBPMFIO_CONVERTED;
    return 0;
  }
}

namespace {

// Value of the hexadecimal number that begins a token (optional sign and
// "0x", as strtol with base 16 reads it), cut to 32 bits; *whole is true
// when the token is that number and nothing else, within 16 bits.
std::int32_t register_value(const std::string& tok, bool* whole) {
  std::size_t j = 0;
  bool neg = false;
  if (j < tok.size() && (tok[j] == '+' || tok[j] == '-')) neg = tok[j++] == '-';
  if (j + 2 < tok.size() && tok[j] == '0' && (tok[j + 1] == 'x' || tok[j + 1] == 'X') &&
      std::isxdigit(static_cast<unsigned char>(tok[j + 2])))
    j += 2;
  const std::size_t from = j;
  unsigned long long v = 0;
  bool big = false;
  for (; j < tok.size() && std::isxdigit(static_cast<unsigned char>(tok[j])); ++j) {
    const char c = tok[j];
    const unsigned d = c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>((c | 0x20) - 'a' + 10);
    v = v * 16 + d;
    if (v > 0xFFFFFFFFull) {
      big = true;
      v &= 0xFFFFFFFFull;
    }
  }
  *whole = j > from && j == tok.size() && !neg && !big && v <= 0xFFFF;
  const std::uint32_t u = static_cast<std::uint32_t>(v);
  return static_cast<std::int32_t>(neg ? 0u - u : u);
}

}  // namespace

int tbpmfio_bunch_patt_input(TBPMFIO_STREAM* fp, const char* format, const TBPMFIO_TARGET* targets) {
  const std::string label = row_label(format);
  const char* line;
  std::size_t len;
  bool terminated;
  while (true) {
    const TBPMFIO_POS before = tbpmfio_tell(fp);
    if (!tbpmfio_getline(fp, &line, &len, &terminated)) {
      tbpmfio_damage(fp, fp->line_no, "file ends where the \"" + label + "\" line is expected");
      return 0;
    }
    if (skippable(line, len)) continue;
    if (data_start(line, len))
      return row_missing(fp, before, "\"--BEGIN DATA--\" where the \"" + label + "\" line is expected");
    const char* colon = static_cast<const char*>(std::memchr(line, ':', len));
    if (colon == nullptr) {
      tbpmfio_damage(fp, fp->line_no, "data row where the \"" + label + "\" line is expected");
      continue;  // skipped and lost
    }
    const std::size_t k = static_cast<std::size_t>(colon - line);
    if (label_of(line, k, format)) break;
    if (later_row_label(fp, line, k)) return row_missing(fp, before, "no \"" + label + "\" line");
  }
  // Registers 39 down to 0, in the order written; registers without a
  // value keep theirs.
  std::int32_t* dst = static_cast<std::int32_t*>(targets[0].address);
  int count = 0;
  std::string bad;
  const char* p = static_cast<const char*>(std::memchr(line, ':', len));
  const char* e = line + len;
  while (p < e && count < 40) {
    while (p < e && (*p == ':' || *p == ' ' || *p == '\t')) ++p;
    if (p == e) break;
    const char* q = p;
    while (q < e && *q != ':' && *q != ' ' && *q != '\t') ++q;
    const std::string tok(p, q);
    bool whole = false;
    dst[39 - count] = register_value(tok, &whole);
    if (!whole && bad.empty()) bad = tok;
    ++count;
    p = q;
  }
  if (!bad.empty())
    tbpmfio_damage(fp, fp->line_no, "bunch-pattern register \"" + bad + "\" is not a 16-bit hexadecimal number");
  else if (count < 40)
    tbpmfio_damage(fp, fp->line_no, "expected 40 bunch-pattern registers, found " + std::to_string(count));
  tbpmfio_last_scan = TBPMFIO_CONVERTED;
  return 0;
}

// ------------------------------------------------------------ writer side

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
int tbpmfio_scan_line_output(TBPMFIO_STREAM* fp, const char* format, const TBPMFIO_TARGET* targets) {
  if (fp->out == nullptr) return 0;
  if (std::strstr(format, "%s") != nullptr) {
    std::fprintf(fp->out, format, static_cast<const char*>(targets[0].address));
    return 0;
  }
  const char* pct = std::strchr(format, '%');
  if (pct == nullptr) {
    std::fputs(format, fp->out);
    return 0;
  }
  std::fwrite(format, 1, static_cast<std::size_t>(pct - format), fp->out);
  int t = 0;
  while (pct != nullptr) {
    const char* next = std::strchr(pct + 1, '%');
    std::string piece(pct, next ? static_cast<std::size_t>(next - pct) : std::strlen(pct));
    const TBPMFIO_TARGET& tg = targets[t < TBPMFIO_NUM_TARGETS ? t : TBPMFIO_NUM_TARGETS - 1];
    if (tg.address != nullptr && (piece.find('d') != std::string::npos || piece.find('x') != std::string::npos))
      std::fprintf(fp->out, piece.c_str(), *static_cast<const std::int32_t*>(tg.address));
    else if (tg.address != nullptr && piece.find('f') != std::string::npos)
      std::fprintf(fp->out, piece.c_str(), static_cast<double>(*static_cast<const float*>(tg.address)));
    ++t;
    pct = next;
  }
  return 0;
}
#pragma GCC diagnostic pop

int tbpmfio_bunch_patt_output(TBPMFIO_STREAM* fp, const char* format, const TBPMFIO_TARGET* targets) {
  if (fp->out == nullptr) return 0;
  std::fputs(format, fp->out);
  const std::int32_t* regs = static_cast<const std::int32_t*>(targets[0].address);
  for (int r = 39; r >= 0; --r) std::fprintf(fp->out, "%X ", static_cast<unsigned>(regs[r]));
  std::fputc('\n', fp->out);
  return 0;
}

}  // namespace tbpmfio
