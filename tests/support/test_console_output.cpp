// The end of a run whose standard output could not be written: it is said
// on standard error and the run fails, whatever status it was ending with;
// a run whose output was written ends with its own status. A fatal end
// tells its own lines there too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "support/console_output.hpp"
#include "support/err_exit.hpp"
#include "support/file_slots.hpp"
#include "support/line_input.hpp"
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

// A run that ends on a fatal error after its user's last answer. With
// standard output on a full device the error's own lines (written since the
// answer, the last 20 at most) reach standard error after the line that
// says why they are there; with standard output written nothing goes to
// standard error, and each end keeps its status.
TEST(ConsoleOutput, FatalEndTellsItsLinesWhenStandardOutputIsLost) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string banner = "\n !-------------------------------------------------\n";
  std::string traces;  // 25 lines after the answer: the first 9 are beyond the 20 told
  for (int i = 0; i < 25; ++i) traces += " chis2 = " + std::to_string(i) + "\n";
  std::string last_traces;
  for (int i = 9; i < 25; ++i) last_traces += " chis2 = " + std::to_string(i) + "\n";
  const struct {
    const char* what;
    std::function<void()> end;
    std::string lines;  // what the end writes after the answer
  } cases[] = {
      {"the error exit after a missing file",
       [] {
         std::cout << " ERROR IN CALC_FILE_NUMBER: FILE DOES NOT EXIST: \n       online/file.idx\n";
         support::err_exit();
       },
       " ERROR IN CALC_FILE_NUMBER: FILE DOES NOT EXIST: \n       online/file.idx\n" + banner +
           " ERR_EXIT: WILL BOMB PROGRAM TO GIVE TRACEBACK...\n"},
      {"the error exit after 25 trace lines",
       [&] {
         std::cout << traces << " ERROR IN CALC_FILE_NUMBER: FILE DOES NOT EXIST: \n";
         support::err_exit();
       },
       last_traces + " ERROR IN CALC_FILE_NUMBER: FILE DOES NOT EXIST: \n" + banner +
           " ERR_EXIT: WILL BOMB PROGRAM TO GIVE TRACEBACK...\n"},
      {"the numerical routines' stop", [] { support::nrerror("singular matrix"); },
       " nrerror: singular matrix\n program terminated by nrerror\n" + banner +
           " WILL BOMB PROGRAM TO GIVE TRACEBACK...\n"},
      {"a table that cannot be written", [] { support::fatal_file_error("write", "run/orbit.dat", ENOSPC); },
       " ERROR: cannot write file run/orbit.dat: No space left on device\n"},
  };
  for (const auto& c : cases) {
    for (const bool full : {true, false}) {
      const auto r = run_child([&] {
        if (full) stdout_on("/dev/full");
        support::check_console_output_at_exit();
        std::istringstream answers("0\n");
        std::cin.rdbuf(answers.rdbuf());
        std::cout << " first lines of the dialogue\n Compute positions for N orbits (def N=0) ";
        std::string answer;
        if (!support::read_answer_line(std::cin, answer)) _exit(98);
        c.end();
      });
      EXPECT_EQ(r.exit_code, 1) << c.what << (full ? ", full" : "");
      EXPECT_EQ(r.err, full ? no_space + c.lines : "") << c.what;
      if (!full) {
        EXPECT_TRUE(r.out.ends_with(c.lines)) << c.what << "\n" << r.out;
      }
    }
  }
}
