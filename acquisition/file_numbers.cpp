// File kinds and file numbers: built-in tables of number files and name
// templates, number resolution, file-name forming and number reservation.
#include "acquisition/file_numbers.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "support/err_exit.hpp"
#include "support/file_slots.hpp"
#include "support/filename.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/input_file.hpp"
#include "support/lunget.hpp"
#include "support/prompts.hpp"
#include "support/strings.hpp"

namespace acquisition {
namespace {

// Pairs a kind keyword with a path. The number-file table is matched through ftext_eq against the
// 16-character field; the template table is matched by exact string against the trimmed first
// word.
struct kind_entry {
  const char* who;
  const char* name;
};

// Number files of the built-in kinds, in the order they are compared.
constexpr std::array<kind_entry, 10> number_files{{
    {"CONDX", "$TROV_ONLINE/machine_data/savesets/condx/file.idx"},
    {"TBT", "$TROV_ONLINE/instr/data/tbpmII/raw/file.idx"},
    {"ORBIT", "$TROV_ONLINE/machine_data/mach_meas/orbit/file.idx"},
    {"PHASE", "$TROV_ONLINE/machine_data/mach_meas/phase/file.idx"},
    {"MODEL", "$TROV_ONLINE/acc_control/program_info/trovv/model/file.idx"},
    {"ETA", "$TROV_ONLINE/machine_data/mach_meas/eta/file.idx"},
    {"AC_ETA", "$TROV_ONLINE/machine_data/mach_meas/ac_eta/file.idx"},
    {"SAVE_SET", "$TROV_ONLINE/machine_data/savesets/file.idx"},
    {"TRV", "$TROV_ONLINE/machine_data/savesets/file.idx"},
    {"GRAPHIC", "$TROV_ONLINE/machine_data/plotf/file.idx"},
}};

// Name templates: the first "*" is the subdirectory field, the first "#"
// the number.
constexpr std::array<kind_entry, 17> templates{{
    {"CONDX", "$TROV_ONLINE/machine_data/savesets/condx/*/condx_set.#"},
    {"TBT", "$TROV_ONLINE/instr/data/tbpmII/raw/*/RD-#.dat"},
    {"ORBIT", "$TROV_ONLINE/machine_data/meas/orbit/*/butns.#"},
    {"PHASE", "$TROV_ONLINE/machine_data/meas/phase/*/phase.#"},
    {"MODEL", "$TROV_ONLINE/acc_control/program_info/trovv/model/model.#"},
    {"ETA", "$TROV_ONLINE/machine_data/meas/eta/eta.#"},
    {"AC_ETA", "$TROV_ONLINE/machine_data/meas/ac_eta/*/ac_eta.#"},
    {"TRV", "$TROV_ONLINE/machine_data/savesets/trv/*/trv_set.#"},
    {"LIN", "$TROV_ONLINE/machine_data/savesets/lin/*/lin_set.#"},
    {"SYN", "$TROV_ONLINE/machine_data/savesets/syn/*/syn_set.#"},
    {"VRF", "$TROV_ONLINE/machine_data/savesets/vrf/*/vrf_set.#"},
    {"INI", "$TROV_ONLINE/machine_data/savesets/ini/ini_set.#"},
    {"RMP", "$TROV_ONLINE/machine_data/savesets/rmp/rmp_set.#"},
    {"XTARG", "$TROV_ONLINE/machine_data/savesets/other/xtarg_set.#"},
    {"SCWIG", "$TROV_ONLINE/machine_data/savesets/other/scwig_set.#"},
    {"BIGGRP", "$TROV_ONLINE/machine_data/savesets/other/biggrp_set.#"},
    {"REFRESH", "$TROV_ONLINE/machine_data/savesets/other/refresh_set.#"},
}};

// The keyword upper-cased into its 16-character field.
std::string kind_field(std::string_view who) {
  std::string field(16, ' ');
  support::str_upcase(field, who);
  return field;
}

std::string expanded(std::string_view name) {
  std::string out;
  support::fullfilename(name, out);
  return out;
}

// The number with at least `digits` digits, leading zeros added.
std::string zero_padded(long long v, int digits) {
  char buf[32];
  // The "*" width pads with zeros but never cuts: zero_padded(3, 2) gives "03" and
  // zero_padded(1234567, 5) gives "1234567".
  std::snprintf(buf, sizeof buf, "%0*lld", digits, v);
  return buf;
}

// Integer of a fixed-width field: optional sign and digits, blanks ignored.
bool read_width_integer(std::string_view word, int& value) {
  long long v = 0;
  bool neg = false, any = false;
  std::size_t i = 0;
  while (i < word.size() && word[i] == ' ') ++i;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) neg = word[i++] == '-';
  for (; i < word.size(); ++i) {
    const char c = word[i];
    if (c == ' ') continue;
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    any = true;
  }
  if (!any) return false;
  value = static_cast<int>(neg ? -v : v);
  return true;
}

// Adds `by` to a file number. A number stored near the end of the integer
// range can step outside it: that gives no file number (err set, the run
// ends while errors end it), as an unreadable stored number does.
bool step_file_number(int& number, long long by, bool& err) {
  // The sum is formed in long long, so the range test itself cannot overflow. For example,
  // INT32_MIN stepped by -1 fails the test, sets err and leaves number unchanged.
  const long long v = static_cast<long long>(number) + by;
  if (v >= INT32_MIN && v <= INT32_MAX) {
    number = static_cast<int>(v);
    return true;
  }
  support::write_list(std::cout, "ERROR IN NUMBER_TO_TRUE_NUMBER: NUMBER IS OUT OF RANGE!", v);
  err = true;
  // The run ends only when exit_on_error is set; otherwise the caller gets false and keeps the old
  // number.
  if (support::global_com.exit_on_error) support::err_exit();
  return false;
}

}  // namespace

void name_of_the_number_file(std::string_view who, std::string& file_name) {
  const std::string kind = kind_field(who);
  std::string name;
  // The first match wins; SAVE_SET and TRV share one number file.
  for (const auto& e : number_files) {
    if (support::ftext_eq(kind, e.who)) {
      name = e.name;
      break;
    }
  }
  // A kind missing from the table is looked up in the extended table, and "NOT_FOUND" from there
  // ends the run.
  if (name.empty()) {
    get_extended_set(who, name);
    if (name == "NOT_FOUND") {
      support::write_list(std::cout, "ERROR IN NAME_OF_THE_NUMBER_FILE: BAD \"WHO\": ", who);
      support::err_exit();
    }
  }
  file_name = expanded(name);
}

void number_to_true_number(const int& num_in, std::string_view who, int& num_out, bool& err, bool print_err) {
  (void)print_err;
  std::string number_file;
  name_of_the_number_file(who, number_file);
  support::calc_file_number(number_file, num_in, num_out, err);

  // The kind's own change. Each test reads num_in afresh: when the caller
  // passed one variable for both, it sees the value just written.
  const std::string kind = kind_field(who);
  // These kinds keep calc_file_number's result unchanged.
  for (const char* k : {"PHASE", "ETA", "BETA", "AC_ETA", "MODEL"})
    if (support::ftext_eq(kind, k)) return;
  // For TBT with separate variables, S=100 and n=-2: calc_file_number gives 98, stepping by -1
  // gives 97, stepping by n gives 95, which is S+2n-1. With one shared variable, num_out=98 makes
  // num_in positive, so neither step runs.
  if (support::ftext_eq(kind, "TBT")) {
    if (num_in <= 0 && !step_file_number(num_out, -1, err)) return;
    if (num_in <= 0) step_file_number(num_out, num_in, err);
    return;
  }
  // For any other kind, S=100 and n=0 give 99.
  if (num_in <= 0) step_file_number(num_out, -1, err);
}

void number_to_file_name(const int& num_in, std::string_view who, std::string& file_name, int& num_out, bool& err,
                         bool print_err) {
  // Cleared first, so an error on the way leaves the name empty.
  file_name.clear();
  number_to_true_number(num_in, who, num_out, err, print_err);
  if (err) return;
  form_file_name_with_number(who, num_out, file_name, err);
}

void form_file_name_with_number(std::string_view who, int num, std::string& file_name, bool& err_flag) {
  // Set to true here and cleared only after the name is formed, so every early return reports
  // failure.
  err_flag = true;
  if (num < 0 || num > 9999999) {
    support::write_list(std::cout, "ERROR IN FORM_FILE_NAME_WITH_NUMBER: NUMBER IS OUT OF RANGE!", num);
    return;
  }

  // Upper-cased, leading blanks and TABs removed; the first word is the key.
  std::string trimmed(16, ' ');
  int word_len = 0;
  // key is only the first word, but tbt needs the whole trimmed text to equal "TBT". "TBT X"
  // therefore finds the TBT template with the non-TBT widths.
  support::string_trim(kind_field(who), trimmed, word_len);
  const std::string key = trimmed.substr(0, static_cast<std::size_t>(word_len));
  // The TBT field widths only for the one word TBT.
  const bool tbt = support::trim_right(trimmed) == "TBT";

  std::string name;
  for (const auto& e : templates) {
    if (key == e.who) {
      name = e.name;
      break;
    }
  }
  if (name.empty()) {
    get_extended_set(who, name);
    if (name == "NOT_FOUND") {
      support::write_list(std::cout, "ERROR IN FORM_FILE_NAME_WITH_NUMBER: BAD \"WHO\": ", who);
      support::err_exit();
    }
  }

  if (const auto star = name.find('*'); star != std::string::npos) {
    std::string sub;
    // For TBT, 3175 gives subdirectory "03" and 123456 gives "123". From 1000000 on, thousands
    // exceed 999 and the field becomes "***". Other kinds use the thousands modulo 100, so 123456
    // gives "23".
    if (tbt) {
      const int thousands = num / 1000;
      sub = num < 100000 ? zero_padded(thousands, 2) : (thousands > 999 ? "***" : zero_padded(thousands, 3));
    } else {
      sub = zero_padded((num / 1000) % 100, 2);
    }
    name.replace(star, 1, sub);
  }
  const auto hash = name.find('#');
  // A template without "#" ends the run.
  if (hash == std::string::npos) support::err_exit();
  // TBT numbers take six digits, as in RD-003175.dat; other kinds take five, and longer numbers
  // keep all their digits.
  name.replace(hash, 1, zero_padded(num, tbt ? 6 : 5));

  file_name = expanded(name);
  err_flag = false;
}

void get_extended_set(std::string_view who, std::string& file_name) {
  // Preset so that a table that cannot be opened, or one with no matching key, yields "NOT_FOUND".
  file_name = "NOT_FOUND";
  const int iu = support::lunget();
  const std::string table = expanded("$TROV_SAVESETS/extended_sets.dat");
  if (!support::unit_open(iu, table, support::unit_mode::read)) return;

  std::string record;
  while (support::unit_read_line(iu, record)) {
    if (!record.empty() && record.back() == '\r') record.pop_back();
    record = support::ftext(record, 140);
    // The fixed column slices rely on the 140-character record formed above.
    std::string_view key = std::string_view(record).substr(0, 20);
    std::string_view name = std::string_view(record).substr(20, 120);
    while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
    // who is only right-trimmed, so its case and leading blanks must match the key, whose leading
    // blanks were removed.
    if (support::trim_right(who) == support::trim_right(key)) {
      while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
      file_name = std::string(support::trim_right(name));
      support::unit_close(iu);
      return;
    }
  }
  support::unit_close(iu);
}

int get_next_f(std::string_view indexname, const pause_ms& pause) {
  const std::string name = expanded(indexname);

  // The number file is shared with other programs of the facility: retry the
  // open for about 15 s, and hold an exclusive lock from read to rewrite.
  int fd = -1;
  // 149 attempts with 100 ms between them come to about 15 s.
  for (int attempt = 1; attempt < 150; ++attempt) {
    fd = support::open_regular_file(name, O_RDWR);
    // Only a busy or missing file is waited for: a FIFO, a device or a
    // directory stays what it is.
    if (fd >= 0 || errno == support::not_a_regular_file || errno == EISDIR) break;
    pause(100);
  }
  if (fd < 0) {
    support::trv_bell();
    std::cout << " Get_next_f:: Could not get access to next_setnum!\n";
    support::trv_bell();
    return 0;
  }
  ::flock(fd, LOCK_EX);

  std::string contents;
  char buf[4096];
  for (ssize_t got; (got = ::read(fd, buf, sizeof buf)) > 0;) contents.append(buf, static_cast<std::size_t>(got));
  std::istringstream in(contents);
  int n = 0;
  // Only the first value counts; anything after it is lost when the file is rewritten.
  if (support::list_read(in, n) != support::list_status::ok) {
    ::close(fd);
    support::fatal_input_error("Bad integer for item 1 in list input", name);
  }

  support::list_writer w;
  // A file holding 4999 makes the call return 4999 and is rewritten with 5000 and a comma.
  // Truncating first removes any longer old text.
  w << n + 1 << ",";
  const std::string record = w.str();
  bool ok = ::ftruncate(fd, 0) == 0 &&
            ::pwrite(fd, record.data(), record.size(), 0) == static_cast<ssize_t>(record.size());
  // The file is closed even after a failed write, which also drops the lock; ok is true only if
  // every step succeeded.
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    support::write_list(std::cout, "get_next_f: Could not write to file: ", support::trim_right(name));
    return -1;
  }
  return n;
}

void get_next_graphic_file_name(std::string_view prefix, std::string_view suffix, std::string& file_name,
                                std::string* logical_name) {
  std::string number_file;
  name_of_the_number_file("GRAPHIC", number_file);
  const int g = get_next_f(number_file);
  if (g < 0) {
    file_name.clear();
    if (logical_name) logical_name->clear();
    return;
  }
  // Prefix "gain", number 42 and suffix "ps" give ".../plotf/gain00000042.ps".
  const std::string name = "$TROV_ONLINE/machine_data/plotf/" + std::string(support::trim_right(prefix)) +
                           zero_padded(g, 8) + "." + std::string(support::trim_right(suffix));
  if (logical_name) *logical_name = name;
  file_name = expanded(name);
}

// ---------------------------------------------------------------------------

int tbt_default_number(int number) {
  // A request by name (no_file_number) and numbers of 1 or more are returned unchanged.
  if (number == no_file_number || number >= 1) return number;
  // Before the first request: the latest written file, as for "0".
  const int typed = number;
  bool err = false;
  // number is passed as both num_in and num_out, so the one-variable rule applies. With S=5000 and
  // number 0, calc gives 5000, num_in is then positive and TBT makes no change; the step below
  // leaves 4999.
  number_to_true_number(number, "TBT", number, err, true);
  if (typed <= 0) step_file_number(number, -1, err);
  return number;
}

std::string tbt_default_text(int number) { return support::fmt_i(number, 6); }

tbt_answer resolve_tbt_answer(std::string_view answer) {
  tbt_answer a;
  // Sized to the answer so string_trim has room for the whole text.
  std::string text(answer.size(), ' ');
  int ix = 0;
  support::string_trim(answer, text, ix);
  // The whole trimmed answer stays the input name unless a number word replaces it below.
  a.in_file_0 = std::string(support::trim_right(text));
  const std::string word = text.substr(0, static_cast<std::size_t>(ix));

  int number = no_file_number;
  // Any one-character word means 0, the latest file.
  if (ix == 1) {
    number = 0;
  } else if (!word.empty() && word.front() == '-') {
    if (support::list_read_line(word, number) != support::list_status::ok)
      support::fatal_input_error("Bad integer for item 1 in list input: \"" + word + "\"", "");
  } else if (ix >= 4 && ix <= 6) {
    if (!read_width_integer(word, number))
      support::fatal_input_error("Bad value during integer read: \"" + word + "\"", "");
    a.in_file_0 = "RD-" + std::string(static_cast<std::size_t>(6 - ix), '0') + word + ".dat";
  }

  // Names keep no_file_number and skip the number file.
  if (number > no_file_number) {
    a.typed = number;
    bool err = false;
    number_to_true_number(number, "TBT", number, err, true);
    // With S=5000, "-2" resolves through the shared variable to 4998, then to 4997, which is
    // S+n-1.
    if (a.typed <= 0) number -= 1;
  }
  a.number = number;
  return a;
}

}  // namespace acquisition
