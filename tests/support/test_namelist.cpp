// Reader of parameter-group blocks.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/farray.hpp"
#include "support/namelist.hpp"

using support::namelist_group;

namespace {

// Holds one member of each kind the reader fills: an integer, a real, a logical, a text of fixed
// length, an array indexed 0..5 and one indexed 1..4. The starting values let the tests check that
// members a block does not name keep their values.
struct sample {
  int n = 7;
  double r = -1.0;
  bool flag = false;
  std::string text = std::string(8, ' ');  // a text of 8 characters
  support::farray<int, 0, 5> idx{};
  support::farray<double, 1, 4> v{};
  // The group refers to this object's members, because a read through it changes them. Member
  // names match the input without regard to case, as &PARAMS, R and Flag in the first test show.
  namelist_group group() {
    namelist_group g("params");
    g.add("n", n).add("r", r).add("flag", flag).add("text", text).add("idx", idx).add("v", v);
    return g;
  }
};

// Passing &ok makes a failed read set ok to false and return, rather than end the program as in
// the death test below. msg, when given, receives the error text.
bool read(const std::string& text, sample& s, std::string* msg = nullptr) {
  std::istringstream is(text);
  namelist_group g = s.group();
  bool ok = false;
  support::namelist_read(is, g, "test.in", &ok, msg);
  return ok;
}

}  // namespace

TEST(Namelist, ValuesRepeatsNullsCommentsAndUntouchedNames) {
  sample s;
  s.idx.fill(-1);
  s.v.fill(9.0);
  // Only the text between &PARAMS and the slash is read. The title line before the block is
  // skipped, and n = 99 after the slash is never seen.
  ASSERT_TRUE(read("title line, not part of the block\n"
                   "&PARAMS   ! the block\n"
                   "  R = 1.5d-3,  Flag = .true.   ! comments end the line\n"
                   "  idx = 2*4, , 8   text = 'it''s a long text'\n"
                   "  v(2) = 3*0.5\n"
                   "/\n"
                   "n = 99\n",
                   s));
  EXPECT_EQ(s.n, 7);  // not named: kept
  EXPECT_DOUBLE_EQ(s.r, 1.5e-3);
  EXPECT_TRUE(s.flag);
  EXPECT_EQ(s.text, "it's a l");  // keeps its length of 8
  // The values 2*4, , 8 trace as a repeat giving idx(0) = idx(1) = 4, then a null that leaves
  // idx(2) at -1, then idx(3) = 8; idx(4..5) are not reached.
  const int idx[] = {4, 4, -1, 8, -1, -1};
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(s.idx(i), idx[i]) << i;
  // v(2) = 3*0.5 starts at the subscript and fills v(2), v(3) and v(4), leaving v(1) at 9.0.
  const double v[] = {9.0, 0.5, 0.5, 0.5};
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(s.v(i), v[i - 1]) << i;
}

TEST(Namelist, OneLineBlocksLogicalFormsAndNullRepeats) {
  struct row {
    std::string text;
    bool flag;
    int idx0, idx3;
  } rows[] = {
      {"&params flag=T idx=1,2,3,4 /", true, 1, 4},
      {"&params flag=f, idx(3)=5/", false, -1, 5},
      {"&params flag=.False. idx=3*,6 /", false, -1, 6},
      {"&params flag=true idx = 0 &end", true, 0, -1},
      {"  &params\n\n  flag = .t.\n\n /", true, -1, -1},
  };
  for (const row& r : rows) {
    sample s;
    // The flag starts opposite to the expected value, so each row proves it was written.
    s.flag = !r.flag;
    s.idx.fill(-1);
    // In 3*,6 the repeat has no value, making three nulls: idx(0..2) keep -1 and idx(3) becomes 6.
    // The row ending in &end shows that form also closes a block.
    ASSERT_TRUE(read(r.text, s)) << r.text;
    EXPECT_EQ(s.flag, r.flag) << r.text;
    EXPECT_EQ(s.idx(0), r.idx0) << r.text;
    EXPECT_EQ(s.idx(3), r.idx3) << r.text;
  }
}

// The stored-orbit command file's group: arrays from 0 and from 1, unused
// members accepted, whole-number cutoffs.
TEST(Namelist, SorvikParams) {
  // Values fill each array from its lower bound, 0 for fit_bpm_idx and 1 for orbit; elements past
  // the last value keep their fill.
  support::farray<int, 0, 100> fit_bpm_idx;
  fit_bpm_idx.fill(-1);
  support::farray<int, 1, 1000> orbit;
  orbit.fill(0);
  bool read_current = false;
  int sigma_cutoff = 0, chisq_cutoff = 0;
  namelist_group g("sorvik_params");
  g.add("fit_bpm_idx", fit_bpm_idx)
      .add("read_current_from_butns_file", read_current)
      .add("sigma_cutoff", sigma_cutoff)
      .add("chisq_cutoff", chisq_cutoff)
      .add("orbit", orbit);
  std::istringstream is(
      "&sorvik_params\n fit_bpm_idx = 12, 34\n read_current_from_butns_file = T\n"
      " sigma_cutoff = 3, chisq_cutoff = 100\n orbit = 123456, 54321\n/\n");
  bool ok = false;
  support::namelist_read(is, g, "sorvik_1.input", &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(fit_bpm_idx(0), 12);
  EXPECT_EQ(fit_bpm_idx(1), 34);
  EXPECT_EQ(fit_bpm_idx(2), -1);
  EXPECT_EQ(orbit(1), 123456);
  EXPECT_EQ(orbit(2), 54321);
  EXPECT_EQ(orbit(3), 0);
  EXPECT_EQ(sigma_cutoff, 3);
  EXPECT_EQ(chisq_cutoff, 100);
  EXPECT_TRUE(read_current);

  // A cutoff with a decimal point is a read error.
  std::istringstream bad("&sorvik_params sigma_cutoff = 3.5 /\n");
  // The same group is read again. The error text names the group, the line and the member, and
  // integer members reject a real literal.
  std::string msg;
  support::namelist_read(bad, g, "sorvik_1.input", &ok, &msg);
  EXPECT_FALSE(ok);
  EXPECT_EQ(msg, "error reading the group &sorvik_params at line 1: value \"3.5\" of sigma_cutoff is not an integer");
}

TEST(Namelist, ErrorsAreReportedWithTheLine) {
  struct row {
    std::string text;
    std::string msg;
  } rows[] = {
      {"&params\n n = 1\n bogus = 2 /", "at line 3: \"bogus\" is not a member of the group &params"},
      {"&params n = x /", "at line 1: value \"x\" of n is not an integer"},
      {"&params r = 1.0.0 /", "at line 1: value \"1.0.0\" of r is not a real"},
      {"&params flag = yes /", "at line 1: value \"yes\" of flag is not a logical"},
      {"&params n = 1 2 /", "at line 1: too many values for n"},
      {"&params v = 1 2 3 4 5 /", "at line 1: too many values for v"},
      {"&params v(3) = 3*1 /", "at line 1: too many values for v"},
      {"&params idx(6) = 1 /", "at line 1: index 6 of idx is outside 0..5"},
      {"&params idx(-1) = 1 /", "at line 1: index -1 of idx is outside 0..5"},
      {"&params 5 /", "at line 1: value \"5\" without a member name"},
      {"&params n = 0*3 /", "at line 1: bad repeat count in \"0*3\""},
      {"&params text = 'open /", "at line 1: text without its closing quote"},
      {"&params\n n = 1\n", "at line 2: end of file inside the group &params (no closing \"/\")"},
      {"&other n = 1 /\n&paramsx n = 2 /\n", "at line 2: end of file before the group &params"},
      {"", "at line 0: end of file before the group &params"},
  };
  for (const row& r : rows) {
    sample s;
    std::string msg;
    EXPECT_FALSE(read(r.text, s, &msg)) << r.text;
    EXPECT_EQ(msg, "error reading the group &params " + r.msg) << r.text;
  }
}

TEST(NamelistDeathTest, WithoutOkAFailedReadIsAFatalInputError) {
  sample s;
  namelist_group g = s.group();
  // Without the ok pointer, an unknown member ends the process with status 2. The message adds the
  // file name given to the reader.
  std::istringstream is("&params nn = 1 /\n");
  EXPECT_EXIT(support::namelist_read(is, g, "/data/bad.in"), ::testing::ExitedWithCode(2),
              "Fatal input error: error reading the group &params at line 1: \"nn\" is not a member of the group "
              "&params, file /data/bad.in");
}
