// Runs a function in a child process with its standard output and standard
// error captured together in one file: the way the data-input tests see the
// messages of a run that ends the program.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

namespace acquisition_test {

struct child_result {
  int status = 0;
  std::string out;
  bool exited_ok() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

inline child_result run_child(const std::function<void()>& fn, const std::filesystem::path& capture) {
  std::cout.flush();
  const pid_t pid = fork();
  if (pid == 0) {
    std::FILE* f = std::fopen(capture.c_str(), "w");
    dup2(fileno(f), 1);
    dup2(fileno(f), 2);
    fn();
    std::cout.flush();
    _exit(0);
  }
  child_result r;
  waitpid(pid, &r.status, 0);
  std::ifstream in(capture);
  std::stringstream ss;
  ss << in.rdbuf();
  r.out = ss.str();
  return r;
}

}  // namespace acquisition_test
