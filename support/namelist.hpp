// Reader of parameter-group blocks:
//
//     &group_name  name = value, name2 = v1 v2 3*v3,   ! comment
//        array(17) = 2,  flag = .true.,  text = 'abc'
//     /
//
// Members are registered by name with typed pointers (scalars, or arrays with
// their own lower index). Names are not case sensitive. Items are separated by
// blanks, commas or line ends; "!" starts a comment; "r*v" repeats v r times,
// "r*" and an empty value between two commas leave their places unchanged; a
// value list fills an array from its lower index (or from the index given as
// "name(i)") onward; "/" (or "&end") ends the block. Names the block does not
// give keep their values; a name the group does not hold is an error.
//
// Lines before the one holding "&" and the group name are passed over.
// Integers take whole numbers only; reals accept a "d" exponent; logicals
// accept T, F, .true., .false. (anything whose first letter after an optional
// "." is T or F); texts are quoted with ' or " (an unquoted word is taken as
// it is) and keep the length of their target when it has one.
#pragma once
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/farray.hpp"

namespace support {

class namelist_group {
 public:
  explicit namelist_group(std::string group_name) : name_(std::move(group_name)) {}
  const std::string& name() const { return name_; }

  // Scalars.
  namelist_group& add(std::string_view member, int& v) { return add_ptr(member, &v, 1, 1); }
  namelist_group& add(std::string_view member, double& v) { return add_ptr(member, &v, 1, 1); }
  namelist_group& add(std::string_view member, bool& v) { return add_ptr(member, &v, 1, 1); }
  namelist_group& add(std::string_view member, std::string& v) { return add_ptr(member, &v, 1, 1); }
  // Arrays: `count` elements from `first`, numbered from `lbound`.
  namelist_group& add_array(std::string_view member, int* first, int lbound, int count) {
    return add_ptr(member, first, lbound, count);
  }
  namelist_group& add_array(std::string_view member, double* first, int lbound, int count) {
    return add_ptr(member, first, lbound, count);
  }
  namelist_group& add_array(std::string_view member, bool* first, int lbound, int count) {
    return add_ptr(member, first, lbound, count);
  }
  namelist_group& add_array(std::string_view member, std::string* first, int lbound, int count) {
    return add_ptr(member, first, lbound, count);
  }
  template <class T, int Lo, int Hi>
  namelist_group& add(std::string_view member, farray<T, Lo, Hi>& a) {
    return add_array(member, a.data(), Lo, static_cast<int>(a.extent));
  }

  using target = std::variant<int*, double*, bool*, std::string*>;
  struct member_t {
    std::string name;  // lower case
    target first;
    int lbound;
    int count;
  };
  const std::vector<member_t>& members() const { return members_; }

 private:
  template <class T>
  namelist_group& add_ptr(std::string_view member, T* p, int lbound, int count);
  std::string name_;
  std::vector<member_t> members_;
};

// Source of lines: returns false at end of file.
using line_source = std::function<bool(std::string& line)>;

// Reads the block of `group` from `next_line`. `file` names the input in
// messages (empty: standard input). On failure: when `ok` is given it is set
// false and the reason (with the line number) goes to *err_msg when given;
// without `ok` the program ends with a fatal input error. Members assigned
// before the failure keep their new values.
void namelist_read(const line_source& next_line, namelist_group& group, std::string_view file,
                   bool* ok = nullptr, std::string* err_msg = nullptr);
void namelist_read(std::istream& is, namelist_group& group, std::string_view file, bool* ok = nullptr,
                   std::string* err_msg = nullptr);
// From a file slot opened for reading (support/file_slots.hpp).
void namelist_read_unit(int unit, namelist_group& group, std::string_view file, bool* ok = nullptr,
                        std::string* err_msg = nullptr);

}  // namespace support
