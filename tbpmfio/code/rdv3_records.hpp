// In-memory records of a raw BPM data file (layout version 3) and the
// field-spec tables that describe every line of the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace tbpmfio {

// Allocator whose resize leaves new elements of the per-read arrays
// unset: the reader writes every element (rows it did not reach are set
// to 0 explicitly), so a large file is not cleared first.
template <class T>
struct rows_allocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = rows_allocator<U>;
  };
  rows_allocator() = default;
  template <class U>
  rows_allocator(const rows_allocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};
template <class T>
using rows_vector = std::vector<T, rows_allocator<T>>;

struct RDV3_FILE_HEADER {
  char instrument_type[8] = {};
  char command_ID[30] = {};
  char file_type[50] = {};
  std::int32_t file_id = 0;
  std::int32_t file_version = 0;
  char timestamp[50] = {};
  std::int32_t core_commstruct_rev = 0;
  std::int32_t platform_commstruct_rev = 0;
  char bunch_patt_name[50] = {};
  std::int32_t bunch_pattern[40] = {};
  char species_name[10] = {};
  std::int32_t num_instruments = 0;
  std::int32_t num_bunches = 0;
  std::int32_t num_turns = 0;
  std::int32_t turn_spacing = 0;
  char timing_setup[30] = {};
  char full_filename[1024] = {};
};

struct RDV3_TROV_HEADER {
  std::int32_t condx = 0;
  std::int32_t raw_current = 0;
  float mA_current = 0.0f;
};

// One instrument (one BPM). [2][4] arrays: timing block 0..1, card 0..3.
struct RDV3_INST_DATA {
  char location[10] = {};
  // Where the Location was read (0: its line is missing), and whether its
  // value filled the field: a longer one is kept to its first characters.
  long location_line = 0;
  bool location_filled = false;
  // Another instrument of the file has the same Location: neither can be
  // told apart as that BPM, so no lookup by location finds either.
  bool location_shared = false;
  char hostname[10] = {};
  char IP_address[17] = {};
  char detector_type[10] = {};
  float horz_coeff = 0.0f;
  float vert_coeff = 0.0f;
  char ldr_name[20] = {};
  std::int32_t build_timestamp = 0;
  std::int32_t fpga_maj = 0, fpga_min = 0;
  std::int32_t fpga_id[4] = {};
  char timing_setup[20] = {};
  std::int32_t num_turns = 0;
  std::int32_t turn_counter = 0;
  std::int32_t turn_spacing = 0;
  char trigger[10] = {};
  std::int32_t bp_offsets[2] = {};
  std::int32_t ctmd = 0;
  std::int32_t btmds[2] = {};
  std::int32_t block_delays[2] = {};
  std::int32_t chan_delays[2][4] = {};
  std::int32_t gain_settings[2][4] = {};
  std::int32_t gain_codes[2][4] = {};
  float pedestals[2][4] = {};
  float dig_temp_c = 0.0f;
  float card_temps_c[4] = {};
  float gain_coeffs[2][4] = {};
  std::int32_t adc_saturation[2][4] = {};
  std::int32_t adc_high[2][4] = {};
  std::int32_t adc_low[2][4] = {};
  // Per-read arrays: num_bunches elements ...
  std::vector<std::int32_t> timing_blocks;
  std::vector<std::int32_t> Species_By_Bunch;
  std::vector<std::int32_t> Enabled_Bunches;
  // ... and num_bunches * num_turns elements, bunch-major.
  rows_vector<std::int32_t> phase_words;
  rows_vector<std::int32_t> TIraw, BIraw, BOraw, TOraw;
  rows_vector<float> TIcorrected, BIcorrected, BOcorrected, TOcorrected;
  rows_vector<float> Xpos, Ypos;
  rows_vector<std::int32_t> Other_phase_words, X_phase_words, Y_phase_words;
  // 1 for a row that was read and converted; 0 for a row that holds no
  // measurement (malformed, or not in the file: a block or file cut short).
  rows_vector<std::uint8_t> measured;
  std::size_t rows_read = 0;  // rows of this read written so far
  std::size_t rows_room = 0;  // rows this read gave the row arrays room for
};

// ------------------------------------------------------------ line engine

// One target slot of a field-spec row: the record field a conversion fills.
enum TBPMFIO_TARGET_KIND : std::int32_t { TBPMFIO_NONE = 0, TBPMFIO_INT = 1, TBPMFIO_FLOAT = 2, TBPMFIO_TEXT = 3 };
struct TBPMFIO_TARGET {
  TBPMFIO_TARGET_KIND kind = TBPMFIO_NONE;
  void* address = nullptr;
  std::size_t size = 0;  // bytes (texts: capacity including the terminator)
};

struct TBPMFIO_FIELD_SPEC;

// The open file: the whole text in memory, read line by line with positions
// that can be remembered and returned to; the section being walked; and the
// damaged lines met (a damaged line never stops a read: the first is kept
// for the reader's warning, the others are counted).
struct TBPMFIO_STREAM {
  const char* data = nullptr;  // the file's text (not owned)
  std::size_t size = 0;
  std::size_t pos = 0;
  long line_no = 0;       // lines consumed so far (the last line read has this number)
  std::FILE* out = nullptr;  // writer side
  // Section walk: its rows, the row being read, and the rows of the section
  // that follows whose lines end the one walked (a header: the first row of
  // the next section; a data block: every row of an instrument header).
  const TBPMFIO_FIELD_SPEC* walk = nullptr;
  int walk_rows = 0;
  int walk_at = 0;
  const TBPMFIO_FIELD_SPEC* next_specs = nullptr;
  int next_rows = 0;
  long damaged = 0;  // damaged lines met
  long damage_line = 0;
  std::string damage_text;  // the first one
  // Data rows whose values are followed by more text (a comment, a marker):
  // the values are read, the text is not. Counted, the first one's line kept.
  long text_after = 0;
  long text_after_line = 0;
};

struct TBPMFIO_POS {
  std::size_t pos;
  long line_no;
};

using TBPMFIO_IO_FUNC = int (*)(TBPMFIO_STREAM* fp, const char* format, const TBPMFIO_TARGET* targets);

enum TBPMFIO_MODES : std::int32_t { TBPMFIO_READ = 0, TBPMFIO_WRITE = 1, TBPMFIO_READWRITE = 2 };

inline constexpr int TBPMFIO_NUM_TARGETS = 10;

struct TBPMFIO_FIELD_SPEC {
  std::int32_t field_ID;
  std::int32_t mode;
  TBPMFIO_IO_FUNC input_func;
  TBPMFIO_IO_FUNC output_func;
  char format[60];
  TBPMFIO_TARGET addresses[TBPMFIO_NUM_TARGETS];
  long line_read;  // line number of the row's line in the last read (0: not read)
};

// The five tables; their targets are bound per file and instrument.
extern TBPMFIO_FIELD_SPEC RDV3_header_specs[];
extern const int num_RDV3_header_specs;  // 17
extern TBPMFIO_FIELD_SPEC RDV3_trov_specs[];
extern const int num_RDV3_trov_specs;  // 3
extern TBPMFIO_FIELD_SPEC RDV3_inst_header_specs[];
extern const int num_RDV3_inst_header_specs;  // 28
extern TBPMFIO_FIELD_SPEC RDV3_raw_data_label_specs[];
extern const int num_RDV3_raw_data_label_specs;  // 3
extern TBPMFIO_FIELD_SPEC RDV3_raw_data_spec[];  // one row

// Line I/O. Reads the next line, whole, without its line feed and carriage
// return. false at the end of the text. *terminated is false for a last
// line without line feed.
bool tbpmfio_getline(TBPMFIO_STREAM* fp, const char** line, std::size_t* len, bool* terminated);
TBPMFIO_POS tbpmfio_tell(const TBPMFIO_STREAM* fp);
void tbpmfio_seek(TBPMFIO_STREAM* fp, TBPMFIO_POS p);
// Counts a damaged line; the first one of a read is kept with its line number.
void tbpmfio_damage(TBPMFIO_STREAM* fp, long line_no, const std::string& what);
// Counts `lines` damaged lines that were found damaged only after later
// lines had been read, the first of them at line_no: it is kept in place of
// the one kept so far when it stands before it.
void tbpmfio_damage_found_later(TBPMFIO_STREAM* fp, long line_no, const std::string& what, long lines);
// Counts a data row whose values are followed by text that is not read.
void tbpmfio_text_after_row(TBPMFIO_STREAM* fp, long line_no);

// Engine.
int tbpmfio_file_subdir(std::int32_t file_idx, char* subdir_string);  // room for 6 characters
int tbpmfio_map_addresses_to_field(TBPMFIO_FIELD_SPEC* specs, int ID, const TBPMFIO_TARGET* addrs);
int tbpmfio_rw_file_section(TBPMFIO_STREAM* fp, int mode, int num_specs, TBPMFIO_FIELD_SPEC* specs);
int tbpmfio_rw_file_header(TBPMFIO_STREAM* fp, int fio_mode);
int tbpmfio_rw_trov_header(TBPMFIO_STREAM* fp, int fio_mode);
int tbpmfio_rw_instrument_header(TBPMFIO_STREAM* fp, int fio_mode);
int tbpmfio_scan_line_input(TBPMFIO_STREAM* fp, const char* format, const TBPMFIO_TARGET* targets);
int tbpmfio_bunch_patt_input(TBPMFIO_STREAM* fp, const char* format, const TBPMFIO_TARGET* targets);
int tbpmfio_noop(TBPMFIO_STREAM* fp, const char* format, const TBPMFIO_TARGET* targets);
int tbpmfio_scan_line_output(TBPMFIO_STREAM* fp, const char* format, const TBPMFIO_TARGET* targets);
int tbpmfio_bunch_patt_output(TBPMFIO_STREAM* fp, const char* format, const TBPMFIO_TARGET* targets);
int tbpmfio_write_file_header();
int tbpmfio_write_instrument_header();

// Outcome of the last tbpmfio_scan_line_input call (for the data block walk).
enum TBPMFIO_SCAN_OUTCOME : std::int32_t {
  TBPMFIO_CONVERTED = 0,   // the row's line was found and converted
  TBPMFIO_DATA_START = 1,  // the data-start line was consumed
  TBPMFIO_END_OF_FILE = 2,
  TBPMFIO_PUSHED_BACK = 3, // a labelled line where a data row was awaited
  TBPMFIO_BAD_LINE = 4,    // the line could not be converted whole (counted as damaged)
  TBPMFIO_MISSING = 5,     // the row's line is missing: the line met belongs to a later row
};
extern TBPMFIO_SCAN_OUTCOME tbpmfio_last_scan;

// Converts `line` by the format as the POSIX scanf family does for the
// conversions d, x, f, s and [^\n] (flags, widths; literal characters must
// match, white space matches any white space). Returns the number of targets
// filled; *end receives the offset behind the last character used.
// Strict where scanf is not: a number that overflows its target, or a
// floating-point value that is not finite, ends the conversion unfilled.
int tbpmfio_convert(const char* line, std::size_t len, const char* format, const TBPMFIO_TARGET* targets,
                    std::size_t* end);

// The data rows' one format ("%d       %07x  %7d  %7d  %7d  %7d\n": timing
// block, phase word, cards 0..3), converted by hand: for every line the same
// count n, values (into values[0..n-1]; values has room for 6) and end
// offset as tbpmfio_convert with that format, several times faster.
// tbpmfio_data_row_format_known tells whether a format is that one.
// `readable`: bytes from `line` on that may be loaded (at least 72 lets it
// take a plain row as a whole; what lies behind len never changes the result).
inline constexpr int TBPMFIO_ROW_FIELDS = 6;
bool tbpmfio_data_row_format_known(const char* format);
// What follows the six values of a data row converted up to `end`:
// 0 nothing but white space; 1 further text, set off by white space, that
// is not read; -1 the values are not whole: a number cut at its column
// width, or run into a character of another kind ("12x4", "3839x"), or a
// seventh number follows them, so the line is not a data row.
int tbpmfio_data_row_tail(const char* line, std::size_t len, std::size_t end);
int tbpmfio_convert_data_row(const char* line, std::size_t len, std::int32_t* values, std::size_t* end,
                             std::size_t readable = 0);

// Text operations.
std::size_t tbpmfio_strip(char* string);
const char* tbpmfio_replace_str(const char* st, const char* orig, const char* repl);

// Position of one row in 32-bit floating point; plane 0 horizontal.
// (Defined here so that the data-row loop can inline it.)
inline float tbpmfio_compute_pos(int plane, const float* coeffs, float TI, float BI, float BO, float TO) {
  const float s = ((TI + BI) + BO) + TO;
  // Four corrected values that sum to 0 give no position: 0 is stored.
  if (s == 0.0f) return 0.0f;
  if (plane == 0) return ((((TO + BO) - BI) - TI) / s) * coeffs[0];
  return ((((TO - BO) - BI) + TI) / s) * coeffs[1];
}

}  // namespace tbpmfio
