// Column data-file reader of the plotting layer: selected columns of a plain
// text file of numbers, after a header of any text.
#pragma once
#include "support/re_allocate.hpp"

namespace plot {

// Reads from the file open on slot `iu`: passes over the header (up to the
// first line starting with one of "+-.0123456789"), then reads data lines up
// to the end of the file or the first line that does not start like a number
// (a blank line included). Column k is the k-th word of a line (words
// separated by blanks or tabs; only the first 200 words of a line and its
// first 140 characters count). Each given array receives its column, indexed
// from 1.
// err_flag: false when the data were read. No data line at all: true, no
// message, the arrays untouched. A line lacking a requested column or with a
// word that is no number: level-7 message "ERROR READING DATA LINE: " + the
// line, true, the arrays keep the completed blocks of 100 rows before it.
void qp_read_data(int iu, bool& err_flag, support::alloc_array<double>* x = nullptr, int ix_col = 0,
                  support::alloc_array<double>* y = nullptr, int iy_col = 0,
                  support::alloc_array<double>* z = nullptr, int iz_col = 0,
                  support::alloc_array<double>* t = nullptr, int it_col = 0);

}  // namespace plot
