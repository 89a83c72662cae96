// Runs a piece of code in a child process and hands back its exit status
// and what it wrote on standard output: for fatal stops and for figures that
// belong to a fresh process (peak memory).
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

struct child_result {
  bool exited = false;
  int status = -1;  // exit status when exited
  std::string out;
};

inline child_result run_child(const std::function<void()>& body) {
  std::cout.flush();
  std::fflush(nullptr);
  int fd[2];
  if (pipe(fd) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    dup2(fd[1], 1);
    close(fd[1]);
    body();
    std::cout.flush();
    std::fflush(nullptr);
    _exit(0);
  }
  close(fd[1]);
  child_result r;
  char buf[4096];
  for (ssize_t k; (k = read(fd[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<std::size_t>(k));
  close(fd[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.exited = WIFEXITED(st);
  r.status = r.exited ? WEXITSTATUS(st) : -1;
  return r;
}
