// Date and time stamp of the message headers: "2024-APR-02 13:45:07"
// (default), "2024-04-02 13:45:07" (numeric month), optionally followed by a
// blank and the zone's offset from UTC ("+0100").
#pragma once
#include <ctime>
#include <optional>
#include <string>

namespace support {

// Writes the current local date and time into `string`, which keeps its
// length (cut or filled with blanks).
void date_and_time_stamp(std::string& string, std::optional<bool> numeric_month = std::nullopt,
                         std::optional<bool> include_zone = std::nullopt);

// The same for a given clock reading: `local` is the local time, `utc_offset_s`
// the zone's offset from UTC in seconds.
void date_and_time_stamp_at(std::string& string, const std::tm& local, long utc_offset_s, bool numeric_month,
                            bool include_zone);

}  // namespace support
