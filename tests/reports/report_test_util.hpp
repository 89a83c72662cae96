// Helpers of the report-writer tests: a private directory per test and the
// whole text of a file.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

#include "reports/table_io.hpp"

namespace report_test {

// A fresh, empty directory for the running test.
inline std::string fresh_dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::filesystem::path p =
      std::filesystem::path(MORVELIN_BINARY_DIR) / "tmp" / (std::string(info->test_suite_name()) + "." + info->name());
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p.string();
}

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string padded(const std::string& s, std::size_t n) {
  std::string r = s;
  r.resize(n, ' ');
  return r;
}

// Runs `body` in a child process with standard output (and error) going to a
// file; returns the exit status (-1 when it did not exit) and the output.
struct child_result {
  int status = -1;
  std::string output;
};
inline child_result run_in_child(const std::string& out_file, const std::function<void()>& body) {
  std::fflush(stdout);
  std::cout.flush();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen(out_file.c_str(), "w", stdout)) _exit(99);
    dup2(fileno(stdout), 2);
    body();
    std::cout.flush();
    std::fflush(stdout);
    _exit(0);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  child_result r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.output = slurp(out_file);
  return r;
}

// The list of two raw data files that the table headers show.
inline reports::rd_file_list two_files() {
  reports::rd_file_list f;
  f.fill(std::string(20, ' '));
  f(1) = padded("RD-003175.dat", 20);
  f(2) = padded("RD-003174.dat", 20);
  return f;
}

}  // namespace report_test
