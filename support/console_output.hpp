// Standard output carries the whole dialogue of a run and its closing lines:
// a run whose console lines could not all be written (standard output on a
// full disk) has not told its user what it did and must not end as a
// success.
#pragma once

namespace support {

// Writes out standard output; true when everything written to it so far
// has reached it. When not, `err` holds the system's reason of the failed
// write when it is known (always, once the check below is arranged, for
// what went through std::cout), else 0.
bool console_output_written(int& err);

// Arranges, once per process, that every normal end (a return from main or
// std::exit, whatever the status) first writes out standard output and,
// when a write to it failed, prints " ERROR: cannot write standard output:
// <reason>" on standard error and ends the process with exit status 1.
// Call it before anything is written to std::cout. The fatal ends
// (err_exit, fatal_input_error, a table that cannot be written) end at once
// with their own status and messages.
void check_console_output_at_exit();

// An answer was read from standard input: what the run writes from here on
// is the dialogue's newest part, the one a fatal error's lines belong to.
void console_answer_read();

// For the fatal ends, once their lines are written: when standard output
// could not take them (or anything before them), says so on standard error
// (" ERROR: cannot write standard output: <reason>") and repeats there what
// was written since the last answer read, its last 20 lines at most: the
// error's own lines, which would otherwise reach nobody. Nothing when
// standard output was written, or before the check above is arranged.
void tell_a_lost_fatal_end();

}  // namespace support
