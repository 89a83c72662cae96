// Column data-file reader: header, columns, blocks of 100 rows, end of data
// and bad lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "plot/qp_read_data.hpp"
#include "support/file_slots.hpp"
#include "support/lunget.hpp"

namespace {

namespace fs = std::filesystem;
using arr = support::alloc_array<double>;

// Writes `text` into a private file and opens it on a slot.
struct data_file {
  // Unit number returned by support::lunget; it stays 0 until the constructor sets it.
  int iu = 0;
  // The file goes in a directory named after the test suite and the test, under the build
  // directory's tmp, so each test writes to its own path.
  explicit data_file(const std::string& text) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::path(MORVELIN_BINARY_DIR) / "tmp" / (std::string(info->test_suite_name()) + "." + info->name());
    fs::create_directories(dir);
    const fs::path p = dir / "data.txt";
    std::ofstream(p) << text;
    iu = support::lunget();
    EXPECT_TRUE(support::unit_open(iu, p.string(), support::unit_mode::read));
  }
  ~data_file() { support::unit_close(iu); }
};

// Copies the array's elements in order, so the results can be compared as vectors.
std::vector<double> values(const arr& a) { return a.elements(); }

// Builds n lines of "i 2i", for example rows(2) gives "1 2\n2 4\n".
std::string rows(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += std::to_string(i) + " " + std::to_string(2 * i) + "\n";
  return s;
}

// Lines before the first numeric line are skipped as a header, including a blank one. Data accepts
// tabs, a leading "+", ".25" and "2.5E1". The data ends at the first text line, so "3 3 3 3" is
// never read. Columns are counted from 1, and the outputs get a lower bound of 1.
TEST(QpReadData, HeaderThenColumnsUntilTextLine) {
  data_file f(
      "Orbit table of run 12\n"
      "\n"
      "  bpm   x   y\n"
      "  1\t0.5  -1e-3  7\n"
      "+2  .25\t2.5E1 8\n"
      "end of data\n"
      "3 3 3 3\n");
  arr x, y, z;
  bool err = true;
  testing::internal::CaptureStdout();
  // Outputs come in pairs of array and column number: x gets column 3, y column 1 and z column 3
  // again.
  plot::qp_read_data(f.iu, err, &x, 3, &y, 1, &z, 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(err);
  EXPECT_EQ(values(x), (std::vector<double>{-1e-3, 25.0}));
  EXPECT_EQ(values(y), (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(values(z), values(x));  // the same column twice
  EXPECT_EQ(x.lbound(), 1);
}

// A line holding only blanks ends the data, so "5 6" after it is not read.
TEST(QpReadData, BlankLineEndsTheData) {
  data_file f("1 2\n3 4\n   \n5 6\n");
  arr x;
  bool err = true;
  plot::qp_read_data(f.iu, err, &x, 2);
  EXPECT_FALSE(err);
  EXPECT_EQ(values(x), (std::vector<double>{2.0, 4.0}));
}

// A file with no numeric line sets err, prints nothing and leaves the two preset 9.0 values in
// place.
TEST(QpReadData, HeaderOnlyLeavesOutputsUntouched) {
  data_file f("title\n\nno numbers here\n");
  arr x;
  x.allocate(1, 2, 9.0);
  bool err = false;
  testing::internal::CaptureStdout();
  plot::qp_read_data(f.iu, err, &x, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(err);
  EXPECT_EQ(values(x), (std::vector<double>{9.0, 9.0}));
}

// The counts around and across the 100-row block size check that a final partial block is kept in
// full and that the last and first values land at n and 1.
TEST(QpReadData, RowCountsAcrossBlocks) {
  for (int n : {99, 100, 101, 250}) {
    data_file f("x y\n" + rows(n));
    arr x, y;
    bool err = true;
    plot::qp_read_data(f.iu, err, &x, 1, &y, 2);
    EXPECT_FALSE(err) << n;
    ASSERT_EQ(x.size(), n);
    ASSERT_EQ(y.size(), n);
    EXPECT_EQ(x(n), n);
    EXPECT_EQ(y(n), 2.0 * n);
    EXPECT_EQ(y(1), 2.0);
  }
}

// A line that lacks a requested column or holds no number there: the
// message, err_flag, and only the completed blocks before that line.
TEST(QpReadData, BadLinesReportAndKeepCompletedBlocks) {
  struct bad_case {
    std::string text;
    int ix_col;
    int kept;
    std::string line;
  };
  // For each case: the column asked for, how many rows survive, and the line named in the message.
  // Columns 4, 0 and 201 all fail on a three-column line. A line starting with "-" counts as data.
  // A failure after row 100 keeps exactly the first full block of 100.
  const bad_case cases[] = {
      {"1 2 3\n", 4, 0, "1 2 3"},
      {"1 2 3\n", 0, 0, "1 2 3"},
      {"1 2 3\n", 201, 0, "1 2 3"},
      {"- a header that starts with a minus\n1 2\n", 1, 0, "- a header that starts with a minus"},
      {rows(130) + "131 abc\n", 2, 100, "131 abc"},
      {rows(100) + "101\n", 2, 100, "101"},
  };
  for (const auto& c : cases) {
    data_file f(c.text);
    arr x;
    bool err = false;
    testing::internal::CaptureStdout();
    plot::qp_read_data(f.iu, err, &x, c.ix_col);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(err) << c.line;
    EXPECT_EQ(x.size(), c.kept) << c.line;
    EXPECT_NE(out.find("[ERROR | "), std::string::npos) << out;
    EXPECT_NE(out.find("qp_read_data:"), std::string::npos) << out;
    EXPECT_NE(out.find("    ERROR READING DATA LINE: " + c.line + "\n"), std::string::npos) << out;
  }
}

// Pairs whose output is null are skipped. A column 4 after one of them does not make a
// three-column line fail.
TEST(QpReadData, ColumnOfAnAbsentOutputIsNotLookedAt) {
  data_file f("1 2 3\n4 5 6\n");
  arr x;
  bool err = true;
  plot::qp_read_data(f.iu, err, &x, 3, nullptr, 0, nullptr, 0, nullptr, 4);
  EXPECT_FALSE(err);
  EXPECT_EQ(values(x), (std::vector<double>{3.0, 6.0}));
}

// The line is 142 characters long and its "2" is at position 142, beyond the 140 that are read.
// Column 2 is therefore missing and err is set.
TEST(QpReadData, OnlyTheFirst140CharactersCount) {
  // The second column begins after character 140 and is not seen.
  data_file f("1" + std::string(140, ' ') + "2\n");
  arr x, y;
  bool err = false;
  testing::internal::CaptureStdout();
  plot::qp_read_data(f.iu, err, &x, 1, &y, 2);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(err);
}

}  // namespace
