#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/err_exit.hpp"
#include "support/file_slots.hpp"
#include "support/lunget.hpp"
#include "tests/support/run_child.hpp"

using namespace support;
using test_support::run_child;
namespace fs = std::filesystem;

namespace {

// A fresh private directory per test; slots 30..60 are closed around each test.
class FileSlots : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(MORVELIN_BINARY_DIR) / "tmp" / (std::string("FileSlots_") + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    close_all_units(0, 200);
  }
  void TearDown() override { close_all_units(0, 200); }
  std::string file(const std::string& name, const std::string& content) {
    const std::string p = (dir_ / name).string();
    std::ofstream(p) << content;
    return p;
  }
  static std::string read_all(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

}  // namespace

TEST_F(FileSlots, LungetTakesTheLowestFreeSlot) {
  const std::string p = file("a.txt", "x\n");
  EXPECT_EQ(lunget(), 30);
  EXPECT_EQ(lunget(), 30);  // only looks, reserves nothing
  ASSERT_TRUE(unit_open(30, p, unit_mode::read));
  ASSERT_TRUE(unit_open(31, p, unit_mode::read));
  EXPECT_EQ(lunget(), 32);
  unit_close(30);
  EXPECT_EQ(lunget(), 30);
  EXPECT_FALSE(unit_open(33, (dir_ / "missing.txt").string(), unit_mode::read));
  EXPECT_FALSE(unit_connected(33));
}

TEST_F(FileSlots, LungetWithEverySlotTakenIsFatal) {
  const std::string p = file("a.txt", "x\n");
  const auto r = run_child([&] {
    for (int u = 30; u <= 60; ++u) unit_open(u, p, unit_mode::read);
    lunget();
  });
  EXPECT_NE(r.exit_code, 0);
  const std::string tail =
      "    NO LOGICAL UNIT OPENABLE BETWEEN 30 AND 60!\n\n"
      " !-------------------------------------------------\n"
      " ERR_EXIT: WILL BOMB PROGRAM TO GIVE TRACEBACK...\n";
  EXPECT_TRUE(r.out.starts_with("[FATAL | ")) << r.out;
  EXPECT_NE(r.out.find("] lunget:\n" + tail), std::string::npos) << r.out;
}

TEST_F(FileSlots, WriteToAnUnopenedSlotGoesToFortN) {
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  std::ofstream("fort.93") << "old contents\n";
  unit_write_line(93, "first");
  unit_write_line(93, "second");
  EXPECT_TRUE(unit_connected(93));
  unit_close(93);
  unit_write_line(93, "after close");  // later writes of the run add lines
  unit_close(93);
  fs::current_path(cwd);
  EXPECT_EQ(read_all(dir_ / "fort.93"), "first\nsecond\nafter close\n");
}

// A slot being written on a full device: whether the failure shows at a
// write (more than the stream's buffer), at a flush or only at the close,
// the run ends with one line naming the file and the system's reason.
TEST_F(FileSlots, WriteFailuresEndTheRunNamingTheFile) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  enum class how { many_lines, flush, close };
  for (const how h : {how::many_lines, how::flush, how::close}) {
    const auto r = run_child([&] {
      if (!unit_open(44, "/dev/full", unit_mode::replace)) _exit(97);
      const int lines = h == how::many_lines ? 100000 : 1;
      for (int i = 0; i < lines; ++i) unit_write_line(44, "a line of a result table");
      if (h == how::flush) unit_flush(44);
      unit_close(44);
      std::cout << "<not reached>" << std::endl;
    });
    EXPECT_EQ(r.exit_code, 1) << static_cast<int>(h);
    EXPECT_EQ(r.out, " ERROR: cannot write file /dev/full: No space left on device\n") << static_cast<int>(h);
  }
  // The same on a slot closed among all others at the end of a run.
  const auto r = run_child([&] {
    if (!unit_open(45, "/dev/full", unit_mode::replace)) _exit(97);
    unit_write_line(45, "x");
    close_all_units(0, 1000);
  });
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, " ERROR: cannot write file /dev/full: No space left on device\n");
}

// A "fort.N" listing that cannot be created is not skipped: the run ends
// naming it. A file that could be written gives no message at all.
TEST_F(FileSlots, ListingThatCannotBeCreatedEndsTheRun) {
  fs::create_directory(dir_ / "fort.11");
  const auto r = run_child([&] {
    if (chdir(dir_.c_str()) != 0) _exit(97);
    unit_write_line(12, "written");
    unit_close(12);
    unit_write_line(11, " BPM =            1");
    std::cout << "<not reached>" << std::endl;
  });
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, " ERROR: cannot create file fort.11: Is a directory\n");
  EXPECT_EQ(read_all(dir_ / "fort.12"), "written\n");
}

TEST_F(FileSlots, ReadBackspaceAndAppend) {
  const std::string p = file("r.txt", "one\r\ntwo\n\nlast-without-newline");
  ASSERT_TRUE(unit_open(40, p, unit_mode::read));
  std::string l;
  ASSERT_TRUE(unit_read_line(40, l));
  EXPECT_EQ(l, "one");
  ASSERT_TRUE(unit_read_line(40, l));
  unit_backspace(40);
  ASSERT_TRUE(unit_read_line(40, l));
  EXPECT_EQ(l, "two");
  ASSERT_TRUE(unit_read_line(40, l));
  EXPECT_EQ(l, "");
  ASSERT_TRUE(unit_read_line(40, l));
  EXPECT_EQ(l, "last-without-newline");
  EXPECT_FALSE(unit_read_line(40, l));
  unit_backspace(40);
  ASSERT_TRUE(unit_read_line(40, l));
  EXPECT_EQ(l, "last-without-newline");
  EXPECT_FALSE(unit_read_line(41, l));  // not connected

  ASSERT_TRUE(unit_open(41, p, unit_mode::append));
  unit_write_line(41, "");
  unit_write_line(41, "more");
  unit_close(41);
  EXPECT_EQ(read_all(p), "one\r\ntwo\n\nlast-without-newline\nmore\n");
  ASSERT_TRUE(unit_open(41, p, unit_mode::replace));
  unit_write_line(41, "new");
  unit_close(41);
  EXPECT_EQ(read_all(p), "new\n");
}

TEST_F(FileSlots, CalcFileNumber) {
  const std::string idx = file("file.idx", "1234,\n");
  const std::string idx2 = file("file2.idx", "\n   \n 1234\n");
  struct cfn_case {
    std::string file;
    int num;
    int want;
  };
  const cfn_case cases[] = {
      {idx, 0, 1234}, {idx, -3, 1231}, {idx, -2000, -766}, {idx2, 0, 1234},
      {(dir_ / "missing.idx").string(), 5, 5},  // absolute numbers touch no file
  };
  for (const auto& c : cases) {
    int n = c.num;
    bool err = true;
    calc_file_number(c.file, n, n, err);
    EXPECT_EQ(n, c.want) << c.file << " " << c.num;
    EXPECT_FALSE(err);
  }
  EXPECT_EQ(lunget(), 30);  // the slot was closed again
}

TEST_F(FileSlots, CalcFileNumberFailuresAreFatal) {
  const std::string missing = (dir_ / "missing.idx").string();
  auto r = run_child([&] {
    int n = 0;
    bool err = false;
    calc_file_number(missing, n, n, err);
  });
  EXPECT_NE(r.exit_code, 0);
  EXPECT_TRUE(r.out.starts_with(" ERROR IN CALC_FILE_NUMBER: FILE DOES NOT EXIST: \n       " + missing + "\n\n"))
      << r.out;

  const std::string word = file("word.idx", "next\n");
  r = run_child([&] {
    int n = -1;
    bool err = false;
    calc_file_number(word, n, n, err);
  });
  EXPECT_NE(r.exit_code, 0);
  EXPECT_TRUE(r.out.starts_with(" ERROR IN CALC_FILE_NUM_OUT: CANNOT READ NUM_OUT IN FILE: \n      " + word + "\n\n"))
      << r.out;

  // Number files whose first value is no integer: an ending slash or an empty
  // value would leave the number unread, a real or a value beyond a 32-bit
  // integer is no file number. Each is the read failure, never the number 0.
  const char* no_number[] = {"/\n", ",5\n", "  , 7\n", "12.5\n", "99999999999\n", "'12'\n", ""};
  for (const char* content : no_number) {
    const std::string bad = file("bad.idx", content);
    r = run_child([&] {
      int n = 0;
      bool err = false;
      calc_file_number(bad, n, n, err);
      std::cout << "returned " << n << '\n';
    });
    EXPECT_NE(r.exit_code, 0) << "content '" << content << "'";
    EXPECT_TRUE(r.out.starts_with(" ERROR IN CALC_FILE_NUM_OUT: CANNOT READ NUM_OUT IN FILE: \n      " + bad + "\n\n"))
        << "content '" << content << "': " << r.out;
  }

  // A name too long for a fixed text still names the right file.
  const std::string deep = (dir_ / std::string(150, 'd') / std::string(100, 'n')).string() + ".idx";
  fs::create_directories(fs::path(deep).parent_path());
  std::ofstream(deep) << "77\n";
  int n = -7;
  bool err = true;
  calc_file_number(deep, n, n, err);
  EXPECT_EQ(n, 70);
}

TEST_F(FileSlots, SkipHeader) {
  struct sh_case {
    const char* content;
    bool error;
    const char* next;
  };
  const sh_case cases[] = {
      {"Title line\n\n\t\t\n 1.5 2.5\n3 4\n", false, " 1.5 2.5"},
      {"header\n+abc\n", false, "+abc"},
      {"header\n.x y\n", false, ".x y"},
      {"\t-7\n", false, "\t-7"},
      {"only\nwords\n", true, ""},
      {"", true, ""},
  };
  for (const auto& c : cases) {
    const std::string p = file("h.txt", c.content);
    ASSERT_TRUE(unit_open(50, p, unit_mode::read));
    bool err = !c.error;
    skip_header(50, err);
    EXPECT_EQ(err, c.error) << c.content;
    std::string l;
    if (!c.error) {
      ASSERT_TRUE(unit_read_line(50, l));
      EXPECT_EQ(l, c.next);
    }
    unit_close(50);
  }
}

TEST_F(FileSlots, FreeFormatReadFromASlot) {
  const std::string p = file("d.txt", "! 3 values\n\n  1, 2.5\n  'x y' extra\nnext 9\n");
  ASSERT_TRUE(unit_open(35, p, unit_mode::read));
  int a = 0;
  double b = 0;
  std::string s(4, ' ');
  EXPECT_EQ(unit_list_read(35, a, b, s), list_status::bad_value);  // "!" is no number
  unit_close(35);
  ASSERT_TRUE(unit_open(35, p, unit_mode::read));
  std::string skip;
  unit_read_line(35, skip);
  EXPECT_EQ(unit_list_read(35, a, b, s), list_status::ok);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2.5);
  EXPECT_EQ(s, "x y ");
  std::string rest;
  ASSERT_TRUE(unit_read_line(35, rest));  // the rest of the last record read was skipped
  EXPECT_EQ(rest, "next 9");
}

TEST_F(FileSlots, WithoutExitOnErrorTheFailuresReturn) {
  const std::string p = file("a.txt", "x\n");
  std::ostringstream out;
  std::streambuf* old = std::cout.rdbuf(out.rdbuf());
  global_com.exit_on_error = false;
  for (int u = 30; u <= 60; ++u) unit_open(u, p, unit_mode::read);
  const int got = lunget();
  close_all_units(30, 60);
  int n = -2;
  bool err = true;
  calc_file_number(file("w.idx", "word\n"), n, n, err);
  global_com.exit_on_error = true;
  std::cout.rdbuf(old);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(n, -2);  // not written
  EXPECT_FALSE(err);
  EXPECT_NE(out.str().find("] lunget:\n    NO LOGICAL UNIT OPENABLE BETWEEN 30 AND 60!\n"), std::string::npos);
  EXPECT_NE(out.str().find(" ERROR IN CALC_FILE_NUM_OUT: CANNOT READ NUM_OUT IN FILE: \n"), std::string::npos);
  EXPECT_EQ(out.str().find("ERR_EXIT"), std::string::npos);
  EXPECT_FALSE(unit_connected(30));  // the number file's slot was closed
}
