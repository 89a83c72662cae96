// Files the program reads: only a regular file is opened (a FIFO, a device
// or a directory is refused at once, without waiting or reading), and no
// line grows without bound.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <sstream>

#include "support/file_slots.hpp"
#include "support/input_file.hpp"
#include "support/line_input.hpp"
#include "support/namelist.hpp"
#include "tests/support/run_child.hpp"

using namespace support;
using test_support::run_child;
namespace fs = std::filesystem;

namespace {

// Gives each test an empty directory of its own under the build tree, named after the test, and
// removes whatever an earlier run left in it.
fs::path fresh_dir() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  const fs::path p = fs::path(MORVELIN_BINARY_DIR) / "tmp" / (std::string("InputFiles_") + info->name());
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// A child that would wait or read for ever is ended by the alarm and shows
// as ended by a signal: a guard, not a measurement.
constexpr unsigned hang_guard_seconds = 20;

}  // namespace

TEST(InputFiles, OnlyARegularFileIsOpenedForReading) {
  const fs::path dir = fresh_dir();
  const std::string regular = (dir / "table.dat").string();
  std::ofstream(regular) << "first line\nsecond\n";
  // A FIFO with no writer blocks when opened, and /dev/zero, directly or through a symlink, never
  // ends when read, so each must be refused before any wait or read.
  const std::string fifo = (dir / "pipe").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = (dir / "zero_link").string();
  fs::create_symlink("/dev/zero", link);

  struct tc {
    std::string path;
    std::string want;  // what every way of opening reports
  };
  const tc cases[] = {
      {regular, "first line"},
      {fifo, "refused: Not a regular file"},
      {"/dev/zero", "refused: Not a regular file"},
      {link, "refused: Not a regular file"},
      {dir.string(), "refused: Is a directory"},
      {(dir / "missing.dat").string(), "refused: No such file or directory"},
  };
  for (const auto& c : cases) {
    // Each case runs in a child with an alarm, so a blocked open or endless read ends the child by
    // a signal instead of stalling the runner.
    const auto r = run_child([&] {
      alarm(hang_guard_seconds);
      auto report = [](const char* how, bool ok, const std::string& line) {
        // The reason comes from the errno the failed open left, and each report is made before
        // another call can change it, so all four ways must give the same text.
        std::cout << how << ": " << (ok ? line : "refused: " + open_failure_reason(errno)) << '\n';
      };
      std::string line;
      {
        const bool ok = unit_open(40, c.path, unit_mode::read);
        if (ok) unit_read_line(40, line);
        report("slot", ok, line);
        unit_close(40);
      }
      {
        std::FILE* f = open_input_file(c.path);
        if (f) read_text_line(f, line, c.path), std::fclose(f);
        report("stream", f != nullptr, line);
      }
      {
        input_file_stream in(c.path);
        const bool ok = static_cast<bool>(in);
        if (ok) read_text_line(in, line, c.path);
        report("istream", ok, line);
      }
      {
        // A regular file opened read-write reads at most 10 bytes, which is exactly "first line".
        const int fd = open_regular_file(c.path, O_RDWR);
        const bool ok = fd >= 0;
        if (ok) {
          char b[10];
          line.assign(b, static_cast<std::size_t>(read(fd, b, sizeof b)));
          close(fd);
        }
        report("read-write", ok, line);
      }
    });
    EXPECT_EQ(r.signal, 0) << c.path << " (a hang ends by the alarm)";
    EXPECT_EQ(r.exit_code, 0) << c.path;
    const std::string w = c.want;
    // Refusals are compared whole, while a successful read-write open yields only its first ten
    // bytes.
    const std::string w10 = w.starts_with("refused") ? w : w.substr(0, 10);
    EXPECT_EQ(r.out, "slot: " + w + "\nstream: " + w + "\nistream: " + w + "\nread-write: " + w10 + "\n") << c.path;
  }
}

// A line of exactly the bound is read whole; one character more ends the run
// with a fatal input error that names the file, whichever reader meets it.
TEST(InputFiles, LineLongerThanTheBoundEndsTheRunNamingTheFile) {
  const fs::path dir = fresh_dir();
  // The assertion ties this test to the library's bound, which the error text below also spells
  // out.
  const std::size_t bound = 1048576;
  ASSERT_EQ(max_line_length, bound);

  const std::string fits = (dir / "fits.dat").string();
  // A line of exactly the bound followed by a normal one checks that reading at the limit neither
  // fails nor swallows the next line.
  std::ofstream(fits) << std::string(bound, 'x') << "\nafter\n";
  ASSERT_TRUE(unit_open(41, fits, unit_mode::read));
  std::string line;
  ASSERT_TRUE(unit_read_line(41, line));
  EXPECT_EQ(line.size(), bound);
  ASSERT_TRUE(unit_read_line(41, line));
  EXPECT_EQ(line, "after");
  unit_close(41);

  const std::string longer = (dir / "longer.dat").string();
  // The over-long line has no newline, so the limit has to be met by length and not by reaching a
  // line end.
  std::ofstream(longer) << "1\n" << std::string(bound + 1, '2');  // no line end either
  const std::string want_file = "Fatal input error: a line longer than 1048576 characters, file " + longer + "\n";
  const std::string want_stdin = "Fatal input error: a line longer than 1048576 characters, standard input\n";

  struct tc {
    const char* reader;
    std::function<void()> body;
    std::string want;
  };
  // Each body runs in its own child, where the error must exit with code 2 and write to stderr;
  // "<not reached>" printed after the body would show the run went on. The answer reader reads
  // from a string stream and so names standard input.
  const tc cases[] = {
      {"file slot",
       [&] {
         unit_open(42, longer, unit_mode::read);
         // The short first line is read and its size printed before the long line ends the run.
         for (std::string l; unit_read_line(42, l);) std::cout << l.size() << '\n';
       },
       want_file},
      {"free-format read from a slot",
       [&] {
         unit_open(42, longer, unit_mode::read);
         int a = 0, b = 0;
         unit_list_read(42, a, b);
       },
       want_file},
      {"free-format read from a file stream",
       [&] {
         input_file_stream in(longer);
         int a = 0, b = 0;
         list_read(in, a, b);
       },
       want_file},
      {"parameter-group block",
       [&] {
         input_file_stream in(longer);
         int n = 0;
         namelist_group g("params");
         g.add("n", n);
         namelist_read(in, g, longer);
       },
       want_file},
      {"typed answer",
       [&] {
         std::istringstream in("1\n" + std::string(bound + 1, '2'));
         for (std::string l; read_answer_line(in, l);) std::cout << l.size() << '\n';
       },
       want_stdin},
  };
  for (const auto& c : cases) {
    const auto r = run_child([&] {
      alarm(hang_guard_seconds);
      c.body();
      std::cout << "<not reached>\n";
    });
    EXPECT_EQ(r.exit_code, 2) << c.reader;
    EXPECT_EQ(r.err, c.want) << c.reader;
    EXPECT_EQ(r.out.find("<not reached>"), std::string::npos) << c.reader;
  }
}
