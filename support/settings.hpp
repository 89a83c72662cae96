// Fixed data locations, chosen when the program is built (see README).
// A program links either `settings` (the configured locations) or
// `settings_fixture` (the test trees in the build directory).
#pragma once
#include <string>

namespace settings {

// Each returns the configured text as it stands; a leading "$NAME" or "~"
// is expanded by the caller through fullfilename, as for any file name.
const std::string& raw_online_dir();
const std::string& raw_offline_dir();
const std::string& archive_tbpm_dir();
const std::string& archive_rd_dir();
const std::string& sim_dir();
const std::string& orbit_dir();

}  // namespace settings
