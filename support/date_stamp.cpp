/*
 * Builds the message-header date stamp. date_and_time_stamp reads the clock and the local zone,
 * resolves both optional flags to false by default, and passes everything to
 * date_and_time_stamp_at. That function formats the stamp and writes it into the caller's string
 * with fassign.
 */
#include "support/date_stamp.hpp"

#include <cstdio>
#include <cstdlib>

#include "support/fixed_text.hpp"
#include "support/options.hpp"

namespace support {

namespace {
// Month m's abbreviation is the three characters starting at 3*(m-1).
constexpr char month_names[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
}

void date_and_time_stamp_at(std::string& string, const std::tm& local, long utc_offset_s, bool numeric_month,
                            bool include_zone) {
  const int month = local.tm_mon + 1;
  std::string mon;
  if (numeric_month) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", month % 100);
    mon = b;
  } else if (month >= 1 && month <= 12) {
    mon.assign(month_names + 3 * (month - 1), 3);
  } else {
    mon = "???";
  }
  char b[64];
  std::snprintf(b, sizeof b, "%04d-%s-%02d %02d:%02d:%02d", local.tm_year + 1900, mon.c_str(), local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  fassign(string, b);
  if (include_zone) {
    // For an offset of -12600 s, a = 210 minutes, giving "-0330"; 3600 s gives "+0100".
    const long a = std::labs(utc_offset_s) / 60;
    char z[32];
    std::snprintf(z, sizeof z, "%c%02ld%02ld", utc_offset_s < 0 ? '-' : '+', (a / 60) % 100, a % 60);
    fassign(string, std::string(trim_right(string)) + " " + z);
  }
}

void date_and_time_stamp(std::string& string, std::optional<bool> numeric_month, std::optional<bool> include_zone) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // tm_gmtoff holds the zone's offset in seconds east of UTC.
  localtime_r(&now, &local);
  date_and_time_stamp_at(string, local, local.tm_gmtoff, logic_option(false, numeric_month),
                         logic_option(false, include_zone));
}

}  // namespace support
