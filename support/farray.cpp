/*
 * Reports a farray index outside its bounds on standard error and aborts, after flushing standard
 * output.
 */
#include "support/farray.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace support {

void array_index_error(long index, long lo, long hi) {
  std::cout.flush();
  std::fprintf(stderr, "array index %ld outside its range %ld to %ld\n", index, lo, hi);
  std::abort();
}

}  // namespace support
