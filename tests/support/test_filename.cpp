/*
 * Checks the file-name helpers: fullfilename's expansion of a leading $VARIABLE or ~, into a new
 * string and in place, with its validity flag and the error text it prints; unquote; splitting a
 * name into path and base; relative-name tests; path simplification; and joining a subdirectory
 * onto a directory. Cases set environment variables one by one, and the expansion test puts HOME
 * back and removes X when it ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "support/filename.hpp"

using namespace support;

namespace {

// Captures std::cout while it lives.
class captured_output {
 public:
  // Points std::cout at out_'s buffer and keeps the old buffer so the destructor can put it back;
  // everything printed while the object lives lands only in out_.
  captured_output() { old_ = std::cout.rdbuf(out_.rdbuf()); }
  ~captured_output() { std::cout.rdbuf(old_); }
  std::string str() const { return out_.str(); }

 private:
  std::ostringstream out_;
  std::streambuf* old_;
};

// A null value removes the variable, so a case can test an unset name; the 1 passed to setenv
// overwrites any value already there.
void set_env(const char* name, const char* value) {
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace

TEST(Fullfilename, ExpansionTable) {
  struct tc {
    const char* name;
    const char* var;  // the variable that the case sets
    const char* value;  // nullptr: unset
    std::string want;
    bool valid;
  };
  // Each case sets only its own variable, and others keep what earlier cases left. Where valid is
  // false, the name comes back unexpanded.
  const tc cases[] = {
      {"$TROV_ONLINE/machine_data/meas/orbit/offset.bpm", "TROV_ONLINE", "/data/online",
       "/data/online/machine_data/meas/orbit/offset.bpm", true},
      {"$TROV_ONLINE/machine_data/meas/orbit/offset.bpm", "TROV_ONLINE", nullptr,
       "$TROV_ONLINE/machine_data/meas/orbit/offset.bpm", false},
      {"$TROV_ONLINE/x", "TROV_ONLINE", "", "$TROV_ONLINE/x", false},
      {"$TROV_ONLINE/x", "TROV_ONLINE", "/d/", "/d//x", true},  // the seam is not tidied
      {"$HOME", "HOME", "/home/op", "/home/op", true},
      {"~/data/x", "HOME", "/home/op", "/home/op/data/x", true},
      {"~/data/x", "HOME", nullptr, "~/data/x", false},
      {"~", "HOME", "/home/op", "/home/op", true},
      {"~bob/x", "HOME", "/home/op", "/home/bob/x", true},
      {"'$FFN_X/y'", "FFN_X", "/q", "/q/y", true},
      {"$X/y", "X", "/q", "/q/y", true},  // a one-letter name: the "/" is its third character
      {"'$X/y'", "X", "/q", "/q/y", true},
      {"\"$FFN_X/y\"", "FFN_X", "/q", "/q/y", true},
      {"'abc\"", "FFN_X", "/q", "'abc\"", true},
      {"$/abc", "FFN_X", "/q", "$/abc", true},
      {"$", "FFN_X", "/q", "$", false},
      {"data/$FFN_X/y", "FFN_X", "/q", "data/$FFN_X/y", true},
      {" $FFN_X/y", "FFN_X", "/q", " $FFN_X/y", true},  // only the very first character counts
      {"$FFN_X/y", "FFN_X", "~/z", "~/z/y", true},       // expanded once
      {"   ", "FFN_X", "/q", "", false},
      {"", "FFN_X", "/q", "", false},
  };
  // HOME is saved before the loop because several cases set or unset it; testing home rather than
  // saved_home tells an unset HOME from an empty one.
  const char* home = std::getenv("HOME");
  const std::string saved_home = home ? home : "";
  for (const auto& c : cases) {
    set_env(c.var, c.value);
    std::string out;
    // Starting from the opposite of the expected flag makes a call that never writes valid fail
    // the check.
    bool valid = !c.valid;
    fullfilename(c.name, out, &valid);
    EXPECT_EQ(out, c.want) << "name '" << c.name << "'";
    EXPECT_EQ(valid, c.valid) << "name '" << c.name << "'";

    // The same variable as input and output, at a fixed length.
    std::string same = std::string(c.name) + std::string(80, ' ');
    // Input and output are the same string, so the name must be read before the output is written.
    // The 80 blanks fix the length, and the result keeps it: for "$HOME" (5) expanding to
    // "/home/op" (8) the string holds those 8 characters plus 80 + 5 - 8 = 77 blanks.
    fullfilename(same, same, &valid);
    EXPECT_EQ(same, c.want + std::string(80 + std::string(c.name).size() - c.want.size(), ' '))
        << "in place '" << c.name << "'";
    EXPECT_EQ(valid, c.valid) << "in place '" << c.name << "'";
  }
  set_env("HOME", home ? saved_home.c_str() : nullptr);
  set_env("X", nullptr);
}

TEST(Fullfilename, OutputTooShortForTheName) {
  const std::string name(150, 'n');
  std::string out(120, '#');
  bool valid = true;
  // Made after the setup, so only fullfilename's output is caught; std::cout is restored when the
  // test ends.
  captured_output cap;
  fullfilename(name, out, &valid);
  EXPECT_EQ(out, std::string(120, '#'));
  EXPECT_FALSE(valid);
  const std::string text = cap.str();
  EXPECT_NE(text.find("[ERROR | "), std::string::npos) << text;
  EXPECT_NE(text.find("] FullFileName:\n    Outfile argument string length too small: 120\n"), std::string::npos)
      << text;
}

TEST(Fullfilename, ExpansionThatDoesNotFitIsNotValid) {
  // The value is 101 characters, so "$FFN_LONG/file.dat" would expand to 110 and cannot fit in 40.
  set_env("FFN_LONG", ("/" + std::string(100, 'L')).c_str());
  std::string out(40, ' ');
  bool valid = true;
  captured_output cap;
  fullfilename("$FFN_LONG/file.dat", out, &valid);
  EXPECT_FALSE(valid);
  EXPECT_EQ(out, "$FFN_LONG/file.dat" + std::string(22, ' '));  // not a cut-off path
  EXPECT_NE(cap.str().find("FullFileName:"), std::string::npos);

  // Same for a lone variable whose value is longer than the output.
  fullfilename("$FFN_LONG", out, &valid);
  // out still holds 40 characters from the first call, so the 9-character name comes back padded
  // with 31 blanks.
  EXPECT_FALSE(valid);
  EXPECT_EQ(out, "$FFN_LONG" + std::string(31, ' '));
}

// Only the first and last non-blank characters are removed, and only when they are the same quote
// (even one quote that is both). The dropped characters become blanks at the end, so the length
// stays: "  \"a b\"  " (9) gives "  a b" and four blanks. A mismatched pair, or a quote that is
// not the first non-blank character, leaves the text unchanged.
TEST(Unquote, OuterPairOnly) {
  EXPECT_EQ(unquote("  \"a b\"  "), "  a b    ");
  EXPECT_EQ(unquote("  \"   "), "      ");
  EXPECT_EQ(unquote("\"a\"b\""), "a\"b  ");
  EXPECT_EQ(unquote("'a\""), "'a\"");
  EXPECT_EQ(unquote("x'y'"), "x'y'");
  EXPECT_EQ(unquote(""), "");
}

TEST(PathRoutines, SplitAndRelative) {
  std::string path, base;
  bool rel = true;
  // The return value is the length of the path part with its trailing slash ("/a/b/" is 5) and 0
  // when there is none; trailing blanks are dropped from the base.
  EXPECT_EQ(splitfilename("/a/b/c.dat", path, base, &rel), 5);
  EXPECT_EQ(path, "/a/b/");
  EXPECT_EQ(base, "c.dat");
  EXPECT_FALSE(rel);
  path.clear();
  base.clear();
  EXPECT_EQ(splitfilename("c.dat   ", path, base, &rel), 0);
  EXPECT_EQ(path, "");
  EXPECT_EQ(base, "c.dat");
  EXPECT_TRUE(rel);

  struct tc {
    const char* name;
    bool relative;
  };
  // Blank names count as relative, as does "./" after blanks and tabs; names beginning with $ or ~
  // count as not relative.
  for (const tc& c : {tc{"", true}, tc{"  ", true}, tc{"/x", false}, tc{" \t./x", true}, tc{"$D/x", false},
                      tc{"~/x", false}, tc{"x/y", true}}) {
    EXPECT_EQ(file_name_is_relative(c.name), c.relative) << "'" << c.name << "'";
  }
}

TEST(PathRoutines, SimplifyPath) {
  // "." steps are dropped and each "dir/.." pair removed; a ".." with nothing left to cancel
  // stays, and "..x" is an ordinary component. "a/.." gives an empty string, while "a/b/.." keeps
  // the slash as "a/".
  const std::pair<const char*, const char*> cases[] = {
      {"./a/./b", "a/b"}, {"../a", "../a"},     {"a/b/../c", "a/c"},       {"/a/../x", "/x"},
      {"a/../c", "c"},    {"a/b/../../c", "c"}, {"../../x", "../../x"},    {"a/..x/y", "a/..x/y"},
      {"a/..", ""},       {"a/b/..", "a/"},     {"x/../../y", "../y"},
  };
  for (const auto& [in, want] : cases) {
    std::string out;
    simplify_path(in, out);
    EXPECT_EQ(out, want) << in;
  }
  // A pre-sized output keeps its 10 characters: "a/b" is followed by seven blanks.
  std::string fixed(10, '#');
  simplify_path("a/./b", fixed);
  EXPECT_EQ(fixed, "a/b       ");
}

TEST(PathRoutines, AppendSubdirectory) {
  // One slash joins the parts however they end or begin; a directory of ".", "./" or blanks is
  // dropped, and a blank subdirectory leaves the directory as it is.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a", "/b", "a/b"}, {"a/", "/b", "a/b"},
      {".", "b", "b"},   {"./", "b", "b"},   {"  ", "b", "b"},   {"a", "  ", "a"},
  };
  for (const auto& [dir, sub, want] : cases) {
    std::string out;
    // err starts true, so each call must clear it.
    bool err = true;
    append_subdirectory(dir, sub, out, err);
    EXPECT_EQ(out, want) << dir << " + " << sub;
    EXPECT_FALSE(err);
  }
}
