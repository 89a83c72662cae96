// File kinds and file numbers.
//
// The facility numbers its measurement files per kind ("TBT", "ORBIT",
// "CONDX", ...). Each kind has a number file "file.idx" in the online data
// tree whose first value is the kind's next free number, and a name template
// in which "*" stands for the subdirectory field and "#" for the number.
// Kinds missing from the built-in tables are looked up in
// "$TROV_SAVESETS/extended_sets.dat" (columns 1-20 keyword, 21-140 name).
//
// Output names are returned as they are formed (no fixed field width).
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "support/prompts.hpp"

namespace acquisition {

// The "no number" value of a request that named a file instead of a number.
constexpr int no_file_number = -999999;

// A number of 1 or more is taken unchanged; 0 and negative numbers count
// back from the value S held in the kind's number file. num_in and num_out
// may be the same variable: num_out is written before the kind's own change
// is applied, and that change tests num_in again.
//   separate variables, n <= 0: TBT S+2n-1; PHASE/ETA/BETA/AC_ETA/MODEL S+n;
//                               any other kind S+n-1
//   one variable, n <= 0:       S+n when S+n >= 1; otherwise TBT 2(S+n-1),
//                               the no-change kinds S+n, the others S+n-1
// A missing or unreadable number file ends the run (calc_file_number).
// err is always false on return. print_err changes nothing: every failure
// here ends the run with its own message, so there is nothing left to print.
void number_to_true_number(const int& num_in, std::string_view who, int& num_out, bool& err,
                           bool print_err = false);

// Expanded name of the kind's number file. The keyword is compared upper-cased
// in a 16-character field (a leading blank is not recognised). Unknown kinds:
// "ERROR IN NAME_OF_THE_NUMBER_FILE: BAD "WHO": " + who, then err_exit.
void name_of_the_number_file(std::string_view who, std::string& file_name);

// number_to_true_number, then form_file_name_with_number for num_out.
void number_to_file_name(const int& num_in, std::string_view who, std::string& file_name, int& num_out,
                         bool& err, bool print_err = false);

// Expanded path of file `num` of the kind. Numbers outside 0..9999999:
// "ERROR IN FORM_FILE_NAME_WITH_NUMBER: NUMBER IS OUT OF RANGE!" and the
// number, err_flag true, file_name unchanged. Unknown kinds end the run.
void form_file_name_with_number(std::string_view who, int num, std::string& file_name, bool& err_flag);

// Name given for `who` (exact case, leading blanks count) by the table file
// of further kinds, or "NOT_FOUND".
void get_extended_set(std::string_view who, std::string& file_name);

// Reserves the next number from the number file `indexname`: returns the
// value the file held and rewrites it as value+1 followed by a comma.
// 0 when the file cannot be opened within 149 attempts, each failed one
// followed by pause(100) (100 ms), -1 when it cannot be rewritten.
using pause_ms = std::function<void(int milli_sec)>;
int get_next_f(std::string_view indexname, const pause_ms& pause = support::milli_sleep);

// "$TROV_ONLINE/machine_data/plotf/" + prefix + 8-digit number + "." + suffix,
// with the number reserved from the GRAPHIC number file; logical_name (when
// given) receives the name before expansion. Both blank when the
// reservation failed.
void get_next_graphic_file_name(std::string_view prefix, std::string_view suffix, std::string& file_name,
                                std::string* logical_name = nullptr);

// ---------------------------------------------------------------------------
// The answer at the turn-by-turn file prompt.

// The number behind the default offered at the file prompt, from the
// previous request's number (0 before the first request). Before the first
// request it is the latest written file (the number file's value less 1),
// as for the answer "0"; after a request by number it is that request's N;
// after a request by name it stays no_file_number (offer the name instead).
int tbt_default_number(int number);

// The six-column default text for a number ("  4999"; asterisks when wider).
std::string tbt_default_text(int number);

struct tbt_answer {
  int typed = no_file_number;   // number as typed (0 for a one-character answer)
  int number = no_file_number;  // N, the first file read; no_file_number for a name
  std::string in_file_0;        // current input name ("RD-003175.dat" for "3175")
};

// Classifies and resolves an answer (leading blanks and TABs are removed, the
// first word counts): one character -> 0; "-n" -> n; a word of 4 to 6
// characters -> that number, input name "RD-" + six digits + ".dat"; anything
// else is a file name. Numbers of 0 or less resolve to S + n - 1 through the
// TBT number file. A word that must be a number and is not ends the run with
// a fatal input error.
tbt_answer resolve_tbt_answer(std::string_view answer);

}  // namespace acquisition
