/*
 * Runs the fatal ends in child processes and checks what reaches standard output and the exit
 * status. The cases are err_exit alone or with a message, pool slots written out before the end,
 * and a file that cannot be completed named after the banner. nrerror's lines are checked, as is a
 * message containing printf conversions. The last test checks the initial settings of global_com.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

#include "support/err_exit.hpp"
#include "support/file_slots.hpp"
#include "tests/support/run_child.hpp"

using namespace support;
using test_support::run_child;

namespace {
// The three lines err_exit writes last, starting with an empty line. Tests strip it from the end
// before matching what precedes it.
const std::string banner =
    "\n"
    " !-------------------------------------------------\n"
    " ERR_EXIT: WILL BOMB PROGRAM TO GIVE TRACEBACK...\n";
}

TEST(ErrExit, BannerAloneAndNonZeroStatus) {
  const auto r = run_child([] {
    std::cout << " pending prompt ";  // no line end: must still reach stdout
    err_exit();
  });
  EXPECT_NE(r.exit_code, 0);
  EXPECT_EQ(r.out, " pending prompt " + banner);
}

TEST(ErrExit, MessageAtLevel9ThenBanner) {
  const auto r = run_child([] { err_exit("cannot go on"); });
  EXPECT_NE(r.exit_code, 0);
  // The message opens with a tag holding the name-form date stamp and the caller's name. The
  // message text follows on its own line, indented by four blanks.
  const std::regex want(R"(\[ABORT \| \d{4}-[A-Z]{3}-\d\d \d\d:\d\d:\d\d\] err_exit:\n    cannot go on\n)");
  EXPECT_TRUE(std::regex_match(r.out.substr(0, r.out.size() - banner.size()), want)) << r.out;
  EXPECT_TRUE(r.out.ends_with(banner)) << r.out;
}

TEST(ErrExit, EndsThroughGtestDeathTestToo) {
  // The same end seen through gtest's death test: the status is exactly 1.
  EXPECT_EXIT(err_exit(), testing::ExitedWithCode(1), "");
}

TEST(ErrExit, PoolSlotsAreWrittenOutBeforeTheEnd) {
  const auto dir = std::filesystem::path(MORVELIN_BINARY_DIR) / "tmp" / "ErrExit_PoolSlots";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string f45 = (dir / "slot45.txt").string(), f11 = (dir / "slot11.txt").string();
  const auto r = run_child([&] {
    unit_open(45, f45, unit_mode::replace);
    unit_open(11, f11, unit_mode::replace);
    for (int i = 0; i < 2000; ++i) unit_write_line(45, "line " + std::to_string(i));
    unit_write_line(11, "eleven");
    err_exit();
  });
  EXPECT_NE(r.exit_code, 0);
  std::ifstream in(f45);
  std::string line, last;
  int n = 0;
  while (std::getline(in, line)) last = line, ++n;
  // All 2000 lines, the last included, must be in the file after the fatal end, so the slot was
  // written out before the process ended.
  EXPECT_EQ(n, 2000);
  EXPECT_EQ(last, "line 1999");
  // Slot 11 is outside the pool: not closed, but what it holds is not lost either.
  std::ifstream in11(f11);
  std::getline(in11, line);
  EXPECT_EQ(line, "eleven");
}

// A file of the pool that cannot be completed (a full disk) does not hide
// the fatal end: the message and the banner come first, then the file named.
TEST(ErrExit, FileThatCannotBeCompletedIsNamedAfterTheBanner) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const auto r = run_child([] {
    if (!unit_open(45, "/dev/full", unit_mode::replace)) _exit(97);
    unit_write_line(45, "a line of a result table");
    err_exit("cannot go on");
  });
  EXPECT_NE(r.exit_code, 0);
  // A signal would leave exit_code at -1; the failed write must end the run through an exit.
  EXPECT_EQ(r.signal, 0);
  const std::string write_error = " ERROR: cannot write file /dev/full: No space left on device\n";
  const std::regex want(R"(\[ABORT \| \d{4}-[A-Z]{3}-\d\d \d\d:\d\d:\d\d\] err_exit:\n    cannot go on\n)");
  // An ASSERT, so the substr below never gets a size that underflows when the output is shorter
  // than the expected tail.
  ASSERT_TRUE(r.out.ends_with(banner + write_error)) << r.out;
  EXPECT_TRUE(std::regex_match(r.out.substr(0, r.out.size() - banner.size() - write_error.size()), want)) << r.out;
}

TEST(NrError, FiveLinesAndNonZeroStatus) {
  const std::string tail =
      " program terminated by nrerror\n"
      "\n"
      " !-------------------------------------------------\n"
      " WILL BOMB PROGRAM TO GIVE TRACEBACK...\n";
  // nrerror prefixes the message with " nrerror: " and adds four fixed lines. Its banner line
  // lacks the "ERR_EXIT: " prefix.
  auto r = run_child([] { nrerror("gaussj: singular matrix (1)"); });
  EXPECT_NE(r.exit_code, 0);
  EXPECT_EQ(r.out, " nrerror: gaussj: singular matrix (1)\n" + tail);
  // An empty message still gets its own line, ending right after the prefix.
  r = run_child([] { nrerror(""); });
  EXPECT_NE(r.exit_code, 0);
  EXPECT_EQ(r.out, " nrerror: \n" + tail);
}

TEST(NrError, MessageIsDataNotAFormat) {
  // printf conversions in the message must come out literally.
  const auto r = run_child([] { nrerror("%s%n%d 100%"); });
  EXPECT_NE(r.exit_code, 0);
  EXPECT_TRUE(r.out.starts_with(" nrerror: %s%n%d 100%\n")) << r.out;
}

TEST(GlobalCom, InitialSettingsAndRp8) {
  EXPECT_TRUE(global_com.mp_threading_is_safe);
  EXPECT_TRUE(global_com.exit_on_error);
  EXPECT_EQ(global_com.debug, 0);
  // rp8 of the integer -3 must give exactly -3.0.
  EXPECT_EQ(rp8(-3), -3.0);
}
