/*
 * Tests the console prompt routines read_string, strget, in4get, list_read and read_answer_line,
 * plus trv_bell and pause_length. The console helper swaps the buffers of std::cin and std::cout
 * for string streams while it lives, so each case feeds a scripted answer and reads back the
 * prompt written. Nested consoles undo each other in reverse order as their destructors run.
 * End-of-input cases run as death tests: at_end_of_input gives std::cin an empty stream and sends
 * std::cout to std::cerr, where EXPECT_EXIT looks for the prompt and error text.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/fortran_format.hpp"
#include "support/prompts.hpp"

using namespace support;

namespace {

// Feeds `input` to std::cin and captures std::cout while it lives.
class console {
 public:
  explicit console(const std::string& input) : in_(input) {
    // The old buffers are saved so the destructor can put them back.
    old_in_ = std::cin.rdbuf(in_.rdbuf());
    old_out_ = std::cout.rdbuf(out_.rdbuf());
  }
  ~console() {
    std::cin.rdbuf(old_in_);
    std::cout.rdbuf(old_out_);
    // Reading to the end sets eof or fail bits on std::cin, which would make every later read in
    // the test run fail.
    std::cin.clear();
  }
  std::string out() const { return out_.str(); }

 private:
  std::istringstream in_;
  std::ostringstream out_;
  std::streambuf* old_in_;
  std::streambuf* old_out_;
};

// The abnormal end of an input error: a non-zero status or a signal.
bool ended_abnormally(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) != 0 : WIFSIGNALED(status); }

// Runs `body` with an empty standard input, standard output sent to the
// standard error stream that the death test checks.
template <class F>
void at_end_of_input(F body) {
  std::istringstream empty;
  std::cin.rdbuf(empty.rdbuf());
  // EXPECT_EXIT matches its pattern against the child's standard error, so the prompt must be
  // written there to be seen.
  std::cout.rdbuf(std::cerr.rdbuf());
  body();
}

}  // namespace

TEST(ReadString, AnswerLeftJustifiedOrDefault) {
  struct tc {
    std::string answer, want;
  };
  const tc cases[] = {
      {"   abc def\n", "abc def"},
      {"\n", "dflt"},
      {" \t  \t\n", "dflt"},
      {"\tMixed Case  words", "Mixed Case  words"},  // no final line end
  };
  // Leading blanks and tabs are dropped and inner blanks are kept. The result is padded with
  // blanks to the string's length, and a blank answer takes the default.
  for (const auto& c : cases) {
    console con(c.answer);
    // Filling with '#' shows that the whole string is rewritten.
    std::string s(20, '#');
    read_string("Which file? ", "dflt", s);
    EXPECT_EQ(con.out(), "Which file? ");
    EXPECT_EQ(s, std::string(c.want) + std::string(20 - c.want.size(), ' ')) << "answer '" << c.answer << "'";
  }
}

TEST(ReadString, AnswerAndDefaultTakeTheLengthOfTheText) {
  {
    // The answer is cut to the string's 10 characters, and in the next block the default is cut to
    // 4.
    console con("0123456789abc\n");
    std::string s(10, ' ');
    read_string("q ", "", s);
    EXPECT_EQ(s, "0123456789");
  }
  {
    console con("\n");
    std::string s(4, ' ');
    read_string("q ", "default", s);
    EXPECT_EQ(s, "defa");
  }
  {
    console con("  x\n");
    std::string s;  // no length yet: 100 characters
    read_string("q ", "", s);
    EXPECT_EQ(s, "x" + std::string(99, ' '));
  }
}

TEST(ReadStringDeathTest, EndOfInputIsAnInputErrorOnStandardInput) {
  EXPECT_EXIT(at_end_of_input([] {
                std::string s(10, ' ');
                read_string("Name? ", "d", s);
              }),
              ended_abnormally, "Name\\? (.|\n)*standard input");
}

TEST(Strget, PromptWithDefaultAndAnswers) {
  struct tc {
    std::string prompt, old, input, shown, want;
  };
  // A final '@', after trailing blanks are dropped, becomes "<CR = old>: ". An '@' elsewhere is
  // left as it stands, and the prompt gets a leading blank. A blank answer keeps the old value
  // unless that value is blank. At end of input the result is "EXIT".
  const tc cases[] = {
      {"File@", "fake.dat", "\n", " File<CR = fake.dat>: ", "fake.dat"},
      {"File@", "fake.dat", "other.dat\n", " File<CR = fake.dat>: ", "other.dat"},
      {"File@  ", "fake.dat", "  lead\n", " File<CR = fake.dat>: ", "  lead"},  // leading blanks stay
      {"Mail a@b now", "x", "   \n", " Mail a@b now ", "x"},
      {"", "dflt", "\n", " <CR = dflt>: ", "dflt"},
      {"   ", "", "\n", " <CR = >: ", ""},
      {"Name@", "   ", "  \n", " Name<CR = >: ", "  "},  // blank answer to a blank default stays blank
      {"First fake file name (e.g. exp_0.txt)", "exp_1.txt", "", " First fake file name (e.g. exp_0.txt) ",
       "EXIT"},
  };
  for (const auto& c : cases) {
    console con(c.input);
    std::string got = c.old;
    strget(c.prompt, got);
    EXPECT_EQ(con.out(), c.shown) << "prompt '" << c.prompt << "'";
    EXPECT_EQ(got, c.want) << "prompt '" << c.prompt << "'";
  }
}

TEST(Strget, LongDefaultIsShownAndKeptWhole) {
  const std::string old = "/very/long/" + std::string(120, 'd') + "/exp_120.txt";
  console con("\n");
  std::string got = old;
  // A long default is neither cut in the prompt nor in the result.
  strget("Last fake file name@", got);
  EXPECT_EQ(con.out(), " Last fake file name<CR = " + old + ">: ");
  EXPECT_EQ(got, old);
}

TEST(In4get, AcceptedAnswersForOneInteger) {
  struct tc {
    std::string answer;
    int want;
  };
  // An empty answer or QUIT leaves n as it was. '!' starts a comment, commas separate values, and
  // words after the needed values are ignored.
  const tc cases[] = {
      {"5\n", 5},         {"\n", 0},           {"QUIT\n", 0}, {"QUIT   \n", 0}, {"! nothing\n", 0},
      {"5 abc\n", 5},     {"+3\n", 3},         {"  -4  \n", -4}, {"12 ! note\n", 12}, {"7,8,9\n", 7},
      {"5 \"quoted\" x\n", 5},
  };
  for (const auto& c : cases) {
    console con(c.answer);
    int n = 0;
    in4get(" Compute positions (x,y) using nonlin BPM for N orbits (def N=0) ", n);
    EXPECT_EQ(n, c.want) << "answer '" << c.answer << "'";
    // The prompt is written with a blank in front, its trailing blanks cut to one.
    EXPECT_EQ(con.out(), "  Compute positions (x,y) using nonlin BPM for N orbits (def N=0) ")
        << "answer '" << c.answer << "'";
  }
}

TEST(In4get, RejectedAnswersAreEchoedAndAskedAgain) {
  struct tc {
    std::string answer, echo;
  };
  // A rejected answer is echoed with a leading blank and "<- retry or QUIT", then the prompt is
  // asked again. 2e1 and 1.5 are not accepted as integers.
  const tc cases[] = {
      {"x", "  x<- retry or QUIT\n"},
      {"1.5", "  1.5<- retry or QUIT\n"},
      {"\"5\"", "  \"5<- retry or QUIT\n"},  // the echo runs to the token's last character
      {"2e1", "  2e1<- retry or QUIT\n"},
      {"5 1.2.3 ! c", "  5 1.2.3<- retry or QUIT\n"},  // malformed beyond the asked values
      {" QUIT", "   QUIT<- retry or QUIT\n"},           // QUIT only from the first column
      {"quit", "  quit<- retry or QUIT\n"},
  };
  for (const auto& c : cases) {
    // The extra "4" line gives a valid second answer, so the retry loop ends.
    console con(c.answer + "\n4\n");
    int n = 0;
    in4get("Limit turns to: (CR use all)  ", n);
    EXPECT_EQ(n, 4) << "answer '" << c.answer << "'";
    const std::string prompt = " Limit turns to: (CR use all) ";
    EXPECT_EQ(con.out(), prompt + c.echo + prompt) << "answer '" << c.answer << "'";
  }
}

TEST(In4get, SeveralIntegersKeepTheirValuesUnlessGiven) {
  {
    // With fewer values than integers asked, the rest keep their values. Tabs, blanks and commas
    // all separate values, and values past the ninth are ignored.
    console con("7\n");
    int a = 1, b = 2;
    in4get("a b", a, b);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 2);
  }
  {
    console con("7,8\n");
    int a = 1, b = 2;
    in4get("a b", a, b);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 8);
  }
  {
    console con("1\t2 3,4 5 6 7 8 9 10 11\n");
    int v[9] = {};
    in4get("nine", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(v[i], i + 1);
  }
  {
    console con("x 2\nQUIT\n");  // QUIT after a rejected answer keeps everything
    int a = 1, b = 2;
    in4get("a b", a, b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
  }
}

TEST(In4get, LongAnswersAreReadWhole) {
  // A number past column 256 and an answer of more tokens than values.
  console con(std::string(290, ' ') + "12345\n");
  int n = 0;
  in4get("N", n);
  EXPECT_EQ(n, 12345);

  std::string many;
  for (int i = 1; i <= 40; ++i) many += std::to_string(i) + " ";
  console con2(many + "\n");
  int a = 0, b = 0;
  in4get("a b", a, b);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
}

TEST(In4get, WithoutIntegersNothingIsWrittenOrRead) {
  console con("5\n");
  // With no integers to fill, the routine neither prompts nor reads, so the "5" is still unread.
  in4get_v("never shown", {});
  EXPECT_EQ(con.out(), "");
  std::string rest;
  std::getline(std::cin, rest);
  EXPECT_EQ(rest, "5");
}

TEST(In4getDeathTest, EndOfInputIsAnInputErrorOnStandardInput) {
  EXPECT_EXIT(at_end_of_input([] {
                int n = 3;
                in4get("N?", n);
              }),
              ended_abnormally, " N\\? (.|\n)*standard input");
}

// An answer typed with CR LF line ends, or with a NUL byte and more text
// behind it, gives every prompt routine what the plain LF answer gives: the
// carriage return belongs to the line end, and the answer ends at the NUL
// as the name handed to the file system does.
TEST(AnswerLineEnds, CrLfAndNulAnswersReadAsTheLfAnswer) {
  struct tc {
    const char* routine;
    std::string lf_input;  // one answer line per question, LF line ends
    std::function<std::string()> ask;
    std::string want;
  };
  const tc cases[] = {
      {"read_string", "  exp_0.txt\n",
       [] {
         std::string s(12, '#');
         read_string("q ", "dflt", s);
         return s;
       },
       "exp_0.txt   "},
      {"read_string, blank answer takes the default", "\n",
       [] {
         std::string s(6, '#');
         read_string("q ", "dflt", s);
         return s;
       },
       "dflt  "},
      {"strget", "exp_22.txt\n",
       [] {
         std::string s = "exp_20.txt";
         strget("Last fake file name@", s);
         return s;
       },
       "exp_22.txt"},
      {"strget, blank answer keeps the old value", "\n",
       [] {
         std::string s = "exp_20.txt";
         strget("Last fake file name@", s);
         return s;
       },
       "exp_20.txt"},
      {"in4get", "3175\n",
       [] {
         int n = 0;
         in4get("N", n);
         return std::to_string(n);
       },
       "3175"},
      {"in4get, QUIT keeps the value", "QUIT\n",
       [] {
         int n = 9;
         in4get("N", n);
         return std::to_string(n);
       },
       "9"},
      {"free-format word and integer", "yes\n42\n",
       [] {
         std::string w(4, ' ');
         int n = 0;
         EXPECT_EQ(list_read(std::cin, w), list_status::ok);
         EXPECT_EQ(list_read(std::cin, n), list_status::ok);
         return w + "|" + std::to_string(n);
       },
       "yes |42"},
  };
  auto with_line_ends = [](const std::string& lf, const std::string& end) {
    std::string t;
    for (char c : lf) t += c == '\n' ? end : std::string(1, c);
    return t;
  };
  for (const auto& c : cases) {
    // The four line ends are LF, CR LF, a NUL followed by text and LF, and a NUL followed by text
    // and CR LF. The NUL strings are built with explicit lengths so the text after the NUL is
    // kept.
    for (const std::string& end : {std::string("\n"), std::string("\r\n"), std::string("\0_err.dat\n", 10),
                                  std::string("\0x\r\n", 4)}) {
      console con(with_line_ends(c.lf_input, end));
      EXPECT_EQ(c.ask(), c.want) << c.routine << ", line end " << testing::PrintToString(end);
    }
  }
}

TEST(AnswerLineEnds, ReadAnswerLine) {
  struct tc {
    std::string input;
    std::vector<std::string> lines;
  };
  // Every carriage return just before the LF is dropped, and a line with no final LF is still
  // returned without its trailing CR. Text after a NUL is dropped up to the line end.
  const tc cases[] = {
      {"a\r\nb\n", {"a", "b"}},
      {"a\r\r\n\r\n", {"a", ""}},
      {"in\rside\r\n", {"in\rside"}},  // only the line end's carriage returns go
      {std::string("name\0_out\nlast", 14), {"name", "last"}},
      {std::string("\0\n", 2), {""}},
      {"no line end\r", {"no line end"}},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.input);
    std::vector<std::string> got;
    for (std::string l; read_answer_line(in, l);) got.push_back(l);
    EXPECT_EQ(got, c.lines) << testing::PrintToString(c.input);
  }
}

TEST(PauseAndBell, BellLineAndPauses) {
  {
    console con("");
    trv_bell();
    // The bell line is a blank, the BEL character, then a line end.
    EXPECT_EQ(con.out(), " \a\n");
  }
  // The pauses asked of nanosleep, not timed: milli_sleep(100) pauses for
  // 0.001 x 100 s.
  struct pause_case {
    double delay;
    bool pauses;
    int seconds, nanoseconds;
  };
  // 2.5 splits into 2 s and 500000000 ns. Zero, negative and NaN delays give no pause.
  const pause_case cases[] = {
      {0.001 * 100, true, 0, 100000000}, {2.5, true, 2, 500000000}, {1.0, true, 1, 0},
      {0.0, false, 0, 0},                {-2.5, false, 0, 0},       {std::nan(""), false, 0, 0},
  };
  for (const pause_case& c : cases) {
    // The span starts at -1 so a written value can be told apart; it is checked only when a pause
    // is reported.
    pause_span span{-1, -1};
    EXPECT_EQ(pause_length(c.delay, span), c.pauses) << c.delay;
    if (c.pauses) {
      EXPECT_EQ(span.seconds, c.seconds) << c.delay;
      EXPECT_EQ(span.nanoseconds, c.nanoseconds) << c.delay;
    }
  }
}
