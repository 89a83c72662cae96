/*
 * Checks the date stamp written into a caller's string. The stamp fills exactly that string's
 * length, in month-name or numeric form, with a zone offset only when the length leaves room. One
 * test fixes the clock through date_and_time_stamp_at; the other reads the local clock and checks
 * only the shape.
 */
#include <gtest/gtest.h>

#include <regex>

#include "support/date_stamp.hpp"

using namespace support;

namespace {
// Takes a calendar year and month and shifts them to std::tm's offsets.
std::tm clock_at(int y, int mon, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mon - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return t;
}
}  // namespace

TEST(DateStamp, FormsLengthsAndZone) {
  const std::tm t = clock_at(2024, 4, 2, 3, 5, 7);
  struct stamp_case {
    std::size_t len;
    bool numeric, zone;
    long offset_s;
    const char* want;
  };
  // Each result keeps the length of the string passed in. A short string cuts the stamp, as 11
  // does to the date alone. A long one is padded with blanks, and 0 stays empty.
  const stamp_case cases[] = {
      {20, false, false, 0, "2024-APR-02 03:05:07"},
      {19, true, false, 0, "2024-04-02 03:05:07"},
      {20, true, false, 0, "2024-04-02 03:05:07 "},
      {20, false, true, 3600, "2024-APR-02 03:05:07"},  // no room left for the zone
      {26, false, true, 3600, "2024-APR-02 03:05:07 +0100"},
      {25, true, true, -(5 * 3600 + 30 * 60), "2024-04-02 03:05:07 -0530"},
      {11, false, false, 0, "2024-APR-02"},
      {30, false, false, 0, "2024-APR-02 03:05:07          "},
      {0, false, true, 0, ""},
  };
  for (const auto& c : cases) {
    std::string s(c.len, 'x');
    date_and_time_stamp_at(s, t, c.offset_s, c.numeric, c.zone);
    EXPECT_EQ(s, c.want) << c.len << " " << c.numeric << " " << c.zone;
  }
  std::string s(20, ' ');
  // Day 31 is set even for months with fewer days. Only the three letters at columns 5 to 7 are
  // compared.
  for (int m = 1; m <= 12; ++m) {
    date_and_time_stamp_at(s, clock_at(1999, m, 31, 23, 59, 59), 0, false, false);
    EXPECT_EQ(s.substr(5, 3), std::string("JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC").substr(3 * (m - 1), 3));
  }
}

TEST(DateStamp, ReadsTheLocalClock) {
  std::string s(26, ' ');
  date_and_time_stamp(s, std::nullopt, true);
  // The real clock and zone vary, so only the pattern is matched.
  EXPECT_TRUE(std::regex_match(s, std::regex(R"(20\d\d-[A-Z]{3}-[0-3]\d [0-2]\d:[0-5]\d:[0-6]\d [+-]\d{4})"))) << s;
  std::string n(19, ' ');
  date_and_time_stamp(n, true);
  EXPECT_TRUE(std::regex_match(n, std::regex(R"(20\d\d-[01]\d-[0-3]\d [0-2]\d:[0-5]\d:[0-6]\d)"))) << n;
}
