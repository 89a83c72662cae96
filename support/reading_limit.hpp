// The largest magnitude a button signal, position or true gain may have to be
// kept as a measurement, in the units of the file it is read from.
//
// Why 1e14: the narrowest step a reading passes through is the per-BPM
// processing, which holds each of the four buttons of an orbit as a 64-bit
// integer and adds and subtracts all four (limit 9.2e18). The first-generation
// text files are stored as the value times 10000, so four of them stay below
// that only while one is below 2.3e14; raw data files are stored as the
// corrected signal times 1000 (2.3e15). A power of ten under the smaller of
// these gives one bound for every reader and a plain message, while every
// value a detector can give (ADC counts, currents, millimetres) lies far
// inside it.
#pragma once

namespace support {

inline constexpr double max_reading = 1.0e14;

}  // namespace support
