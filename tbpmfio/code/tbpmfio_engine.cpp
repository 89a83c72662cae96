// The table-driven line engine: the section walk hands each field-spec row
// to its input (or output) operation, which finds the row's line in the
// file and converts its values into the row's bound targets.
#include <cstdarg>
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
    if (op(fp, row.format, row.addresses) == 1) return 1;
    row.line_read = fp->line_no;
  }
  return 0;
}

int tbpmfio_rw_file_header(TBPMFIO_STREAM* fp, int fio_mode) {
  const int r = tbpmfio_rw_file_section(fp, fio_mode, num_RDV3_header_specs, RDV3_header_specs);
  if (fio_mode == TBPMFIO_WRITE && fp->out) std::fputs("\n\n", fp->out);
  return r;
}

int tbpmfio_rw_trov_header(TBPMFIO_STREAM* fp, int fio_mode) {
  const int r = tbpmfio_rw_file_section(fp, fio_mode, num_RDV3_trov_specs, RDV3_trov_specs);
  if (fio_mode == TBPMFIO_WRITE && fp->out) std::fputs("\n", fp->out);
  return r;
}

int tbpmfio_rw_instrument_header(TBPMFIO_STREAM* fp, int fio_mode) {
  return tbpmfio_rw_file_section(fp, fio_mode, num_RDV3_inst_header_specs, RDV3_inst_header_specs);
}

int tbpmfio_noop(TBPMFIO_STREAM*, const char*, const TBPMFIO_TARGET*) { return 0; }

int tbpmfio_scan_line_input(TBPMFIO_STREAM* fp, const char* format, const TBPMFIO_TARGET* targets) {
  const bool data_row = std::strchr(format, ':') == nullptr;
  TBPMFIO_POS remembered = tbpmfio_tell(fp);
  const char* line;
  std::size_t len;
  bool terminated;
  while (true) {
    if (!tbpmfio_getline(fp, &line, &len, &terminated)) {
      tbpmfio_last_scan = TBPMFIO_END_OF_FILE;
      if (data_row) return 0;
      return tbpmfio_fail(fp, fp->line_no, "file ends where the \"" + row_label(format) + "\" line is expected");
    }
    if (skippable(line, len)) continue;
    if (data_start(line, len)) {
      tbpmfio_last_scan = TBPMFIO_DATA_START;
      if (data_row) return 0;
      return tbpmfio_fail(fp, fp->line_no,
                          "\"--BEGIN DATA--\" where the \"" + row_label(format) + "\" line is expected");
    }
    const char* colon = static_cast<const char*>(std::memchr(line, ':', len));
    if (colon != nullptr) {
      const std::size_t k = static_cast<std::size_t>(colon - line);
      if (std::strlen(format) >= k && std::memcmp(line, format, k) == 0) {
        const std::string scan = scan_form(format);
        std::size_t end = 0;
        const int n = tbpmfio_convert(line, len, scan.c_str(), targets, &end);
        const int want = bound_targets(targets);
        const bool text_row = want == 1 && targets[0].kind == TBPMFIO_TEXT;
        if (!terminated)
          return tbpmfio_last_scan = TBPMFIO_BAD_LINE,
                 tbpmfio_fail(fp, fp->line_no, "file ends inside the \"" + row_label(format) + "\" line");
        if (!text_row && (n != want || !only_space(line, end, len)))
          return tbpmfio_last_scan = TBPMFIO_BAD_LINE,
                 tbpmfio_fail(fp, fp->line_no,
                              "malformed value in the \"" + row_label(format) + "\" line (expected " +
                                  std::to_string(want) + (want == 1 ? " number)" : " numbers)"));
        tbpmfio_last_scan = TBPMFIO_CONVERTED;
        return 0;
      }
      if (data_row) {
        // A labelled line where a data row is awaited belongs to the next
        // section: give it back.
        tbpmfio_seek(fp, remembered);
        tbpmfio_last_scan = TBPMFIO_PUSHED_BACK;
        return 1;
      }
      remembered = tbpmfio_tell(fp);  // another row's label: skipped
      continue;
    }
    if (!data_row) {
      tbpmfio_last_scan = TBPMFIO_BAD_LINE;
      return tbpmfio_fail(fp, fp->line_no, "data row where the \"" + row_label(format) + "\" line is expected");
    }
    std::size_t end = 0;
    const int n = tbpmfio_convert(line, len, format, targets, &end);
    if (n != bound_targets(targets) || !only_space(line, end, len) || !terminated) {
      tbpmfio_last_scan = TBPMFIO_BAD_LINE;
      return tbpmfio_fail(fp, fp->line_no,
                          terminated ? "malformed data row (expected timing block, phase word and 4 card values)"
                                     : "file ends inside a data row");
    }
    tbpmfio_last_scan = TBPMFIO_CONVERTED;
    return 0;
  }
}

int tbpmfio_bunch_patt_input(TBPMFIO_STREAM* fp, const char* format, const TBPMFIO_TARGET* targets) {
  const std::string label = row_label(format);
  const char* line;
  std::size_t len;
  bool terminated;
  while (true) {
    if (!tbpmfio_getline(fp, &line, &len, &terminated))
      return tbpmfio_fail(fp, fp->line_no, "file ends where the \"" + label + "\" line is expected");
    if (skippable(line, len)) continue;
    if (data_start(line, len))
      return tbpmfio_fail(fp, fp->line_no, "\"--BEGIN DATA--\" where the \"" + label + "\" line is expected");
    const char* colon = static_cast<const char*>(std::memchr(line, ':', len));
    if (colon == nullptr)
      return tbpmfio_fail(fp, fp->line_no, "data row where the \"" + label + "\" line is expected");
    const std::size_t k = static_cast<std::size_t>(colon - line);
    if (std::strlen(format) >= k && std::memcmp(line, format, k) == 0) break;
  }
  if (!terminated) return tbpmfio_fail(fp, fp->line_no, "file ends inside the \"" + label + "\" line");
  std::int32_t regs[40];
  int count = 0;
  const char* p = static_cast<const char*>(std::memchr(line, ':', len));
  const char* e = line + len;
  while (p < e && count < 40) {
    while (p < e && (*p == ':' || *p == ' ' || *p == '\t')) ++p;
    if (p == e) break;
    const char* q = p;
    while (q < e && *q != ':' && *q != ' ' && *q != '\t') ++q;
    std::string tok(p, q);
    std::size_t pos = 0;
    long v = -1;
    try {
      v = std::stol(tok, &pos, 16);
    } catch (...) {
      pos = 0;
    }
    if (pos != tok.size() || v < 0 || v > 0xFFFF)
      return tbpmfio_fail(fp, fp->line_no,
                          "bunch-pattern register \"" + tok + "\" is not a 16-bit hexadecimal number");
    regs[count++] = static_cast<std::int32_t>(v);
    p = q;
  }
  if (count < 40)
    return tbpmfio_fail(fp, fp->line_no,
                        "expected 40 bunch-pattern registers, found " + std::to_string(count));
  std::int32_t* dst = static_cast<std::int32_t*>(targets[0].address);
  for (int r = 0; r < 40; ++r) dst[39 - r] = regs[r];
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
