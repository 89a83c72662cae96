// The turn-by-turn acquisition dialogue: one request of the turn-by-turn path.
#include "acquisition/turn_by_turn.hpp"

#include <cstdlib>
#include <iostream>
#include <string>

#include "acquisition/file_numbers.hpp"
#include "acquisition/text_files.hpp"
#include "acquisition/turn_by_turn_state.hpp"
#include "gain_fit/gain_fit_mod.hpp"
#include "support/file_slots.hpp"
#include "support/filename.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/lunget.hpp"
#include "support/prompts.hpp"
#include "support/settings.hpp"
#include "support/strings.hpp"
#include "tbt/tbt_mod.hpp"

namespace acquisition {

namespace {

// File types of a request.
constexpr int type_tbpm1 = 1;     // first electronics generation, "tbpm..." names
constexpr int type_rd_text = 2;   // earlier "RD-" text version, in the archive
constexpr int type_raw = 3;       // raw data file, read as the pair N, N - 1
constexpr int type_rde = 4;       // "RDe..." names

// State kept from one request to the next.
struct dialogue_state {
  int number = 0;  // 0 before the first request, then N or no_file_number
  std::string def_file_name = std::string(100, ' ');
  std::string bunch_word = std::string(10, ' ');
};
dialogue_state st;

// Character i (1-based) to j of `s`, blanks where `s` is shorter.
std::string chars(const std::string& s, std::size_t i, std::size_t j) {
  std::string out;
  for (std::size_t c = i; c <= j; ++c) out += c <= s.size() ? s[c - 1] : ' ';
  return out;
}

std::string first_word(const std::string& s) {
  std::string t(s.size(), ' ');
  int ix = 0;
  support::string_trim(s, t, ix);
  return t.substr(0, static_cast<std::size_t>(ix));
}

// A fixed archive directory, expanded, followed by `sub` and `name`.
std::string archive_path(const std::string& dir, const std::string& sub, const std::string& name) {
  std::string root;
  support::fullfilename(dir, root);
  root = std::string(support::trim_right(root));
  if (!root.empty() && root.back() != '/') root += '/';
  return root + std::string(support::trim_right(sub)) + "/" + name;
}

// An older RD- text file in the archive identifies itself as the current
// raw layout by a "File_Version" line holding 3 among its first ten lines.
// A missing archive copy means a raw data file; a short one is read as far
// as it goes.
int probe_file_type(const std::string& path) {
  const int lun = support::lunget();
  if (!support::unit_open(lun, path, support::unit_mode::read)) return type_raw;
  int type = type_rd_text;
  std::string line;
  for (int i = 0; i < 10 && support::unit_read_line(lun, line); ++i) {
    line = line.substr(0, 100);
    if (line.find("File_Version") != std::string::npos && line.find('3') != std::string::npos) type = type_raw;
  }
  support::unit_close(lun);
  return type;
}

std::string read_console_line() {
  std::cout.flush();
  std::string line;
  if (!support::read_answer_line(std::cin, line)) support::fatal_input_error("End of file", "");
  return line;
}

// Formatted integer input of a whole line: blanks count as nothing, so an
// empty line reads 0.
int read_formatted_integer() {
  const std::string line = read_console_line();
  std::string digits;
  for (char c : line)
    if (c != ' ' && c != '\t' && c != '\r') digits += c;
  if (digits.empty()) return 0;
  std::size_t i = (digits[0] == '+' || digits[0] == '-') ? 1 : 0;
  bool ok = i < digits.size() && digits.size() - i <= 9;
  for (std::size_t c = i; ok && c < digits.size(); ++c) ok = digits[c] >= '0' && digits[c] <= '9';
  if (!ok) support::fatal_input_error("Bad value during integer read: \"" + line + "\"", "");
  return std::stoi(digits);
}

// One free-format word into bunch_word; when it is not blank it replaces
// `value` as an integer.
void read_bunch_answer(int& value) {
  std::cout.flush();
  const support::list_status s = support::list_read(std::cin, st.bunch_word);
  if (s == support::list_status::end_of_file) support::fatal_input_error("End of file", "");
  if (s == support::list_status::bad_value) support::fatal_input_error("Bad value in list input", "");
  if (chars(st.bunch_word, 1, 3) == "   ") return;
  if (support::list_read_line(st.bunch_word, value) != support::list_status::ok) {
    support::fatal_input_error("Bad integer for item 1 in list input: \"" +
                                   std::string(support::trim_right(st.bunch_word)) + "\"",
                               "");
  }
}

// Ends the run after a raw data file could not be read.
[[noreturn]] void stop_on_read_error(int n) {
  std::cout << " error reading file " << support::fmt_i(n, 7) << '\n';
  std::cout.flush();
  std::exit(1);
}

// Correction mode, both files, bunch choice and the copy into the store.
void read_raw_pair(int n, const std::string& directory, int max_nonlin_positions) {
  gain_fit::gain_correct = 3;
  std::cout << " Correct tbt data for gain and pedestal ? \n";
  std::cout << " (1=no_correct, 2=pedestal correct, 3=gain and pedestal correct ) ";
  const int answer = read_formatted_integer();
  if (answer >= 1 && answer <= 3) gain_fit::gain_correct = answer;
  support::write_list(std::cout, "gain correct = ", answer);

  tbt::tbt_all_data_struct tbt;
  bool err = true;
  tbt::tbt_read_data_file(n, gain_fit::gain_correct, true, tbt, err, true, max_nonlin_positions);
  if (err) stop_on_read_error(n);
  std::cout << " Success reading file " << support::fmt_i(n, 7) << " total_current= "
            << support::fmt_es(tbt.total_current, 12, 3) << '\n';
  // File n - 1 rewrites every BPM it holds; file n's turns stay only for
  // BPMs that file n - 1 lacks.
  tbt::tbt_read_data_file(n - 1, gain_fit::gain_correct, false, tbt, err, true, max_nonlin_positions);
  if (err) stop_on_read_error(n - 1);
  std::cout << " Success reading file " << support::fmt_i(n - 1, 7) << " total_current= "
            << support::fmt_es(tbt.total_current, 12, 4) << '\n';

  int bunch = 1;
  int ped = 0;
  int bunch_ix = 0;
  int ped_bunch_ix = 0;
  for (;;) {
    std::cout << " Bunch number? ";
    read_bunch_answer(bunch);
    std::cout << " bunch = " << support::fmt_i(bunch, 10) << '\n';
    std::cout << "Pedestal bunch number ? (0 if none)";
    read_bunch_answer(ped);
    std::cout << " pedestal bunch = " << support::fmt_i(ped, 10) << '\n';
    // Two consecutive pattern numbers share one bunch number; the last
    // bunch of the record with the number wins. A pedestal bunch 0 is none,
    // also when a bunch the pattern does not enable has the number 0.
    bunch_ix = 0;
    ped_bunch_ix = 0;
    for (int i = 1; i <= tbt.bunch.size(); ++i) {
      const int num = (tbt.bunch(i).ix_bunch + 1) / 2;
      if (num == bunch) bunch_ix = i;
      if (ped != 0 && num == ped) ped_bunch_ix = i;
    }
    if (bunch_ix != 0) break;
    std::string list = " there is data for bunches ";
    for (int i = 1; i <= tbt.bunch.size(); ++i)
      list += support::fmt_i((tbt.bunch(i).ix_bunch + 1) / 2, i == 1 ? 10 : 5);
    std::cout << list << '\n';
    std::cout << " try again\n";
  }
  if (ped_bunch_ix == 0) support::write_list(std::cout, " There is no pedestal bunch");

  read_turn_by_turn_3(tbt, bunch_ix, ped_bunch_ix);
  write_rdfile_list(n, directory);
  write_rdfile_list(n - 1, directory);
}

// Expert only: multipliers per BPM and button from a file, applied to the
// request's orbits.
void apply_manual_multipliers() {
  std::cout << " Read file of arbitrary multipliers ? ";
  std::cout.flush();
  std::string yes(10, ' ');
  if (support::list_read(std::cin, yes) == support::list_status::end_of_file)
    support::fatal_input_error("End of file", "");
  if (yes[0] != 'y' && yes[0] != 'Y') return;

  const std::string def = "manual_gain_set.dat";
  support::write_list(std::cout, "file_name = ", def);
  std::string name(100, ' ');
  support::read_string(" Manual gain set file ? (def = " + def + ") ", def, name);
  const std::string path(support::trim_right(name));
  const int lun = support::lunget();
  if (!support::unit_open(lun, path, support::unit_mode::read)) support::fatal_input_error("cannot open file", path);

  for (int b = 0; b <= gain_fit::max_bpm; ++b)
    for (int k = 1; k <= 4; ++k) gain_fit::set_arb_gain(k, b, 1.0);
  std::string line;
  while (support::unit_read_line(lun, line)) {
    support::write_list(std::cout, line);
    if (line.substr(0, 5).find('!') != std::string::npos) continue;
    int b = 0;
    double m[4] = {};
    const auto status = support::list_read_line(line, b, m[0], m[1], m[2], m[3]);
    if (status == support::list_status::end_of_file) break;  // a short line ends the file
    if (status == support::list_status::bad_value) support::fatal_input_error("Bad value in list input", path);
    if (b < 0 || b > gain_fit::max_bpm) {
      std::cout << " BPM number " << b << " outside 0 to " << gain_fit::max_bpm << ": line ignored\n";
      continue;
    }
    std::string echo = support::fmt_i(b, 12);
    for (int k = 1; k <= 4; ++k) {
      gain_fit::set_arb_gain(k, b, m[k - 1]);
      echo += support::fmt_f(m[k - 1], 12, 4);
    }
    std::cout << echo << '\n';
  }
  support::unit_close(lun);

  for (gain_fit::bpm = 0; gain_fit::bpm <= 120; ++gain_fit::bpm) {
    const int b = gain_fit::bpm;
    for (int i = 1; i <= gain_fit::norbits; ++i)
      for (int k = 1; k <= 4; ++k) gain_fit::orbit_data(i).detector(b).button(k) *= gain_fit::arb_gain(k, b);
  }
  support::write_list(std::cout, " arbitrary multipliers applied");
}

}  // namespace

void reset_turn_by_turn_state() {
  st = dialogue_state{};
  reset_tbt_to_orbits_state();
}

void get_turn_by_turn(const std::string& directory, int max_nonlin_positions) {
  // The default offered: before the first request the latest written file,
  // then the previous request's number; after a request by name, that name.
  st.number = tbt_default_number(st.number);
  if (st.number != no_file_number) support::fassign(st.def_file_name, tbt_default_text(st.number));
  const std::string def(support::trim_right(st.def_file_name));
  // The echoes of the name are one line each, however long the name.
  std::cout << " file_name = " << def << '\n';

  std::string answer(100, ' ');
  support::read_string(" Turn by turn data file ? (def = " + def + ") ", st.def_file_name, answer);
  std::cout << " file_name = " << support::trim_right(answer) << '\n';

  const tbt_answer a = resolve_tbt_answer(answer);
  {
    std::string trimmed(answer.size(), ' ');
    int ix = 0;
    support::string_trim(answer, trimmed, ix);
    support::fassign(st.def_file_name, trimmed);
  }
  support::fassign(gain_fit::in_file_0, a.in_file_0);
  std::cout << " number = " << support::fmt_i(a.typed, 12) << '\n';
  st.number = a.number;
  const int n = a.number;

  std::string in_file = a.in_file_0;
  std::cout << " in_file = " << in_file << " true number = " << support::fmt_i(n, 12) << '\n';
  const std::string word = first_word(in_file);
  int type = 0;  // a name of no known kind
  if (n != no_file_number) {
    // Subdirectory of the archive: the thousands of the file number.
    const std::string sub = in_file.size() >= 4 && in_file[3] == '0' ? chars(in_file, 5, 6) : chars(in_file, 4, 6);
    in_file = archive_path(settings::archive_rd_dir(), sub, word);
    type = probe_file_type(in_file);
  } else if (word.starts_with("RDe")) {
    type = type_rde;
    in_file = archive_path(settings::archive_rd_dir(), chars(word, 6, 7), word);
  } else if (word.starts_with("tbpm")) {
    type = type_tbpm1;
    in_file = archive_path(settings::archive_tbpm_dir(), chars(word, 6, 7), word);
  }
  // The readers of the older text files open the file named here; a name
  // longer than the field is kept whole rather than cut to another name.
  gain_fit::in_file = in_file.size() < 100 ? support::ftext(in_file, 100) : in_file;
  if (type != type_raw) std::cout << " in_file = " << gain_fit::in_file << '\n';

  for (int i = 1; i <= 100; ++i) gain_fit::dets(i) = 0;
  support::write_list(std::cout, " tbt_file_type = ", type);

  switch (type) {
    case type_tbpm1:
      read_turn_by_turn_tbpm1();
      break;
    case type_rd_text:
    case type_rde:  // same layout as the earlier RD- files, without turn numbers and phases
      read_turn_by_turn();
      break;
    case type_raw:
      read_raw_pair(n, directory, max_nonlin_positions);
      break;
    default:
      // Nothing of an earlier request may be taken for this one's orbits.
      gain_fit::norbits = 0;
      std::cout << " Unknown kind of turn-by-turn file: " << word
                << " (give a file number of 4 to 6 digits, 0 or -n for the latest files, or a name beginning with tbpm"
                   " or RDe); nothing read\n";
      break;
  }
  if (gain_fit::expert) apply_manual_multipliers();
}

}  // namespace acquisition
