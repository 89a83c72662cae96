// The end of a run whose standard output could not be written: it is said
// on standard error and the run fails, whatever status it was ending with;
// a run whose output was written ends with its own status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "support/console_output.hpp"
#include "tests/support/run_child.hpp"

using test_support::run_child;

namespace {

// Standard output on the device given (the child's own descriptor 1).
void stdout_on(const char* device) {
  const int fd = ::open(device, O_WRONLY);
  if (fd < 0 || ::dup2(fd, 1) < 0) _exit(97);
  ::close(fd);
}

const std::string no_space = " ERROR: cannot write standard output: No space left on device\n";

}  // namespace

TEST(ConsoleOutput, FullDeviceFailsTheNormalEndWhateverItsStatus) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const struct {
    const char* what;
    std::size_t lines;  // written before the end: a few, or more than any buffer holds
    int status;         // the status the end was given
  } cases[] = {
      {"a few lines, then success", 3, 0},
      {"a question without a line end, then success", 0, 0},
      {"200 000 lines, then success", 200000, 0},
      {"a few lines, then a failure of its own", 3, 1},
  };
  for (const auto& c : cases) {
    const auto r = run_child([&] {
      stdout_on("/dev/full");
      support::check_console_output_at_exit();
      for (std::size_t i = 0; i < c.lines; ++i) std::cout << " a line of the run's dialogue " << i << '\n';
      std::cout << " which bpm ? (-1 for all)";
      std::exit(c.status);
    });
    EXPECT_EQ(r.exit_code, 1) << c.what;
    EXPECT_EQ(r.err, no_space) << c.what;
  }
}

// Written output: the end keeps its status and nothing is added. The
// system's reason of an earlier failure, read after writing the start of a
// message, is still the one the message shows.
TEST(ConsoleOutput, WrittenOutputKeepsTheStatus) {
  for (const int status : {0, 1, 2}) {
    const auto r = run_child([&] {
      support::check_console_output_at_exit();
      std::cout << " output written to directory 20261214_070210\n a last question ";
      errno = ENOENT;
      std::cout << " cannot open: " << std::strerror(errno) << '\n';
      std::exit(status);
    });
    EXPECT_EQ(r.exit_code, status);
    EXPECT_EQ(r.out, " output written to directory 20261214_070210\n a last question  cannot open: No such file or "
                     "directory\n");
    EXPECT_EQ(r.err, "");
  }
}

// Asked directly: what was written reaches its device, and a failure is
// reported with its reason.
TEST(ConsoleOutput, WrittenOrNot) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const auto r = run_child([] {
    std::cout << " to the pipe";
    int err = -1;
    const bool ok = support::console_output_written(err);
    stdout_on("/dev/full");
    std::cout << " to the full device";
    int err_full = 0;
    const bool full_ok = support::console_output_written(err_full);
    std::cerr << ok << ' ' << err << ' ' << full_ok << ' ' << (err_full == ENOSPC) << '\n';
    _exit(0);
  });
  EXPECT_EQ(r.out, " to the pipe");
  EXPECT_EQ(r.err, "1 0 0 1\n");
}
