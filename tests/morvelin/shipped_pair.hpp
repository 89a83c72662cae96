// Whole turn-by-turn runs on copies of the shipped raw pair RD-003175.dat
// and RD-003174.dat, each copy changed as a test needs.
#pragma once
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "e2e_util.hpp"

namespace e2e {

inline const std::string shipped_raw_dir =
    std::string(MORVELIN_SOURCE_DIR) + "/sample-data/online/instr/data/tbpmII/raw/03";
inline const std::string raw_sub = "/instr/data/tbpmII/raw/03";

// Every table of the run's output directory, by name.
inline std::map<std::string, std::string> output_tables(const std::string& workdir) {
  std::map<std::string, std::string> t;
  for (const auto& e : fs::directory_iterator(output_dir(workdir))) t[e.path().filename().string()] = slurp(e.path());
  return t;
}

struct pair_run {
  result r;
  std::string online;                         // the run's TROV_ONLINE
  std::map<std::string, std::string> tables;  // when the run ended 0
};

// A run in dir/name on a raw tree holding the shipped files, each changed by
// `make` (given the file's name, e.g. "RD-003174.dat", and its text).
inline pair_run run_on_shipped_pair(const std::string& dir, const std::string& name,
                                    const std::function<std::string(const std::string&, const std::string&)>& make,
                                    const std::string& input) {
  pair_run res;
  res.online = dir + "/" + name + "/online";
  fs::create_directories(res.online + raw_sub);
  for (const std::string f : {"RD-003175.dat", "RD-003174.dat"})
    std::ofstream(res.online + raw_sub + "/" + f, std::ios::binary) << make(f, slurp(shipped_raw_dir + "/" + f));
  fs::copy_file(shipped_raw_dir + "/../file.idx", res.online + raw_sub + "/../file.idx");
  const std::string wd = dir + "/" + name + "/run";
  fs::create_directories(wd);
  res.r = run(program(), {}, wd, input, res.online);
  if (res.r.status == 0) res.tables = output_tables(wd);
  return res;
}

}  // namespace e2e
