// Column data-file reader (see qp_read_data.hpp).
#include "plot/qp_read_data.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "support/file_slots.hpp"
#include "support/fortran_format.hpp"
#include "support/out_io.hpp"
#include "support/strings.hpp"

namespace plot {

namespace {

constexpr int block_rows = 100;
constexpr std::size_t line_len = 140;
constexpr int max_words = 200;
constexpr std::string_view number_start = "1234567890-+.";

// One block of rows per output, kept between calls (the reader is not
// re-entrant).
std::array<std::array<double, block_rows>, 4> block;

bool is_white(char c) { return c == ' ' || c == '\t'; }

// Appends the first m values of `t1` behind the n rows `t` holds. The array
// is re-created at exactly its new size, so it never holds spare room.
void load_data(support::alloc_array<double>& t, const std::array<double, block_rows>& t1, int n, int m) {
  std::vector<double> xyz(static_cast<std::size_t>(n + m));
  for (int i = 0; i < n; ++i) xyz[static_cast<std::size_t>(i)] = t(i + 1);
  for (int i = 0; i < m; ++i) xyz[static_cast<std::size_t>(n + i)] = t1[static_cast<std::size_t>(i)];
  t.allocate(1, n + m);
  t.elements() = std::move(xyz);
}

}  // namespace

void qp_read_data(int iu, bool& err_flag, support::alloc_array<double>* x, int ix_col,
                  support::alloc_array<double>* y, int iy_col, support::alloc_array<double>* z, int iz_col,
                  support::alloc_array<double>* t, int it_col) {
  support::skip_header(iu, err_flag);
  if (err_flag) return;

  support::alloc_array<double>* out[4] = {x, y, z, t};
  const int col[4] = {ix_col, iy_col, iz_col, it_col};
  for (auto* o : out)
    if (o) o->allocate(1, 0);

  int n = 0;  // rows appended so far
  std::string line_in;
  for (;;) {
    int i = 1;
    for (; i <= block_rows; ++i) {
      if (!support::unit_read_line(iu, line_in)) goto end_of_data;
      line_in.resize(line_len, ' ');
      std::string line(line_len, ' ');
      int word_len = 0;
      support::string_trim(line_in, line, word_len);
      if (number_start.find(line[0]) == std::string_view::npos) goto end_of_data;

      bool found[4] = {false, false, false, false};
      std::string_view rest(line);
      for (int j = 1; j <= max_words; ++j) {
        for (int k = 0; k < 4; ++k) {
          if (!out[k] || col[k] != j) continue;
          double v = 0.0;
          if (support::list_read_line(rest, v) != support::list_status::ok) goto read_error;
          block[static_cast<std::size_t>(k)][static_cast<std::size_t>(i - 1)] = v;
          found[k] = true;
        }
        // Drop word j and the blanks after it.
        std::size_t p = 0;
        while (p < rest.size() && !is_white(rest[p])) ++p;
        while (p < rest.size() && is_white(rest[p])) ++p;
        rest.remove_prefix(p);
        if (rest.empty()) break;
      }
      for (int k = 0; k < 4; ++k)
        if (out[k] && !found[k]) goto read_error;
    }
    for (int k = 0; k < 4; ++k)
      if (out[k]) load_data(*out[k], block[static_cast<std::size_t>(k)], n, block_rows);
    n += block_rows;
    continue;

  end_of_data:
    for (int k = 0; k < 4; ++k)
      if (out[k]) load_data(*out[k], block[static_cast<std::size_t>(k)], n, i - 1);
    err_flag = false;
    return;
  }

read_error:
  support::out_io_line12(7, "qp_read_data", {"ERROR READING DATA LINE: " + line_in});
  err_flag = true;
}

}  // namespace plot
