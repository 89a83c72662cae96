/*
 * Each accessor builds its string once, on its first call, from a text macro supplied when the
 * program is built, and returns a reference that stays valid until the program ends.
 */
#include "support/settings.hpp"

namespace settings {

const std::string& raw_online_dir() { static const std::string s = MORVELIN_RAW_ONLINE_DIR; return s; }
const std::string& raw_offline_dir() { static const std::string s = MORVELIN_RAW_OFFLINE_DIR; return s; }
const std::string& archive_tbpm_dir() { static const std::string s = MORVELIN_ARCHIVE_TBPM_DIR; return s; }
const std::string& archive_rd_dir() { static const std::string s = MORVELIN_ARCHIVE_RD_DIR; return s; }
const std::string& sim_dir() { static const std::string s = MORVELIN_SIM_DIR; return s; }
const std::string& orbit_dir() { static const std::string s = MORVELIN_ORBIT_DIR; return s; }

}  // namespace settings
