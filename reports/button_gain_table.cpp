/*
 * Reads a button gain file into two tables indexed by BPM number. Lines holding '#' are kept as
 * comments. A line holding "[BPM_" starts a section whose number comes from the header: digits
 * plus a side letter, or a 4-character special name looked up in special_names. Up to two label
 * lines follow, one for table 0 and one for table 1, and each matching label is followed by three
 * more gain lines. A section whose number lies outside 0..120 is still read into a scratch record,
 * so the stream moves past its lines.
 */
#include "reports/button_gain_table.hpp"

#include <array>
#include <iostream>

#include "support/filename.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/input_file.hpp"
#include "support/prompts.hpp"

namespace reports {

// Passed through support::fullfilename on each read, and the trimmed file name is appended
// straight after it, so the text must end in a separator.
std::string button_gain_dir = "$TROV_ONLINE/tbpmii/";

namespace {

constexpr int max_table_bpm = 120;
constexpr int max_comments = 100;

// Names of the BPM numbers 101..120; an empty entry has no name and matches
// nothing.
const std::array<const char*, 20>& special_names() {
  static const std::array<const char*, 20> names = {"8AW",  "12W2", "12W3", "",     "23W1", "36W2", "43AW",
                                                    "47AW", "????", "",     "????", "47AE", "43E2", "",
                                                    "",     "",     "",     "",     "",     ""};
  return names;
}

// Integer of a fixed field of the header; blanks count as nothing.
int field_integer(std::string_view field, const std::string& file) {
  std::string digits;
  for (char c : field)
    if (c != ' ') digits += c;
  // An all-blank field gives 0 rather than an error; " 7" gives 7, and a lone sign or any
  // non-digit ends the run.
  if (digits.empty()) return 0;
  std::size_t i = (digits[0] == '+' || digits[0] == '-') ? 1 : 0;
  if (i == digits.size()) support::fatal_input_error("Bad BPM number \"" + std::string(field) + "\" in a header", file);
  for (std::size_t k = i; k < digits.size(); ++k)
    if (digits[k] < '0' || digits[k] > '9')
      support::fatal_input_error("Bad BPM number \"" + std::string(field) + "\" in a header", file);
  return std::stoi(digits);
}

// A label word and 11 gains, in free format; false when the file ends or the
// values cannot be read.
bool read_label_line(std::istream& is, std::string& label, support::farray<double, 0, 10>& gains) {
  // The label is pre-sized to 13 blanks before the list read fills it along with the 11 gains.
  label.assign(13, ' ');
  std::vector<support::list_target> t;
  t.emplace_back(&label);
  for (double& g : gains) t.emplace_back(&g);
  return support::list_read_v(is, t) == support::list_status::ok;
}

void read_gain_line(std::istream& is, support::farray<double, 0, 10>& gains, const std::string& file) {
  std::vector<support::list_target> t;
  for (double& g : gains) t.emplace_back(&g);
  if (support::list_read_v(is, t) != support::list_status::ok)
    support::fatal_input_error("A gain line does not hold 11 numbers", file);
}

}  // namespace

void bpm_name_to_number(int& bpm, std::string_view bpm_name, bool& ok) {
  ok = false;
  const std::string_view want = support::trim_right(bpm_name);
  if (want.empty()) return;
  for (int i = 101; i <= 120; ++i) {
    const std::string_view have = special_names()[static_cast<std::size_t>(i - 101)];
    if (!have.empty() && have == want) {
      bpm = i;
      ok = true;
    }
  }
}

void bpm_number_to_name(int bpm, std::string& bpm_name) {
  bpm_name.assign(4, ' ');
  // Numbers outside 101..120 keep the 4 blanks set just above.
  if (bpm >= 101 && bpm <= 120) bpm_name = support::ftext(special_names()[static_cast<std::size_t>(bpm - 101)], 4);
}

void read_tbpmii_button_gain(std::string& file, std::vector<std::string>& comments_list,
                             std::vector<button_gain_struct>& table0_bpm_data,
                             std::vector<button_gain_struct>& table1_bpm_data) {
  const std::string def = "tbpmii_gain_template.dat";
  // Filled with 100 blanks before the prompt, which offers def as its default.
  file.assign(100, ' ');
  support::read_string(" button gain file ? (DEF= tbpmii_gain_template.dat) ", def, file);

  std::string dir;
  support::fullfilename(button_gain_dir, dir);
  const std::string full = std::string(support::trim_right(dir)) + std::string(support::trim_right(file));
  std::cout << support::fmt_a(full, 130) << '\n';

  support::input_file_stream in(full);
  if (!in) support::fatal_input_error("Cannot open the button gain file", full);
  // The lists are only ever grown, never shrunk: 101 comment slots (slot 0 is unused) and 121
  // table slots for BPM numbers 0..120.
  if (comments_list.size() < max_comments + 1) comments_list.resize(max_comments + 1, std::string(120, ' '));
  if (table0_bpm_data.size() < max_table_bpm + 1) table0_bpm_data.resize(max_table_bpm + 1);
  if (table1_bpm_data.size() < max_table_bpm + 1) table1_bpm_data.resize(max_table_bpm + 1);

  int n_comments = 0;
  int bpm = -1;  // no section with a BPM number yet
  std::string raw;
  std::string label;
  support::farray<double, 0, 10> temp;
  while (support::read_text_line(in, raw, full)) {
    // Drops a trailing carriage return so files with CRLF line endings parse the same as LF files.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::string string = support::ftext(raw, 130);
    if (string.find('#') != std::string::npos) {
      // Every '#' line is counted, but only the first 100 are stored, in slots 1..100.
      ++n_comments;
      if (n_comments <= max_comments) comments_list[static_cast<std::size_t>(n_comments)] = support::ftext(string, 120);
      continue;
    }
    const auto p = string.find("[BPM_");
    if (p == std::string::npos) continue;

    const auto q = string.find(']');
    // len is the number of characters between "[BPM_" and ']'. For "[BPM_12W]" it is 3, so n = 12
    // and side 'W' give BPM 12; "[BPM_12E]" gives 99 - 12 = 87.
    const long len = q == std::string::npos ? -1 : static_cast<long>(q) - static_cast<long>(p) - 5;
    if (len == 2 || len == 3) {
      const int n = field_integer(std::string_view(string).substr(p + 5, static_cast<std::size_t>(len - 1)), full);
      const char side = string[p + 5 + static_cast<std::size_t>(len - 1)];
      bpm = side == 'E' ? 99 - n : n;
    } else {
      // A special name of up to 4 characters; a longer one has no number.
      const std::string name = len > 0 ? string.substr(p + 5, static_cast<std::size_t>(len)) : std::string();
      // Only a 4-character name is echoed and looked up; if the lookup fails, bpm keeps whatever
      // value it had before.
      if (len == 4) support::write_list(std::cout, name);
      bool ok = false;
      if (len == 4) bpm_name_to_number(bpm, name, ok);
      if (!ok) support::write_list(std::cout, " No template data for ", name);
    }
    // The reader's tables hold BPM numbers 0..120; any other section is
    // read and passed over.
    const bool usable = bpm >= 0 && bpm <= max_table_bpm;
    if (usable)
      std::cout << support::ftext(string, 20) << support::fmt_i(bpm, 12) << '\n';
    else
      std::cout << support::ftext(string, 20) << " no BPM number: section skipped" << '\n';

    button_gain_struct dummy;
    // Sections with no usable number are read into dummy so their label and gain lines are still
    // consumed.
    button_gain_struct& t0 = usable ? table0_bpm_data[static_cast<std::size_t>(bpm)] : dummy;
    button_gain_struct& t1 = usable ? table1_bpm_data[static_cast<std::size_t>(bpm)] : dummy;

    // When the label is not ".GAIN_TABLE_0", no gain lines are read for table 0, and the next read
    // takes the following line as table 1's label. A failed read ends the whole file.
    if (!read_label_line(in, label, temp)) break;
    if (label.find(".GAIN_TABLE_0") != std::string::npos) {
      t0.label = support::ftext(string, 10);
      t0.button(0).range = temp;
      for (int b = 1; b <= 3; ++b) read_gain_line(in, t0.button(b).range, full);
    }
    if (!read_label_line(in, label, temp)) break;
    if (label.find(".GAIN_TABLE_1") != std::string::npos) {
      t1.label.assign(10, ' ');
      t1.button(0).range = temp;
      for (int b = 1; b <= 3; ++b) read_gain_line(in, t1.button(b).range, full);
    }
  }
}

}  // namespace reports
