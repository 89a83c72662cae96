// tests/with-xvfb.sh, the wrapper that runs a window test under a virtual X
// server of its own: it hands the command the server's display, gives back
// the command's exit status, and never waits without a bound for a server
// that does not stop when asked.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/run_child.hpp"

namespace fs = std::filesystem;

namespace {

// A stand-in "Xvfb" that reports display 77 on the descriptor it is given
// (as -displayfd asks), writes its process number to `pid_file` and then
// ignores the request to stop, as a stuck server would.
fs::path stubborn_server(const fs::path& dir, const fs::path& pid_file) {
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  const fs::path server = bin / "Xvfb";
  std::ofstream(server) << "#!/bin/sh\n"
                        << "trap '' TERM\n"
                        << "echo $$ > '" << pid_file.string() << "'\n"
                        << "fd=$2\n"
                        << "eval \"echo 77 >&$fd\"\n"
                        << "exec sleep 600 >/dev/null 2>&1 3>&-\n";
  fs::permissions(server, fs::perms::owner_all);
  return bin;
}

}  // namespace

TEST(WindowWrapper, StubbornServerIsKilledAndTheCommandStatusKept) {
  const fs::path dir = fs::path(MORVELIN_BINARY_DIR) / "tmp" / "WindowWrapper_Stubborn";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path pid_file = dir / "server.pid";
  const fs::path bin = stubborn_server(dir, pid_file);
  const std::string wrapper = std::string(MORVELIN_SOURCE_DIR) + "/tests/with-xvfb.sh";

  // `timeout` only guards against a hang (status 124 then); the run itself
  // must end by the wrapper's own bound.
  const auto r = test_support::run_child([&] {
    const std::string path = bin.string() + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    setenv("PATH", path.c_str(), 1);
    execl("/usr/bin/env", "env", "timeout", "-s", "KILL", "30", wrapper.c_str(), "/bin/sh", "-c",
          "echo \"display $DISPLAY\"; exit 3", static_cast<char*>(nullptr));
    _exit(96);
  });
  EXPECT_EQ(r.exit_code, 3) << r.out << r.err;
  EXPECT_EQ(r.out, "display :77\n");

  std::ifstream in(pid_file);
  pid_t server = 0;
  ASSERT_TRUE(in >> server);
  errno = 0;
  EXPECT_EQ(kill(server, 0), -1) << "the server is still running";
  EXPECT_EQ(errno, ESRCH);
  if (kill(server, 0) == 0) kill(server, SIGKILL);
}
