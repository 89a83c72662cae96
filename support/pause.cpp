/*
 * Converts a delay in seconds into the whole seconds and nanoseconds that nanosleep takes, then
 * sleeps that long; milli_sleep scales milliseconds into it, and trv_bell writes the bell
 * character.
 */
#include <time.h>

#include <iostream>

#include "support/fortran_format.hpp"
#include "support/prompts.hpp"

namespace support {

bool pause_length(double delay, pause_span& span) {
  if (!(delay > 0.0)) return false;  // nanosleep refuses negative times anyway
  const double max_sec = 2147483647.0;
  // For a delay of 1.75, whole is 1 and nsec is 750000000; the cap keeps the cast within int
  // range.
  const int whole = static_cast<int>(delay < max_sec ? delay : max_sec);
  int nsec = static_cast<int>((delay - whole) * 1e9);
  if (nsec > 999999999) nsec = 999999999;
  span.seconds = whole;
  span.nanoseconds = nsec;
  return true;
}

void program_sleep(double delay) {
  pause_span span;
  if (!pause_length(delay, span)) return;
  struct timespec ts{};
  ts.tv_sec = span.seconds;
  ts.tv_nsec = span.nanoseconds;
  nanosleep(&ts, nullptr);
}

void milli_sleep(int milli_sec) { program_sleep(0.001 * milli_sec); }

void trv_bell() { write_list(std::cout, "\a"); }

}  // namespace support
