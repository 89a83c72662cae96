// Reader of raw BPM data files: finds the file in the online or offline
// tree, releases the loaded file and reads the new one section by section.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "support/filename.hpp"
#include "support/input_file.hpp"
#include "support/line_input.hpp"
#include "support/settings.hpp"
#include "tbpmfio/api/tbpm_rawfile.hpp"
#include "tbpmfio/code/rdv3_records.hpp"
#include "tbpmfio/code/tbpmfio_bind.hpp"
#include "tbpmfio/code/tbpmfio_state.hpp"

namespace tbpmfio {

namespace {

constexpr const char* reader_name = "tbpm_read_rawfile_extended";
// Shortest possible data row: "0 0 0 0 0 0" and its line feed.
constexpr long long min_row_bytes = 12;
// The bunch pattern has 40 registers of 16 bunch slots.
constexpr long long max_bunches = 640;
// Rows of one instrument that are always allowed, however short the rest of
// the file is: a plausible file cut early is still read as far as it goes.
constexpr long long min_row_ceiling = 1 << 16;

// The raw-data directory of a tree: its root and "instr/data/tbpmII/raw/".
std::string raw_tree(const std::string& root_setting) {
  std::string root;
  support::fullfilename(root_setting, root);
  while (!root.empty() && root.back() == ' ') root.pop_back();
  if (!root.empty() && root.back() != '/') root += '/';
  return root + "instr/data/tbpmII/raw/";
}

std::string file_path(const std::string& tree, std::int32_t n) {
  char subdir[6];
  tbpmfio_file_subdir(n, subdir);
  char name[32];
  std::snprintf(name, sizeof name, "RD-%06d.dat", n);
  return tree + subdir + name;
}

bool can_stat(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

void open_error(const std::string& path, int err) {
  std::cout << "[" << reader_name << "] ERROR opening data file " << path << "!\n";
  std::cout.flush();
  std::cerr << reader_name << ": " << support::open_failure_reason(err) << "\n";
}

// The whole file in one buffer that later reads reuse; false (errno set)
// when it cannot be read.
bool slurp(const std::string& path, TBPMFIO_STREAM* fp) {
  static std::unique_ptr<char[]> buffer;
  static std::size_t capacity = 0;
  std::FILE* f = support::open_input_file(path, "rb");  // a regular file only
  if (f == nullptr) return false;
  std::size_t size = 0;
  bool bad = false;
  while (!bad) {
    if (size == capacity) {
      const std::size_t grow = capacity < (1u << 20) ? (1u << 20) : capacity;
      struct stat st;
      std::size_t want = capacity + grow;
      if (::fstat(fileno(f), &st) == 0 && st.st_size > 0 && static_cast<std::size_t>(st.st_size) + 1 > want)
        want = static_cast<std::size_t>(st.st_size) + 1;
      std::unique_ptr<char[]> bigger(new (std::nothrow) char[want]);
      if (!bigger) {
        errno = ENOMEM;
        bad = true;
        break;
      }
      if (size > 0) std::memcpy(bigger.get(), buffer.get(), size);
      buffer = std::move(bigger);
      capacity = want;
    }
    const std::size_t n = std::fread(buffer.get() + size, 1, capacity - size, f);
    size += n;
    if (n == 0) {
      bad = std::ferror(f) != 0;
      break;
    }
  }
  const int err = errno;
  std::fclose(f);
  if (bad) {
    errno = err;
    return false;
  }
  fp->data = buffer.get();
  fp->size = size;
  return true;
}

std::string inst_name(int i, const RDV3_INST_DATA& in) {
  return "instrument " + std::to_string(i + 1) + " (" + in.location + ")";
}

// The damaged lines of a read, in one or two lines, and the data rows with
// text after their values, in one.
void warn_damage(const TBPMFIO_STREAM& s, const std::string& path) {
  if (s.damaged > 0) {
    std::cout << "Warning: RD file " << path << ", line " << s.damage_line << ": " << s.damage_text << "\n";
    if (s.damaged > 1)
      std::cout << "Warning: RD file " << path << ": " << s.damaged - 1 << " more damaged line"
                << (s.damaged > 2 ? "s" : "") << "\n";
  }
  if (s.text_after > 0) {
    std::cout << "Warning: RD file " << path << ", line " << s.text_after_line
              << ": text after the values of a data row is not read";
    if (s.text_after > 1)
      std::cout << " (nor that of " << s.text_after - 1 << " more row" << (s.text_after > 2 ? "s" : "") << ")";
    std::cout << "\n";
  }
}

void bad_file(const std::string& path, long line, const std::string& what) {
  std::cout << "Error: bad RD file " << path << ", line " << line << ": " << what << "\n";
}

// Checks the header counts before anything is allocated by them. 0 when
// they are sound, with the most data rows the read may allocate in `budget`;
// else the message is written and 1 returned.
// The damage met in the header comes first: it may explain the counts.
int check_counts(TBPMFIO_STREAM* fp, const RDV3_FILE_HEADER& h, const std::string& path, long long& budget) {
  const long l_bunch = RDV3_header_specs[12].line_read;
  const long l_turn = RDV3_header_specs[13].line_read;
  if (h.num_instruments < 1 || h.num_instruments > 120) {
    warn_damage(*fp, path);
    std::cout << "Error: Empty RD file, no instruments, " << path << "\n";
    return 1;
  }
  if (h.num_bunches < 1) {
    warn_damage(*fp, path);
    std::cout << "Error: Empty RD file, no bunches, " << path << "\n";
    return 1;
  }
  if (h.num_bunches > max_bunches) {
    warn_damage(*fp, path);
    bad_file(path, l_bunch,
             "Number_of_Bunches " + std::to_string(h.num_bunches) + " is more than the " +
                 std::to_string(max_bunches) + " bunches of the bunch pattern");
    return 1;
  }
  if (h.num_turns < 0) {
    warn_damage(*fp, path);
    bad_file(path, l_turn, "Number_of_Turns " + std::to_string(h.num_turns) + " is negative");
    return 1;
  }
  // One instrument's rows must fit in the rest of the file (or be few). The
  // arrays hold the rows read, at most twice that ceiling in all: memory
  // stays in proportion to the file, whatever its header says.
  const long long per_inst = static_cast<long long>(h.num_bunches) * h.num_turns;
  const long long left = static_cast<long long>(fp->size - fp->pos);
  const long long ceiling = std::max(left / min_row_bytes, min_row_ceiling);
  if (per_inst > ceiling || per_inst > 0x7FFFFFFFLL) {
    warn_damage(*fp, path);
    bad_file(path, l_turn,
             std::to_string(h.num_bunches) + " bunches x " + std::to_string(h.num_turns) +
                 " turns are more data rows than the " + std::to_string(left) +
                 " bytes left in the file can hold");
    return 1;
  }
  budget = 2 * ceiling;
  int set_bits = 0;
  for (int r = 0; r < 40; ++r)
    for (int b = 0; b < 16; ++b) set_bits += (h.bunch_pattern[r] >> b) & 1;
  if (set_bits != h.num_bunches)
    tbpmfio_damage(fp, l_bunch,
                   "Number_of_Bunches " + std::to_string(h.num_bunches) + " differs from the " +
                       std::to_string(set_bits) + " bunches set in the bunch pattern");
  return 0;
}

// Where instrument `in`'s Location was read, right after its header walk
// (before the location is stripped).
void note_location(RDV3_INST_DATA& in) {
  in.location_line = RDV3_inst_header_specs[0].line_read;
  in.location_filled = std::strlen(in.location) + 1 == sizeof in.location;
}

// Instruments of the file that share a Location (also one kept to the
// field's first characters that became another's): the accessors then find
// neither, so the file gives that name no data, and each later holder of the
// name is named in a warning with the first.
void warn_shared_locations(const std::string& path) {
  const std::size_t n = p_v3_inst_array.size();
  for (std::size_t j = 1; j < n; ++j) {
    RDV3_INST_DATA& later = p_v3_inst_array[j];
    if (later.location[0] == '\0') continue;
    for (std::size_t i = 0; i < j; ++i) {
      RDV3_INST_DATA& first = p_v3_inst_array[i];
      if (std::strcmp(first.location, later.location) != 0) continue;
      first.location_shared = true;
      later.location_shared = true;
      std::cout << "Warning: RD file " << path << ", line " << later.location_line << ": instruments " << i + 1
                << " and " << j + 1 << " have the same Location \"" << later.location << "\"";
      if (first.location_filled || later.location_filled)
        std::cout << " (a Location is kept to its first " << sizeof later.location - 1 << " characters)";
      std::cout << ": this file gives " << later.location << " no data\n";
      break;
    }
  }
}

// Row w of instrument `in` holds nothing read: not measured, all its values 0.
void clear_row(RDV3_INST_DATA& in, std::size_t w) {
  in.measured[w] = 0;
  for (auto* v : {&in.phase_words, &in.TIraw, &in.BIraw, &in.BOraw, &in.TOraw, &in.Other_phase_words,
                  &in.X_phase_words, &in.Y_phase_words})
    (*v)[w] = 0;
  for (auto* v : {&in.TIcorrected, &in.BIcorrected, &in.BOcorrected, &in.TOcorrected, &in.Xpos, &in.Ypos})
    (*v)[w] = 0.0f;
}

// Reads past the comment lines and the data-start line behind instrument
// i's header (rows standing before the data-start line are not its block's).
// Returns whether the data rows follow: not at the end of the file nor at a
// labelled line, which is given back; `more` tells whether the file goes on.
bool find_data_start(TBPMFIO_STREAM* fp, int i, const RDV3_INST_DATA& in, bool& more) {
  more = true;
  TBPMFIO_ROW_VALUES scratch;
  tbpmfio_bind_data_row(&scratch);
  fp->next_specs = RDV3_inst_header_specs;  // a header line ends the block
  fp->next_rows = num_RDV3_inst_header_specs;
  for (bool looking = true; looking;) {
    const int r = tbpmfio_rw_file_section(fp, TBPMFIO_READ, 1, RDV3_raw_data_spec);
    switch (r == 1 ? TBPMFIO_PUSHED_BACK : tbpmfio_last_scan) {
      case TBPMFIO_DATA_START:
        looking = false;
        break;
      case TBPMFIO_END_OF_FILE:
        tbpmfio_damage(fp, fp->line_no, "file ends where \"--BEGIN DATA--\" of " + inst_name(i, in) + " is expected");
        more = false;
        return false;
      case TBPMFIO_PUSHED_BACK:
        tbpmfio_damage(fp, fp->line_no + 1,
                       "labelled line where \"--BEGIN DATA--\" of " + inst_name(i, in) + " is expected");
        return false;
      default:
        tbpmfio_damage(fp, fp->line_no, "data row where \"--BEGIN DATA--\" of " + inst_name(i, in) + " is expected");
        break;
    }
  }
  return true;
}

// Stores data row w of instrument `in` from its six values (timing block,
// phase word, the four cards) with its corrected card values, position and
// phase fields; `inv_gain` holds the reciprocal gain of each timing block's
// cards.
void store_row(TBPMFIO_STREAM* fp, RDV3_INST_DATA& in, std::size_t w, const std::int32_t* row,
               const double (&inv_gain)[2][4]) {
  const float coeffs[2] = {in.horz_coeff, in.vert_coeff};
  std::int32_t* raw[4] = {in.TIraw.data(), in.BIraw.data(), in.BOraw.data(), in.TOraw.data()};
  float* cor[4] = {in.TIcorrected.data(), in.BIcorrected.data(), in.BOcorrected.data(), in.TOcorrected.data()};
  const int tb = row[0];
  in.phase_words[w] = row[1];
  in.measured[w] = 1;
  for (int c = 0; c < 4; ++c) raw[c][w] = row[2 + c];
  if (tb == 0 || tb == 1) {
    float cv[4];
    for (int c = 0; c < 4; ++c) {
      const float d = static_cast<float>(row[2 + c]) - in.pedestals[tb][c];
      cv[c] = static_cast<float>(inv_gain[tb][c] * static_cast<double>(d));
      cor[c][w] = cv[c];
    }
    in.Xpos[w] = tbpmfio_compute_pos(0, coeffs, cv[0], cv[1], cv[2], cv[3]);
    in.Ypos[w] = tbpmfio_compute_pos(1, coeffs, cv[0], cv[1], cv[2], cv[3]);
  } else {
    // No calibration belongs to another timing block: no corrected values
    // and no position.
    tbpmfio_damage(fp, fp->line_no, "timing block " + std::to_string(tb) + " is neither 0 nor 1");
    for (int c = 0; c < 4; ++c) cor[c][w] = 0.0f;
    in.Xpos[w] = 0.0f;
    in.Ypos[w] = 0.0f;
  }
  const std::uint32_t pw = static_cast<std::uint32_t>(row[1]);
  in.X_phase_words[w] = static_cast<std::int32_t>((pw >> 19) & 511u);
  in.Y_phase_words[w] = static_cast<std::int32_t>((pw >> 10) & 511u);
  in.Other_phase_words[w] = static_cast<std::int32_t>(pw & 255u);
}

// The timing blocks the rows of one bunch name. The bunch's timing block,
// whose calibration the turn-by-turn reader applies to all its turns, is
// the one most of its rows name (on a tie, the one its first row names):
// one row cannot change the calibration of the others. A row that names
// the other block is damage, not measured. Rows that name no block of the
// instrument (neither 0 nor 1) do not count.
class bunch_blocks {
 public:
  // The next row of the bunch: its timing block (-1 for a row not stored)
  // and its line.
  void add(int tb, long line) {
    const bool counted = tb == 0 || tb == 1;
    named_.push_back(static_cast<std::int8_t>(counted ? tb : -1));
    if (!counted) return;
    if (rows_[tb]++ == 0) first_line_[tb] = line;
  }

  // Sets the timing block of bunch b of instrument i, whose rows start at
  // row w0, from the rows added, and clears the rows that name the other
  // block; then starts the next bunch.
  void close(TBPMFIO_STREAM* fp, int i, std::size_t b, std::size_t w0) {
    RDV3_INST_DATA& in = p_v3_inst_array[static_cast<std::size_t>(i)];
    if (rows_[0] + rows_[1] > 0) {
      const int block = rows_[1] > rows_[0] || (rows_[1] == rows_[0] && first_line_[1] < first_line_[0]) ? 1 : 0;
      const int other = 1 - block;
      in.timing_blocks[b] = block;
      if (rows_[other] > 0) {
        for (std::size_t t = 0; t < named_.size(); ++t)
          if (named_[t] == other) clear_row(in, w0 + t);
        tbpmfio_damage_found_later(fp, first_line_[other],
                                   "data row of timing block " + std::to_string(other) + " in bunch " +
                                       std::to_string(b + 1) + " of " + inst_name(i, in) +
                                       ", whose rows name timing block " + std::to_string(block) + ", is not read",
                                   rows_[other]);
      }
    }
    named_.clear();
    rows_[0] = rows_[1] = 0;
  }

 private:
  std::vector<std::int8_t> named_;  // per row of the bunch so far
  long rows_[2] = {0, 0};            // rows naming timing block 0, 1
  long first_line_[2] = {0, 0};      // the line of the first of them
};

// Rows behind the ones instrument i's header announces (a header of fewer
// turns than the block holds) are passed over, so that they do not take the
// place of the next instrument's header lines and cost it its data.
void pass_rows_behind_block(TBPMFIO_STREAM* fp, int i, const RDV3_INST_DATA& in, std::size_t total) {
  for (;;) {
    const TBPMFIO_POS at = tbpmfio_tell(fp);
    const char* line;
    std::size_t len;
    bool terminated;
    if (!tbpmfio_getline(fp, &line, &len, &terminated)) return;
    std::size_t k = 0;
    while (k < len && (line[k] == ' ' || line[k] == '\t')) ++k;
    if (k == len || line[k] == '#') continue;  // blank and comment lines
    if (std::memchr(line, ':', len) != nullptr || (len >= 14 && std::strncmp(line, "--BEGIN DATA--", 14) == 0)) {
      tbpmfio_seek(fp, at);  // the next header's business
      return;
    }
    tbpmfio_damage(fp, fp->line_no,
                   "data row behind the " + std::to_string(total) + " data rows the header announces for " +
                       inst_name(i, in) + " is not read");
  }
}

// Where the sixth value of a data row starts and ends, and where the fourth
// and the fifth end. `line` holds six values (and perhaps text behind them).
struct last_value {
  std::size_t fourth_end = 0, fifth_end = 0, start = 0, end = 0;
};
last_value find_last_value(const char* line, std::size_t len) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  last_value v;
  std::size_t i = 0;
  for (int value = 1; value <= TBPMFIO_ROW_FIELDS; ++value) {
    while (i < len && blank(line[i])) ++i;
    v.start = i;
    while (i < len && !blank(line[i])) ++i;
    if (value == TBPMFIO_ROW_FIELDS - 2) v.fourth_end = i;
    if (value == TBPMFIO_ROW_FIELDS - 1) v.fifth_end = i;
  }
  v.end = i;
  return v;
}

// The width of the last value of the data row the lines before offset
// `from` end with (blank and comment lines passed over); 0 when the line
// before is no data row.
std::size_t last_value_width_before(const TBPMFIO_STREAM* fp, std::size_t from) {
  while (from > 0) {
    const void* nl = from > 1 ? memrchr(fp->data, '\n', from - 1) : nullptr;
    const std::size_t start = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - fp->data) + 1 : 0;
    std::size_t len = from - 1 - start;
    const char* line = fp->data + start;
    if (len > 0 && line[len - 1] == '\r') --len;
    std::size_t k = 0;
    while (k < len && (line[k] == ' ' || line[k] == '\t' || line[k] == '\r')) ++k;
    if (k < len && line[k] != '#') {
      std::int32_t values[TBPMFIO_ROW_FIELDS];
      std::size_t end = 0;
      if (tbpmfio_convert_data_row(line, len, values, &end, fp->size - start) != TBPMFIO_ROW_FIELDS ||
          (end < len && tbpmfio_data_row_tail(line, len, end) < 0))
        return 0;
      const last_value v = find_last_value(line, len);
      return v.end - v.start;
    }
    from = start;
  }
  return 0;
}

// Whether a data row on the file's last line, which has no line end, is
// whole. The writer ends every row with a line end, so the file's end may
// have cut the row inside its last number. The row is whole when white
// space or text follows its six values (the cut lies behind them), or when
// its last value fills its column as the writer writes it: two blanks
// behind the fifth value and the value right-aligned in 7 characters. A
// row written with other spacing (its fifth value not in such a column)
// is whole when its last value is at least as wide as the one in that
// column of the data row before it (`before` characters, 0 for no such
// row). `line` holds six values (and perhaps text behind them).
bool row_whole_at_file_end(const char* line, std::size_t len, std::size_t before) {
  const last_value v = find_last_value(line, len);
  constexpr std::size_t written_column = 2 + 7;
  const bool written_spacing = v.fifth_end - v.fourth_end == written_column;
  return v.end < len || v.end - v.fifth_end >= written_column ||
         (!written_spacing && before > 0 && v.end - v.start >= before);
}

// The file's last line when the read has reached the file's end and that
// line has no line end: true with the line (less a carriage return).
bool unterminated_last_line(const TBPMFIO_STREAM* fp, const char** line, std::size_t* len) {
  if (fp->size == 0 || fp->pos != fp->size || fp->data[fp->size - 1] == '\n') return false;
  const void* nl = memrchr(fp->data, '\n', fp->size);
  const std::size_t from = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - fp->data) + 1 : 0;
  *line = fp->data + from;
  *len = fp->size - from;
  if (*len > 0 && (*line)[*len - 1] == '\r') --*len;
  return true;
}

// Reads the data block of instrument i. Damage never stops it: a malformed
// row keeps its place, not measured and with all values 0, and a block that
// ends early (at a labelled line, given back for the next instrument, or at
// the file's end) keeps the rows read so far. A row on the file's last line
// without line end whose values do not show they are whole is not measured
// either: its last number may be cut. The row arrays hold the rows read:
// they grow as rows arrive beyond their room, while the read's rows stay
// within `budget`; rows beyond it are passed over, not measured. False
// when the file has ended.
bool read_data_block(TBPMFIO_STREAM* fp, int i, TBPMFIO_ROW_VALUES* v, long long budget, bool last_instrument) {
  RDV3_INST_DATA& in = p_v3_inst_array[static_cast<std::size_t>(i)];
  const int nt = p_v3_file_header->num_turns;
  const std::size_t total = static_cast<std::size_t>(p_v3_file_header->num_bunches) * static_cast<std::size_t>(nt);
  bool more = true;
  if (!find_data_start(fp, i, in, more)) return more;

  tbpmfio_bind_data_row(v);
  double inv_gain[2][4];
  for (int tb = 0; tb < 2; ++tb)
    for (int c = 0; c < 4; ++c)
      // A card without gain coefficient (0) is corrected by its pedestal
      // only, as the turn-by-turn reader does.
      inv_gain[tb][c] = 1.0 / static_cast<double>(in.gain_coeffs[tb][c] == 0.0f ? 1.0f : in.gain_coeffs[tb][c]);
  // A line that is one complete data row is converted here directly; any
  // other line (comment, blank, labelled, malformed, the file's end) goes
  // through the line engine, which decides what it is.
  const bool direct = tbpmfio_data_row_format_known(RDV3_raw_data_spec[0].format);
  std::int32_t row[TBPMFIO_ROW_FIELDS];
  std::size_t w = 0;  // row, bunch ordinal b and turn t within the bunch
  std::size_t b = 0;
  int t = 0;
  bool kept = true;  // whether the rows so far found room
  // Room for row w: the arrays grow (at least doubling) when the rows the
  // file holds outrun the room they were given.
  const auto room = [&] {
    if (w < in.measured.size()) return true;
    const long long left = budget - static_cast<long long>(tbpmfio_rows_held());
    if (kept && left > 0) {
      const std::size_t more_rows = std::min<std::size_t>(std::max<std::size_t>(w, 1024), static_cast<std::size_t>(left));
      tbpmfio_v3_inst_grow_rows(i, std::min(total, w + more_rows));
      return true;
    }
    if (kept)
      tbpmfio_damage(fp, fp->line_no,
                     "data rows of " + inst_name(i, in) + " from row " + std::to_string(w + 1) +
                         " on are not kept: the rows before them fill the memory a file of this size is given");
    kept = false;
    return false;
  };
  bunch_blocks blocks;
  // The row read goes on to the next; `tb` the timing block of a row stored
  // (-1 for none).
  const auto next_row = [&](bool keep, int tb) {
    blocks.add(tb, fp->line_no);
    if (keep) in.rows_read = w + 1;
    ++w;
    if (++t == nt) {
      blocks.close(fp, i, b, w - static_cast<std::size_t>(nt));
      t = 0;
      ++b;
    }
  };
  // A block that ends inside a bunch: the bunch's rows read so far decide.
  const auto block_ends = [&] { blocks.close(fp, i, b, w - static_cast<std::size_t>(t)); };
  while (w < total) {
    bool converted = false;
    const char* line = nullptr;
    std::size_t len = 0;
    bool terminated = true;
    if (direct) {
      const TBPMFIO_POS at = tbpmfio_tell(fp);
      std::size_t end;
      int tail = -1;
      if (tbpmfio_getline(fp, &line, &len, &terminated) &&
          tbpmfio_convert_data_row(line, len, row, &end, fp->size - static_cast<std::size_t>(line - fp->data)) ==
              TBPMFIO_ROW_FIELDS &&
          (end == len || (tail = tbpmfio_data_row_tail(line, len, end)) >= 0)) {
        converted = true;
        RDV3_raw_data_spec[0].line_read = fp->line_no;
        if (tail > 0) tbpmfio_text_after_row(fp, fp->line_no);  // the values are read, the text is not
      } else {
        tbpmfio_seek(fp, at);
      }
    }
    if (!converted) {
      const auto ends = [&](const std::string& what, long line_no) {
        tbpmfio_damage(fp, line_no,
                       what + " after " + std::to_string(w) + " of " + std::to_string(total) + " data rows of " +
                           inst_name(i, in));
      };
      if (tbpmfio_rw_file_section(fp, TBPMFIO_READ, 1, RDV3_raw_data_spec) == 1) {
        ends("data block ends", fp->line_no + 1);
        block_ends();
        return true;
      }
      if (tbpmfio_last_scan == TBPMFIO_END_OF_FILE) {
        ends("file ends", fp->line_no);
        block_ends();
        return false;
      }
      if (tbpmfio_last_scan == TBPMFIO_DATA_START) {
        tbpmfio_damage(fp, fp->line_no, "second \"--BEGIN DATA--\" inside the data block of " + inst_name(i, in));
        continue;  // not a row
      }
      if (tbpmfio_last_scan != TBPMFIO_CONVERTED) {  // a malformed row: its place, no values
        const bool keep = room();
        if (keep) clear_row(in, w);
        next_row(keep, -1);
        continue;
      }
      row[0] = v->timing_block;
      row[1] = v->phase_word;
      for (int c = 0; c < 4; ++c) row[2 + c] = v->card[c];
      terminated = !unterminated_last_line(fp, &line, &len);
    }
    const bool keep = room();
    int stored = -1;
    if (!terminated &&
        !row_whole_at_file_end(line, len, last_value_width_before(fp, static_cast<std::size_t>(line - fp->data)))) {
      tbpmfio_damage(fp, fp->line_no,
                     "file ends inside data row " + std::to_string(w + 1) + " of " + std::to_string(total) + " of " +
                         inst_name(i, in));
      if (keep) clear_row(in, w);
    } else if (keep) {
      store_row(fp, in, w, row, inv_gain);
      stored = row[0];
    }
    next_row(keep, stored);
  }
  if (!last_instrument) pass_rows_behind_block(fp, i, in, total);
  return true;
}

// Whether nothing but blank and comment lines is left to read.
bool only_blank_left(const TBPMFIO_STREAM& s) {
  bool comment = false;  // inside a line whose first text is "#"
  for (std::size_t k = s.pos; k < s.size; ++k) {
    const char c = s.data[k];
    if (c == '\n') {
      comment = false;
    } else if (comment || c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
      continue;
    } else if (c == '#') {
      comment = true;
    } else {
      return false;
    }
  }
  return true;
}

// Only comment and blank lines belong behind the last data block; anything
// else is not read.
void check_end(TBPMFIO_STREAM* fp) {
  const char* line;
  std::size_t len;
  bool terminated;
  while (tbpmfio_getline(fp, &line, &len, &terminated)) {
    std::size_t k = 0;
    while (k < len && (line[k] == ' ' || line[k] == '\t' || line[k] == '\r')) ++k;
    if (k == len || line[k] == '#') continue;
    tbpmfio_damage(fp, fp->line_no, "lines behind the data block of the last instrument are not read");
    return;
  }
}

}  // namespace

int tbpm_read_rawfile(const std::int32_t* file_idx) {
  if (file_idx == nullptr) return 1;
  return tbpm_read_rawfile_extended(file_idx, "");
}

int tbpm_read_rawfile_from_fullfilename(const char* paramfilename) {
  const std::int32_t zero = 0;
  if (paramfilename == nullptr || *paramfilename == '\0') return 1;
  return tbpm_read_rawfile_extended(&zero, paramfilename);
}

int tbpm_read_rawfile_extended(const std::int32_t* file_idx, const char* paramfilename) {
  std::string path;
  if (paramfilename != nullptr && *paramfilename != '\0') {
    path = paramfilename;
    if (!can_stat(path)) {
      std::cout << "Unable to stat " << path << "\n";
      return 1;
    }
  } else {
    const std::int32_t n = file_idx ? *file_idx : -1;
    if (n < 0 || n > 9999999) {
      std::cout << "Error: RD file number " << n << " is outside 0 to 9999999\n";
      return 1;
    }
    path = file_path(raw_tree(settings::raw_online_dir()), n);
    if (!can_stat(path)) {
      std::cout << "Unable to stat " << path << "\n";
      path = file_path(raw_tree(settings::raw_offline_dir()), n);
      if (!can_stat(path)) {
        std::cout << "Unable to stat " << path << "\n";
        return 1;
      }
    }
  }
  TBPMFIO_STREAM s;
  if (!slurp(path, &s)) {
    open_error(path, errno);
    return 1;
  }
  // A line longer than any line of a data file ends the run, as in every
  // reader of the system, before the loaded file is given up. The line's
  // end (LF or CR LF) is not part of its length.
  for (std::size_t at = 0; at < s.size;) {
    const std::size_t look = std::min(s.size - at, support::max_line_length + 2);
    const char* nl = static_cast<const char*>(std::memchr(s.data + at, '\n', look));
    std::size_t len = nl ? static_cast<std::size_t>(nl - (s.data + at)) : look;
    if (len > 0 && len <= support::max_line_length + 1 && s.data[at + len - 1] == '\r') --len;
    if (len > support::max_line_length)
      support::fatal_input_error("a line longer than " + std::to_string(support::max_line_length) + " characters", path);
    at = nl ? static_cast<std::size_t>(nl - s.data) + 1 : s.size;
  }

  // From here on the new file replaces the loaded one.
  tbpmfio_release_file();
  p_v3_file_header = std::make_unique<RDV3_FILE_HEADER>();
  p_v3_trov_header = std::make_unique<RDV3_TROV_HEADER>();
  RDV3_FILE_HEADER& h = *p_v3_file_header;
  std::snprintf(h.full_filename, sizeof h.full_filename, "%s", path.c_str());
  inst_count_g = 0;
  tbpmfio_memory_allocated = 1;
  for (int r = 0; r < num_RDV3_header_specs; ++r) RDV3_header_specs[r].line_read = 0;
  for (int r = 0; r < num_RDV3_trov_specs; ++r) RDV3_trov_specs[r].line_read = 0;
  for (int r = 0; r < num_RDV3_inst_header_specs; ++r) RDV3_inst_header_specs[r].line_read = 0;

  tbpmfio_bind_file_header(&h);
  tbpmfio_rw_file_header(&s, TBPMFIO_READ);
  tbpmfio_bind_trov_header(p_v3_trov_header.get());
  tbpmfio_rw_trov_header(&s, TBPMFIO_READ);
  int result = 1;
  long long budget = 0;
  if (check_counts(&s, h, path, budget) == 0) {
    result = 0;
    const long long per_inst = static_cast<long long>(h.num_bunches) * h.num_turns;
    int instruments_reached = h.num_instruments;  // whose header the file holds
    p_v3_inst_array = tbpmfio_take_records(static_cast<std::size_t>(h.num_instruments));
    for (int i = 0; i < h.num_instruments; ++i) tbpmfio_v3_inst_alloc(i);
    TBPMFIO_ROW_VALUES row;
    for (int i = 0; i < h.num_instruments; ++i) {
      // A file that ends between two instruments holds none of the others.
      if (only_blank_left(s)) {
        instruments_reached = i;
        break;
      }
      RDV3_INST_DATA& in = p_v3_inst_array[static_cast<std::size_t>(i)];
      tbpmfio_bind_instrument(&in);
      tbpmfio_rw_instrument_header(&s, TBPMFIO_READ);
      note_location(in);
      tbpmfio_strip(in.location);
      // Room for the rows announced, as far as the rest of the file can hold
      // them and the budget allows; the block's rows are then charged as
      // read: what it leaves unused is given back.
      const long long fits = static_cast<long long>(s.size - s.pos) / min_row_bytes + 1;
      const long long left = budget - static_cast<long long>(tbpmfio_rows_held());
      tbpmfio_v3_inst_alloc_rows(i, static_cast<std::size_t>(std::max(0LL, std::min({per_inst, fits, left}))));
      const bool more = read_data_block(&s, i, &row, budget, i + 1 == h.num_instruments);
      tbpmfio_keep_rows_read(i);
      if (!more) {
        instruments_reached = i + 1;
        break;
      }
    }
    check_end(&s);
    // Instruments the file ends before have no rows.
    for (std::size_t i = 0; i < p_v3_inst_array.size(); ++i) tbpmfio_keep_rows_read(static_cast<int>(i));
    warn_damage(s, path);
    // A file cut short says so on a line of its own: the instruments behind
    // the cut are missing as a whole, not one damaged line among others.
    if (instruments_reached < h.num_instruments)
      std::cout << "Warning: RD file " << path << ": file ends after " << instruments_reached << " of "
                << h.num_instruments << " instruments; the others have no data\n";
    warn_shared_locations(path);
  }
  // The tables keep no pointers into records of a file that may be released.
  tbpmfio_bind_file_header(nullptr);
  tbpmfio_bind_trov_header(nullptr);
  tbpmfio_bind_instrument(nullptr);
  tbpmfio_bind_data_row(nullptr);
  s.walk = nullptr;
  return result;
}

}  // namespace tbpmfio
