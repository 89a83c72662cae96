// File kinds and file numbers: number resolution against number files in a
// private online tree, file-name forming, the table file of further kinds,
// number reservation and the answer at the turn-by-turn file prompt.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <vector>

#include "acquisition/file_numbers.hpp"
#include "tests/acquisition/child_capture.hpp"

namespace fs = std::filesystem;
using namespace acquisition;

namespace {

using acquisition_test::child_result;
using acquisition_test::run_child;

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// A fresh online tree per test, named after the test.
class FileNumbers : public ::testing::Test {
 protected:
  fs::path dir;
  fs::path online;
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::path(MORVELIN_BINARY_DIR) / "tmp" / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(dir);
    online = dir / "online";
    fs::create_directories(online);
    setenv("TROV_ONLINE", online.c_str(), 1);
    setenv("TROV_SAVESETS", (dir / "savesets").c_str(), 1);
  }
  fs::path tbt_idx() const { return online / "instr/data/tbpmII/raw/file.idx"; }
  fs::path number_file(const char* who) const {
    std::string name;
    name_of_the_number_file(who, name);
    return name;
  }
};

TEST_F(FileNumbers, BuiltInNumberFilesAreExpandedAndCaseBlind) {
  const std::string o = online.string();
  EXPECT_EQ(number_file("TBT"), o + "/instr/data/tbpmII/raw/file.idx");
  EXPECT_EQ(number_file("tbt"), o + "/instr/data/tbpmII/raw/file.idx");
  EXPECT_EQ(number_file("Orbit"), o + "/machine_data/mach_meas/orbit/file.idx");
  EXPECT_EQ(number_file("TRV"), number_file("SAVE_SET"));
  EXPECT_EQ(number_file("GRAPHIC"), o + "/machine_data/plotf/file.idx");
}

// The worked table: TBT number file holding S, a number n given either in a
// separate variable or in the one variable passed twice.
TEST_F(FileNumbers, NumberToTrueNumberWorkedTable) {
  struct row {
    const char* who;
    int stored, n;
    int separate, same;
  };
  const row rows[] = {
      {"TBT", 100, 5, 5, 5},       {"TBT", 100, 0, 99, 100},    {"TBT", 100, -1, 97, 99},
      {"TBT", 100, -2, 95, 98},    {"TBT", 0, 0, -1, -2},       {"TBT", 3, -5, -8, -6},
      {"ORBIT", 100, 0, 99, 100},  {"ORBIT", 100, -1, 98, 99},  {"ORBIT", 2, -5, -4, -4},
      {"PHASE", 100, 0, 100, 100}, {"PHASE", 100, -3, 97, 97},  {"PHASE", 2, -5, -3, -3},
      {"tbt", 100, -1, 97, 99},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.who) + " S=" + std::to_string(r.stored) + " n=" + std::to_string(r.n));
    put(number_file(r.who), std::to_string(r.stored) + ",\n");
    int in = r.n, out = 12345;
    bool err = true;
    number_to_true_number(in, r.who, out, err);
    EXPECT_EQ(out, r.separate);
    EXPECT_FALSE(err);
    int same = r.n;
    number_to_true_number(same, r.who, same, err);
    EXPECT_EQ(same, r.same);
  }
}

TEST_F(FileNumbers, PositiveNumberReadsNoNumberFile) {
  int n = 5, out = 0;
  bool err = true;
  number_to_true_number(n, "TBT", out, err);  // no number file exists
  EXPECT_EQ(out, 5);
  EXPECT_FALSE(err);
}

TEST_F(FileNumbers, MissingOrBadNumberFileEndsTheRun) {
  auto r = run_child([] { int n = 0; bool e; number_to_true_number(n, "TBT", n, e); }, dir / "out1");
  EXPECT_FALSE(r.exited_ok());
  EXPECT_NE(r.out.find("ERROR IN CALC_FILE_NUMBER: FILE DOES NOT EXIST: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("/raw/file.idx"), std::string::npos) << r.out;

  put(tbt_idx(), "abc\n");
  r = run_child([] { int n = 0; bool e; number_to_true_number(n, "TBT", n, e); }, dir / "out2");
  EXPECT_FALSE(r.exited_ok());
  EXPECT_NE(r.out.find("ERROR IN CALC_FILE_NUM_OUT: CANNOT READ NUM_OUT IN FILE: "), std::string::npos) << r.out;
}

// A stored number at the end of the integer range: the step to the true
// number (or to the default offered at the file prompt) leaves the range and
// ends the run with a message; a step that just stays inside is taken.
TEST_F(FileNumbers, StoredNumberAtTheEndOfTheIntegerRange) {
  struct row {
    const char* who;
    const char* stored;
    int n;
    bool as_default;  // through the default of the turn-by-turn file prompt
  };
  const row rows[] = {
      {"TBT", "-2147483648", 0, false},  // S - 1
      {"TBT", "-2147483647", -1, false},  // S + n is the lowest integer: - 1 leaves the range
      {"TBT", "-2147483646", -1, false},  // S + n - 1 is the lowest integer: + n leaves the range
      {"ORBIT", "-2147483648", 0, false},
      {"TBT", "-2147483647", 0, true},  // the true number is the lowest integer; the default one less
  };
  int i = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.who) + " S=" + r.stored + " n=" + std::to_string(r.n));
    put(number_file(r.who), std::string(r.stored) + ",\n");
    const auto c = run_child(
        [&] {
          int n = r.n, out = 0;
          bool e = false;
          if (r.as_default)
            tbt_default_number(n);
          else
            number_to_true_number(n, r.who, out, e);
        },
        dir / ("out" + std::to_string(++i)));
    EXPECT_FALSE(c.exited_ok());
    EXPECT_NE(c.out.find("ERROR IN NUMBER_TO_TRUE_NUMBER: NUMBER IS OUT OF RANGE!"), std::string::npos) << c.out;
  }

  put(number_file("ORBIT"), "-2147483647,\n");
  int n = 0, out = 0;
  bool err = true;
  number_to_true_number(n, "ORBIT", out, err);
  EXPECT_EQ(out, -2147483647 - 1);
  EXPECT_FALSE(err);
}

TEST_F(FileNumbers, UnknownKindEndsTheRun) {
  // A leading blank is not recognised by the number-file lookup.
  for (const char* who : {" TBT", "NOSUCH"}) {
    auto r = run_child([who] { std::string f; name_of_the_number_file(who, f); }, dir / "out");
    EXPECT_FALSE(r.exited_ok());
    EXPECT_NE(r.out.find(std::string("ERROR IN NAME_OF_THE_NUMBER_FILE: BAD \"WHO\": ") + who), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("ERR_EXIT: WILL BOMB PROGRAM TO GIVE TRACEBACK..."), std::string::npos) << r.out;
  }
}

TEST_F(FileNumbers, FormFileNameTable) {
  const std::string o = online.string();
  struct row {
    const char* who;
    int num;
    std::string name;
  };
  const row rows[] = {
      {"TBT", 3175, o + "/instr/data/tbpmII/raw/03/RD-003175.dat"},
      {"tbt", 3175, o + "/instr/data/tbpmII/raw/03/RD-003175.dat"},
      {" TBT", 0, o + "/instr/data/tbpmII/raw/00/RD-000000.dat"},
      {"TBT", 123456, o + "/instr/data/tbpmII/raw/123/RD-123456.dat"},
      {"TBT", 1234567, o + "/instr/data/tbpmII/raw/***/RD-1234567.dat"},
      // Two words: the TBT template with the other kinds' field widths.
      {"TBT X", 123456, o + "/instr/data/tbpmII/raw/23/RD-123456.dat"},
      {"TBT X", 3175, o + "/instr/data/tbpmII/raw/03/RD-03175.dat"},
      {"INI", 42, o + "/machine_data/savesets/ini/ini_set.00042"},
      {"ORBIT", 12345, o + "/machine_data/meas/orbit/12/butns.12345"},
      {"ORBIT", 1234567, o + "/machine_data/meas/orbit/34/butns.1234567"},
      {"CONDX", 9999999, o + "/machine_data/savesets/condx/99/condx_set.9999999"},
  };
  for (const auto& r : rows) {
    std::string name = "old";
    bool err = true;
    form_file_name_with_number(r.who, r.num, name, err);
    EXPECT_FALSE(err) << r.who << " " << r.num;
    EXPECT_EQ(name, r.name) << r.who << " " << r.num;
  }
}

TEST_F(FileNumbers, FormFileNameOutOfRangeKeepsName) {
  for (int num : {-1, 10000000}) {
    auto r = run_child(
        [num] {
          std::string name = "old";
          bool err = false;
          form_file_name_with_number("TBT", num, name, err);
          std::cout << "[" << name << "] " << err << "\n";
        },
        dir / "out");
    EXPECT_TRUE(r.exited_ok());
    EXPECT_NE(r.out.find(" ERROR IN FORM_FILE_NAME_WITH_NUMBER: NUMBER IS OUT OF RANGE!"), std::string::npos);
    EXPECT_NE(r.out.find(std::to_string(num)), std::string::npos);
    EXPECT_NE(r.out.find("[old] 1"), std::string::npos) << r.out;
  }
}

TEST_F(FileNumbers, FurtherKindsFromTheTableFile) {
  // Columns 1-20 keyword, 21-140 name; both may carry leading blanks.
  std::string beta_name = "   $TROV_ONLINE/beta/beta_#.txt";
  put(dir / "savesets/extended_sets.dat",
      std::string("  LIN               $TROV_ONLINE/lin/file.idx\n") + "BETA                " + beta_name +
          "\n" + "lin                 /elsewhere/second\n" + "LIN                 /elsewhere/first-wins\n" +
          "NOHASH              /x/*/nohash\n");
  std::string f;
  get_extended_set("LIN", f);
  EXPECT_EQ(f, "$TROV_ONLINE/lin/file.idx");
  get_extended_set("lin", f);  // case counts
  EXPECT_EQ(f, "/elsewhere/second");
  get_extended_set(" LIN", f);  // a leading blank counts
  EXPECT_EQ(f, "NOT_FOUND");

  EXPECT_EQ(number_file("LIN"), online.string() + "/lin/file.idx");
  bool err = true;
  form_file_name_with_number("BETA", 7, f, err);
  EXPECT_FALSE(err);
  EXPECT_EQ(f, online.string() + "/beta/beta_00007.txt");

  auto r = run_child([] { std::string n; bool e; form_file_name_with_number("NOHASH", 1, n, e); }, dir / "o1");
  EXPECT_FALSE(r.exited_ok());
  EXPECT_NE(r.out.find("ERR_EXIT"), std::string::npos) << r.out;
  r = run_child([] { std::string n; bool e; form_file_name_with_number("NOSUCH", 1, n, e); }, dir / "o2");
  EXPECT_FALSE(r.exited_ok());
  EXPECT_NE(r.out.find("ERROR IN FORM_FILE_NAME_WITH_NUMBER: BAD \"WHO\": NOSUCH"), std::string::npos) << r.out;
}

TEST_F(FileNumbers, NumberToFileNameResolvesThenForms) {
  put(tbt_idx(), "3176\n");
  int n = 0, out = 0;
  bool err = true;
  std::string name;
  number_to_file_name(n, "TBT", name, out, err);
  EXPECT_EQ(out, 3175);
  EXPECT_EQ(name, online.string() + "/instr/data/tbpmII/raw/03/RD-003175.dat");
}

// A pause that must not be taken: the number file opens at the first try.
const pause_ms no_pause = [](int ms) { ADD_FAILURE() << "pause of " << ms << " ms"; };

TEST_F(FileNumbers, GetNextReservesOneNumber) {
  const fs::path idx = dir / "next.idx";
  put(idx, "41\n");
  EXPECT_EQ(get_next_f(idx.string(), no_pause), 41);
  const std::string after = slurp(idx);
  EXPECT_EQ(after.find('\n'), after.size() - 1);  // one record
  EXPECT_EQ(after.substr(after.find_first_not_of(' '), 3), "42 ");
  EXPECT_EQ(after[after.size() - 2], ',');
  EXPECT_EQ(get_next_f(idx.string(), no_pause), 42);

  // The graphics file name takes its number the same way.
  put(number_file("GRAPHIC"), "7,\n");
  std::string file, logical;
  get_next_graphic_file_name("qp_ ", "ps ", file, &logical);
  EXPECT_EQ(logical, "$TROV_ONLINE/machine_data/plotf/qp_00000007.ps");
  EXPECT_EQ(file, online.string() + "/machine_data/plotf/qp_00000007.ps");
  EXPECT_EQ(get_next_f(number_file("GRAPHIC").string(), no_pause), 8);
}

// A number file that cannot be opened: 149 attempts, each failed one
// followed by a pause of 100 ms, then two bells round the message and 0.
// The pauses are recorded, not taken; a file that appears during a pause is
// found by the next attempt, up to the 148th pause (the 149th is the last
// attempt's, after which the routine gives up without looking again).
TEST_F(FileNumbers, GetNextRetriesAfterEachPauseThenGivesUp) {
  const fs::path idx = dir / "late.idx";
  struct run_result {
    int number;
    std::vector<int> pauses;
    std::string out;
  };
  // The file appears during pause `appear_at` (0: never).
  auto run = [&](int appear_at) {
    fs::remove(idx);
    run_result r;
    testing::internal::CaptureStdout();
    r.number = get_next_f(idx.string(), [&](int ms) {
      r.pauses.push_back(ms);
      if (static_cast<int>(r.pauses.size()) == appear_at) put(idx, "41\n");
    });
    r.out = testing::internal::GetCapturedStdout();
    return r;
  };
  const std::string message = " \a\n Get_next_f:: Could not get access to next_setnum!\n \a\n";

  run_result r = run(0);
  EXPECT_EQ(r.number, 0);
  EXPECT_EQ(r.pauses, std::vector<int>(149, 100));
  EXPECT_EQ(r.out, message);
  EXPECT_FALSE(fs::exists(idx));

  for (int appear_at : {1, 5, 148}) {
    r = run(appear_at);
    EXPECT_EQ(r.number, 41) << appear_at;
    EXPECT_EQ(r.pauses, std::vector<int>(static_cast<std::size_t>(appear_at), 100));
    EXPECT_EQ(r.out, "") << appear_at;
    EXPECT_EQ(slurp(idx).substr(slurp(idx).find_first_not_of(' '), 3), "42 ") << appear_at;
  }

  r = run(149);
  EXPECT_EQ(r.number, 0);
  EXPECT_EQ(r.pauses.size(), 149u);
  EXPECT_EQ(r.out, message);
  EXPECT_EQ(slurp(idx), "41\n");  // appeared too late: left alone
}

// The file prompt with 5000 in the turn-by-turn number file: the empty
// answer and "0" name the latest written file, 4999.
TEST_F(FileNumbers, FilePromptAnswers) {
  put(tbt_idx(), "5000\n");
  const int def = tbt_default_number(0);
  EXPECT_EQ(def, 4999);
  EXPECT_EQ(tbt_default_text(def), "  4999");

  struct row {
    std::string answer;
    int number;
    std::string in_file_0;
  };
  const row rows[] = {
      {tbt_default_text(def), 4999, "RD-004999.dat"},  // empty answer: the default text
      {"0", 4999, "0"},
      {"7", 4999, "7"},
      {"-2", 4997, "-2"},
      {"3175", 3175, "RD-003175.dat"},
      {"  3175 with a remark", 3175, "RD-003175.dat"},
      {"0000", 4999, "RD-000000.dat"},
      {"012345", 12345, "RD-012345.dat"},
      {"123456", 123456, "RD-123456.dat"},
      {"tbpm_07_0012.txt", no_file_number, "tbpm_07_0012.txt"},
  };
  for (const auto& r : rows) {
    const tbt_answer a = resolve_tbt_answer(r.answer);
    EXPECT_EQ(a.number, r.number) << "answer [" << r.answer << "]";
    EXPECT_EQ(a.in_file_0, r.in_file_0) << "answer [" << r.answer << "]";
  }
  // A later request offers the previous N and reads no number file.
  fs::remove(tbt_idx());
  EXPECT_EQ(tbt_default_number(4997), 4997);
  EXPECT_EQ(tbt_default_number(no_file_number), no_file_number);
  EXPECT_EQ(tbt_default_text(1234567), "******");
}

TEST_F(FileNumbers, FilePromptAnswerThatIsNoNumberIsFatal) {
  put(tbt_idx(), "5000\n");
  for (const char* answer : {"abcd", "-x", "12a45"}) {
    auto r = run_child([answer] { resolve_tbt_answer(answer); }, dir / "out");
    EXPECT_FALSE(r.exited_ok()) << answer;
    EXPECT_NE(r.out.find(answer), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("standard input"), std::string::npos) << r.out;
  }
}

}  // namespace
