// Button gain table files (expert mode): per BPM section two tables of gains
// of the four buttons, read into arrays indexed by BPM number, and the names
// of the special BPMs 101..113 that a section header may use.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "support/farray.hpp"

namespace reports {

struct range_struct {
  support::farray<double, 0, 10> range;
};

struct button_gain_struct {
  std::string label = std::string(10, ' ');  // table 0: first 10 characters of the section header
  support::farray<range_struct, 0, 3> button;  // card order: buttons 3, 1, 2, 4
};

// Directory the gain file is always looked for in (ends in "/"; may begin
// with "$VAR" or "~").
extern std::string button_gain_dir;

// Asks " button gain file ? (DEF= tbpmii_gain_template.dat) ", reads the file
// from button_gain_dir and fills entries 0..120 of the two tables for the
// BPMs it has sections for; collects the comment lines (those holding "#",
// the first 100 of them) from entry 1 of comments_list on. Entries the file
// does not mention keep their values. The tables must have at least 121
// entries (index = BPM number). A file that cannot be opened or a gain line
// that is not 11 numbers ends the run with an input error.
void read_tbpmii_button_gain(std::string& file, std::vector<std::string>& comments_list,
                             std::vector<button_gain_struct>& table0_bpm_data,
                             std::vector<button_gain_struct>& table1_bpm_data);

// Special BPM names ("8AW", "12W2", "43AW", ...) to numbers 101..113; the
// last matching number wins ("????" gives 111). No match: ok false and bpm
// unchanged.
void bpm_name_to_number(int& bpm, std::string_view bpm_name, bool& ok);

// The reverse lookup: the 4-character name of BPM 0..150 from the same
// table, 4 blanks for a number without a special name.
void bpm_number_to_name(int bpm, std::string& bpm_name);

}  // namespace reports
