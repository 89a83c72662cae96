// Running the built program as a user would: in a private working
// directory, with its answers on standard input and TROV_ONLINE set.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

inline std::string fresh_dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path p = fs::path(MORVELIN_BINARY_DIR) / "tmp" / (std::string(info->test_suite_name()) + "." + info->name());
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream s(text);
  for (std::string l; std::getline(s, l);) v.push_back(l);
  return v;
}

struct result {
  int status = -1;     // exit status, -1: killed by a signal
  std::string output;  // standard output and error
};

// Runs `program` with `args` in `workdir`, `input` on standard input.
inline result run(const std::string& program, const std::vector<std::string>& args, const std::string& workdir,
                  const std::string& input, const std::string& trov_online = "") {
  const std::string in_file = workdir + "/.stdin", out_file = workdir + "/.stdout";
  std::ofstream(in_file) << input;
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(workdir.c_str()) != 0) _exit(98);
    if (!std::freopen(in_file.c_str(), "r", stdin) || !std::freopen(out_file.c_str(), "w", stdout)) _exit(99);
    dup2(fileno(stdout), 2);
    if (!trov_online.empty()) setenv("TROV_ONLINE", trov_online.c_str(), 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(97);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  result r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.output = slurp(out_file);
  return r;
}

inline std::string program() { return std::string(MORVELIN_BINARY_DIR) + "/morvelin/morvelin_fixture"; }
inline std::string generator() { return std::string(MORVELIN_BINARY_DIR) + "/tools/gen_sample_data"; }

// The run's output directory: the one subdirectory "YYYYMMDD_hhmmss" of workdir.
inline fs::path output_dir(const std::string& workdir) {
  fs::path found;
  int n = 0;
  for (const auto& e : fs::directory_iterator(workdir))
    if (e.is_directory() && e.path().filename().string().size() == 15 && e.path().filename().string()[8] == '_') {
      found = e.path();
      ++n;
    }
  EXPECT_EQ(n, 1) << "output directories in " << workdir;
  return found;
}

// Whitespace-separated fields of a table line.
inline std::vector<double> numbers(const std::string& line, std::size_t from, std::size_t count) {
  std::vector<double> v;
  for (std::size_t k = 0; k < count; ++k) v.push_back(std::strtod(line.substr(from + 12 * k, 12).c_str(), nullptr));
  return v;
}

}  // namespace e2e
