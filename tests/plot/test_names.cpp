// Name tables of the plotting layer: names to codes, codes to names,
// continuous colours.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "plot/quick_plot.hpp"

using namespace plot;

namespace {

// Each row gives a name, the kind of table to look it up in, an optional default, the code
// expected back and whether the error flag must end up set. When a default is given and the lookup
// fails, the default comes back in place of the usual fallback: "Re" alone gives 1, but with
// default 7 it gives 7.
struct to_enum_case {
  std::string name;
  std::string kind;
  std::optional<int> dflt;
  int code;
  bool error;
};

// Matching ignores letter case and leading blanks, and only the first word counts. A name that is
// cut short fails. A capital "Z" followed by one number is a continuous colour, coded as in
// qp_continuous_color: 17 + f × (2147483647 − 17), rounded. For 0.25 that is 17 + 536870907.5 =
// 536870924.5, which becomes 536870925. Anything else after the "Z" fails with −2.
TEST(QpStringToEnum, NamesToCodes) {
  // A name made of fifteen hyphens is a valid symbol_type name and maps to 6.
  const std::string hyphens(15, '-');
  const to_enum_case cases[] = {
      {"Red", "color", {}, 2, false},
      {"RED", "color", {}, 2, false},
      {"red", "color", {}, 2, false},
      {"  \tred", "color", {}, 2, false},
      {"Red and more words", "color", {}, 2, false},
      {"Re", "color", {}, 1, true},  // no abbreviations
      {"Re", "color", 7, 7, true},
      {"not_set", "color", {}, -1, false},
      {"transparent", "color", {}, 16, false},
      {"light_grey", "color", {}, 15, false},
      {"Z0.5", "color", {}, 1073741832, false},
      {"Z 0.25 ", "color", {}, 536870925, false},  // the half rounds up
      {"Z1", "color", {}, 2147483647, false},
      {"Z0", "color", {}, 17, false},
      {"Z", "color", {}, -2, true},
      {"ZRed", "color", {}, -2, true},
      {"Z0.5 x", "color", {}, -2, true},
      {"Z0.5 x", "color", 4, 4, true},
      {"z0.5", "color", {}, 1, true},  // lower case z is a name
      {hyphens, "symbol_type", {}, 6, false},
      {"CiRcLe_DoT", "symbol_type", {}, 9, false},
      {"do_not_draw", "symbol_type", {}, -1, false},
      {"star5_filled", "symbol_type", {}, 18, false},
      {"hexagon", "symbol_type", {}, 9, true},
      {"dashed", "line_pattern", {}, 2, false},
      {"dash_dot3", "line_pattern", {}, 5, false},
      {"solid", "fill_pattern", {}, 1, true},  // not a fill-pattern name
      {"cross_hatched", "fill_pattern", {}, 4, false},
      {"outline", "arrow_head_type", {}, 2, false},
      {"filled_arrow_hea", "arrow_head_type", {}, 1, true},
      {"Red", "Color", {}, -1, true},
      {"Red", "colour", {}, -1, true},
      {"Red", "colour", 3, 3, true},
      {"Red", "color   ", {}, 2, false},  // trailing blanks of the kind do not count
  };
  for (const auto& c : cases) {
    // The flag starts as the opposite of the expected outcome, so the check below passes only if
    // the call writes the flag in that case.
    bool error = !c.error;
    EXPECT_EQ(qp_string_to_enum(c.name, c.kind, c.dflt, &error), c.code) << c.name << " / " << c.kind;
    EXPECT_EQ(error, c.error) << c.name << " / " << c.kind;
  }
  // Leaving out the error flag and the default must still give the same code as the full call.
  EXPECT_EQ(qp_string_to_enum("Blue", "color"), 4);  // no error flag asked for
}

TEST(QpStringToEnum, ContinuousColourOutside32Bits) {
  // A "Z" value far outside 0..1 does not fit a 32-bit code: it takes the
  // bounds of qp_continuous_color rather than wrapping around.
  EXPECT_EQ(qp_string_to_enum("Z2", "color"), 1);
  // Values beyond the ends clamp the same way qp_continuous_color does: "Z2" gives 1, as 1.5 does,
  // and "Z-2" gives 0, as −0.1 does. For −1e-9 the formula gives 17 − 2.147 ≈ 14.85, which rounds
  // to 15.
  EXPECT_EQ(qp_string_to_enum("Z-2", "color"), 0);
  // Slightly below 0 gives a code below 17, as the formula says.
  EXPECT_EQ(qp_string_to_enum("Z-1e-9", "color"), 15);
}

struct to_string_case {
  int code;
  std::string kind;
  std::string text;
  bool error;
};

// Unknown codes and unknown kinds set the error flag. The text given back for them is the expected
// text, padded or cut to 16 characters.
TEST(QpEnumToString, CodesToNames) {
  const to_string_case cases[] = {
      {16, "color", "transparent", false},
      {-1, "color", "not_set", false},
      {9, "color", "yellow_green", false},
      {-2, "color", "black", true},
      {18, "color", "Z0.0000000004657", false},
      {1073741832, "color", "Z0.5000000000000", false},
      {6, "symbol_type", std::string(15, '-'), false},
      {19, "symbol_type", "circle_dot", true},
      {3, "line_pattern", "dash_dot", false},
      {0, "line_pattern", "solid", true},
      {1, "fill_pattern", "solid_fill", false},
      {5, "fill_pattern", "solid", true},
      {1, "arrow_head_type", "filled", false},
      {2, "arrow_head_type", "outline", false},
      {1, "colour", "????", true},
  };
  for (const auto& c : cases) {
    // The flag is again seeded with the opposite of the expected value, so each call must write
    // it.
    bool error = !c.error;
    const std::string s = qp_enum_to_string(c.code, c.kind, std::nullopt, &error);
    // The result always has exactly 16 characters. The expectation pads the name with 16 blanks
    // and keeps the first 16, so short names end in blanks and long names are cut.
    EXPECT_EQ(s.size(), 16u);
    EXPECT_EQ(s, (c.text + std::string(16, ' ')).substr(0, 16)) << c.code << " / " << c.kind;
    EXPECT_EQ(error, c.error) << c.code << " / " << c.kind;
  }
  // When the code is unknown and a default is given, the default is returned, also fitted to 16
  // characters: "a_default_longer_than_16" is cut to "a_default_longer".
  EXPECT_EQ(qp_enum_to_string(99, "line_pattern", "a_default_longer_than_16"), "a_default_longer");
  EXPECT_EQ(qp_enum_to_string(99, "line_pattern", "x"), "x" + std::string(15, ' '));
}

// 0 maps to 17 and 1 maps to 2147483647. Values above 1 give 1, and values below 0 give 0. The
// inverse maps both 16 and 17 to 0, and a round trip through 0.3 comes back within 1e-9.
TEST(QpContinuousColor, ForwardAndInverse) {
  EXPECT_EQ(qp_continuous_color(0), 17);
  EXPECT_EQ(qp_continuous_color(0.25), 536870925);
  EXPECT_EQ(qp_continuous_color(0.5), 1073741832);
  EXPECT_EQ(qp_continuous_color(1), 2147483647);
  EXPECT_EQ(qp_continuous_color(1.5), 1);
  EXPECT_EQ(qp_continuous_color(-0.1), 0);
  EXPECT_DOUBLE_EQ(qp_continuous_color_inverse(16), 0.0);
  EXPECT_DOUBLE_EQ(qp_continuous_color_inverse(17), 0.0);
  EXPECT_DOUBLE_EQ(qp_continuous_color_inverse(2147483647), 1.0);
  EXPECT_NEAR(qp_continuous_color_inverse(qp_continuous_color(0.3)), 0.3, 1e-9);
}

}  // namespace
