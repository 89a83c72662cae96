// A file's last line without line end: whole when its last value is as wide
// as in the data lines before it, or when blanks or text follow its values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/whole_last_line.hpp"

namespace {

TEST(LastValueWidth, WholeOrCut) {
  const struct {
    const char* what;
    int values;
    std::vector<std::string> before;  // data lines read with their line ends
    std::string last;
    bool whole;
  } cases[] = {
      {"as wide", 3, {"  1.25  2.50  3.75"}, "  1.25  2.50  3.75", true},
      {"cut", 3, {"  1.25  2.50  3.75"}, "  1.25  2.50  3.7", false},
      {"wider", 3, {"  1.25  2.50  3.75"}, "  1.25  2.50  13.75", true},
      {"the narrowest before counts", 2, {"1 10.5", "1  2.5", "1  -0.5"}, "1  1.5", true},
      {"commas", 3, {"1.5,2.5,3.25"}, "1.5,2.5,3.2", false},
      {"commas, as wide", 3, {"1.5,2.5,3.25"}, "1.5,2.5,3.75", true},
      {"tabs", 2, {"1\t200"}, "1\t20", false},
      {"a blank behind the values", 3, {"  1.25  2.50  3.75"}, "  1.25  2.50  3 ", true},
      {"text behind the values", 3, {"  1.25  2.50  3.75"}, "  1.25  2.50  3 x", true},
      {"fewer values", 3, {"  1.25  2.50  3.75"}, "  1.25  2.50 ", false},
      {"no line before it", 3, {}, "  1.25  2.50  3.75", false},
      {"no line before it, a blank behind", 3, {}, "  1.25  2.50  3.75 ", true},
      {"a line of fewer values shows no width", 3, {"1 2"}, "  1.25  2.50  3.75", false},
  };
  for (const auto& c : cases) {
    support::last_value_width w(c.values);
    for (const auto& l : c.before) w.note(l);
    EXPECT_EQ(w.whole(c.last), c.whole) << c.what;
  }
}

}  // namespace
