// Runs a function in a child process and collects what it wrote on standard
// output and standard error and how it ended: the way to test the fatal exits.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

namespace test_support {

struct child_result {
  int exit_code = -1;  // -1: ended by a signal
  int signal = 0;
  std::string out;     // standard output
  std::string err;     // standard error
};

inline std::string slurp(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
  return s;
}

inline child_result run_child(const std::function<void()>& body) {
  std::cout.flush();
  std::fflush(nullptr);
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    body();
    std::cout.flush();
    std::fflush(nullptr);
    _exit(0);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  child_result r;
  // Outputs here are small: read one pipe after the other.
  r.out = slurp(out_pipe[0]);
  r.err = slurp(err_pipe[0]);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}

}  // namespace test_support
