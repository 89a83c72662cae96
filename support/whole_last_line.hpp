// Whether a file's last line, read without a line end, holds its values
// whole. The writers of the data files end every line with a line end, so
// a last line without one may have been cut by the file's end inside its
// last value ("2.0960" read as "2"), which would then be read as another
// number. Such a line shows its values whole when blanks or text follow the
// values (the cut lies behind them), or when its last value is as wide as
// the data lines before it write that value: the value's field, from the end
// of the value before it to its own end, is at least as wide as the
// narrowest of theirs. A line with no data line before it shows no width:
// it is whole only when blanks or text follow its values.
//
// Values are separated by blanks, tabs or commas, as in free-format reads.
#pragma once
#include <cstddef>
#include <string_view>

namespace support {

class last_value_width {
 public:
  // `values`: the number of values a data line holds; the last of them is
  // the one watched.
  explicit last_value_width(int values) : values_(values) {}

  // A data line read with its line end: its last value's field is noted.
  void note(std::string_view line);

  // Whether `line`, the file's last line and without a line end, shows its
  // values whole (a line of fewer values does not).
  bool whole(std::string_view line) const;

 private:
  int values_;
  std::size_t narrowest_ = 0;  // 0: no data line noted yet
};

}  // namespace support
