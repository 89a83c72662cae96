// The turn-by-turn acquisition dialogue driven through standard input on
// small raw-file trees: prompts and echoes, file-number answers, correction
// mode, the pair N and N - 1, bunch and pedestal bunch, the turn limit, the
// orbit store and "RDfiles_fitted.dat".
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "acquisition/text_files.hpp"
#include "acquisition/turn_by_turn.hpp"
#include "gain_fit/gain_fit_mod.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/settings.hpp"
#include "tests/tbt/tbt_test_fixture.hpp"
#include "tools/fixture_gen/nonlin_tables.hpp"

namespace {

using gain_fit::orbit_data;
using tbt_test::console;
using tbt_test::model_signal;

// The echo of the full input name: one line, all 100 characters of the
// field (trailing blanks kept).
std::string in_file_echo(const std::string& path) { return " in_file = " + support::ftext(path, 100) + "\n"; }

bool failed_run(int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }

class TurnByTurn : public ::testing::Test {
 protected:
  void SetUp() override {
    root = tbt_test::fresh_test_dir();
    outdir = root + "/out";
    std::filesystem::create_directories(outdir);
    gain_fit::reset_gain_fit_mod();
    acquisition::reset_turn_by_turn_state();
    acquisition::reset_text_files_state();
  }
  // A pair N, N - 1 of model files; file N - 1 has the BPMs in another
  // order (so other signals) and lacks 14W.
  void write_pair(int n, int turns) {
    auto a = tbt_test::model_spec(n, {"12W", "13W", "33E", "14W"}, {1, 3}, turns);
    fixture_gen::write_rawfile(root, a);
    auto b = tbt_test::model_spec(n - 1, {"13W", "12W", "33E"}, {1, 3}, turns);
    b.current_mA = 98.25f;
    fixture_gen::write_rawfile(root, b);
  }
  std::string run(const std::string& input, int n_nonlin = 0) {
    console con(input);
    acquisition::get_turn_by_turn(outdir, n_nonlin);
    return con.out();
  }
  std::string root, outdir;
};

// Scaled store value of a model signal read raw with pedestal 0, gain 1.
double stored(int inst, int bunch, int turn, int b) { return 1000.0 * std::round(model_signal(inst, bunch, turn, b)); }

TEST_F(TurnByTurn, WholeDialogueForARawPair) {
  fixture_gen::write_rawfile_number_file(root, 2501);
  write_pair(2500, 6);
  const std::string out = run("\n3\n1\n0\n\n");
  EXPECT_EQ(out,
            " file_name =   2500\n"
            " Turn by turn data file ? (def =   2500)  file_name =   2500\n"
            " number =         2500\n"
            " in_file = RD-002500.dat true number =         2500\n"
            "  tbt_file_type =            3\n"
            " Correct tbt data for gain and pedestal ? \n"
            " (1=no_correct, 2=pedestal correct, 3=gain and pedestal correct )  gain correct =            3\n"
            " CORRECTING OFF-BY-ONE PROBLEM...\n"
            " Note: Hard wired bpm names for south arc bpms. \n"
            " Success reading file    2500 total_current=    1.235E+02\n"
            " CORRECTING OFF-BY-ONE PROBLEM...\n"
            " Success reading file    2499 total_current=   9.8250E+01\n"
            " Bunch number?  bunch =          1\n"
            "Pedestal bunch number ? (0 if none) pedestal bunch =          0\n"
            "  There is no pedestal bunch\n"
            "         6 turns collected\n"
            " Limit turns to: (CR use all) ");
  EXPECT_EQ(std::string(support::trim_right(gain_fit::in_file_0)), "RD-002500.dat");
  EXPECT_EQ(gain_fit::gain_correct, 3);

  // 12W and 13W from file N - 1, 14W from file N (N - 1 lacks it), 33E from
  // N - 1 one turn on, its last turn empty and so rejected.
  const struct {
    int bpm, inst, lag, accepted;
  } bpms[] = {{12, 1, 0, 6}, {13, 0, 0, 6}, {14, 3, 0, 6}, {66, 2, 1, 5}};
  for (const auto& c : bpms) {
    for (int k = 1; k <= c.accepted; ++k)
      for (int b = 1; b <= 4; ++b)
        EXPECT_EQ(orbit_data(k).detector(c.bpm).button(b), stored(c.inst, 0, k - 1 + c.lag, b))
            << "BPM " << c.bpm << " orbit " << k << " button " << b;
    for (int k = c.accepted + 1; k <= 6; ++k) EXPECT_EQ(orbit_data(k).detector(c.bpm).button(1), 0.0);
  }
  // The orbit count is the largest count of any BPM: 33E (the last BPM)
  // has one turn fewer, and the others keep all of theirs.
  EXPECT_EQ(gain_fit::norbits, 6);
  EXPECT_EQ(gain_fit::dets(1), 12);
  EXPECT_EQ(gain_fit::dets(2), 13);
  EXPECT_EQ(gain_fit::dets(3), 14);
  EXPECT_EQ(gain_fit::dets(4), 66);
  EXPECT_EQ(gain_fit::dets(5), 0);
  EXPECT_EQ(gain_fit::bpm, 121);
  EXPECT_EQ(gain_fit::bpm_names(66), "33E             ");
  EXPECT_EQ(gain_fit::bpm_names(0), std::string(8, '\0') + std::string(8, ' '));
  for (int k = 1; k <= 6; ++k) EXPECT_DOUBLE_EQ(orbit_data(k).current, 98.25);
  for (int b : {0, 12, 120})
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(orbit_data(1).detector(b).true_gain(j), 1.0);
  EXPECT_EQ(orbit_data(3).detector(12).x, 0.0);

  EXPECT_EQ(tbt_test::read_file(outdir + "/RDfiles_fitted.dat"),
            "rdfile[1] =\"  2500\"\n"
            "norbits[1] =\"     6\"\n"
            "rdfile[2] =\"  2499\"\n"
            "norbits[2] =\"     6\"\n");
}

TEST_F(TurnByTurn, PedestalBunchThresholdAndRounding) {
  fixture_gen::write_rawfile_number_file(root, 2501);
  for (int n : {2500, 2499}) {
    auto spec = tbt_test::model_spec(n, {"12W"}, {1, 3}, 4);
    spec.instruments[0].gain_coeffs[0] = {16.0f, 16.0f, 16.0f, 16.0f};
    spec.rows = [](int, int bunch, int turn) {
      static const int rows[4][4] = {
          {2001, 2001, -2001, 2001},  // 124.0625 and -126.0625 after the pedestal: halves round away from zero
          {1615, 3000, 3000, 3000},   // 99.9375 on button 1: rejected
          {1616, 1616, 1616, 1616},   // exactly 100: accepted
          {3200, 3200, 3200, 3200}};
      fixture_gen::rawfile_row r;
      for (int b = 0; b < 4; ++b) r.button[static_cast<std::size_t>(b)] = bunch == 0 ? rows[turn][b] : 16;
      return r;
    };
    fixture_gen::write_rawfile(root, spec);
  }
  const std::string out = run("2500\n3\n1\n2\n\n");
  EXPECT_EQ(out.find("There is no pedestal bunch"), std::string::npos);
  const double want[3][4] = {
      {124063, 124063, 126063, 124063}, {100000, 100000, 100000, 100000}, {199000, 199000, 199000, 199000}};
  for (int k = 1; k <= 3; ++k)
    for (int b = 1; b <= 4; ++b) EXPECT_EQ(orbit_data(k).detector(12).button(b), want[k - 1][b - 1]) << k << " " << b;
  EXPECT_EQ(gain_fit::norbits, 3);
  EXPECT_EQ(orbit_data(4).detector(12).button(1), 0.0);
}

// Rows that hold no measurement never become orbits, in every correction
// mode, with and without a pedestal bunch and with nonlinear positions:
// with pedestals of 150 and gain coefficients 0.9 to 1.1 the correction of
// such a row would be a large signal. In both files of the pair, 12W has a
// malformed row (turn 3), 13W's block lacks its last two rows (turns 5 and
// 6 of the pedestal bunch) and the file ends before any row of 33E.
TEST_F(TurnByTurn, RowsNotMeasuredNeverBecomeOrbits) {
  fixture_gen::write_rawfile_number_file(root, 2501);
  fixture_gen::write_nonlin_tree(root, {});
  const std::vector<std::string> locs = {"12W", "13W", "33E"};
  auto spec = tbt_test::model_spec(2500, locs, {1, 3}, 6);
  for (std::size_t i = 0; i < locs.size(); ++i) {
    spec.instruments[i].pedestals[0] = {150.0f, 150.0f, 150.0f, 150.0f};
    spec.instruments[i].gain_coeffs[0] = {0.9f, 1.1f, 1.0f + 0.05f * static_cast<float>(i), 0.95f};
  }
  tbt_test::rebind_rows(spec);
  // The second bunch (bunch number 2 at the prompt) carries no beam: signals of 2.
  const auto beam = spec.rows;
  const auto cal = spec.instruments;
  spec.rows = [beam, cal](int inst, int bunch, int turn) {
    auto r = beam(inst, bunch, turn);
    const auto& c = cal[static_cast<std::size_t>(inst)];
    if (bunch == 1)
      for (std::size_t j = 0; j < 4; ++j) r.button[j] = fixture_gen::rawfile_adc(2.0, c.pedestals[0][j], c.gain_coeffs[0][j]);
    return r;
  };
  auto damaged = [](std::string t) {
    // 12W (the first block): its third row malformed.
    std::size_t row = t.find("--BEGIN DATA--\n") + 15;
    for (int k = 0; k < 2; ++k) row = t.find('\n', row) + 1;
    t.replace(row, t.find('\n', row) - row, "0       0000000     12x4     1000     1000     1000");
    // 13W: the last two rows of its block dropped.
    const std::size_t third = t.find("Location          : 33E");
    std::size_t cut = third;
    for (int k = 0; k <= 2; ++k) cut = t.rfind('\n', cut - 1);
    t = t.substr(0, cut + 1) + t.substr(third);
    // 33E: the file ends behind its data-start line.
    return t.substr(0, t.rfind("--BEGIN DATA--\n") + 15);
  };
  for (int n : {2500, 2499}) {
    spec.file_number = n;
    const std::string dir = fixture_gen::rawfile_tree(root) + "/" + fixture_gen::rawfile_subdir(n);
    std::filesystem::create_directories(dir);
    tbt_test::write_text(dir + fixture_gen::rawfile_name(n), damaged(fixture_gen::rawfile_text(spec)));
  }

  const struct {
    int mode, pedestal_bunch, nonlin;
    std::vector<int> turns_12, turns_13;  // the turns that become orbits
  } cases[] = {
      {3, 0, 0, {1, 2, 4, 5, 6}, {1, 2, 3, 4, 5, 6}}, {3, 2, 0, {1, 2, 4, 5, 6}, {1, 2, 3, 4}},
      {2, 2, 0, {1, 2, 4, 5, 6}, {1, 2, 3, 4}},       {1, 2, 0, {1, 2, 4, 5, 6}, {1, 2, 3, 4}},
      {3, 2, 6, {1, 2, 4, 5, 6}, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + ", pedestal bunch " + std::to_string(c.pedestal_bunch) +
                 ", nonlinear positions " + std::to_string(c.nonlin));
    gain_fit::reset_gain_fit_mod();
    acquisition::reset_turn_by_turn_state();
    const std::string out = run("2500\n" + std::to_string(c.mode) + "\n1\n" + std::to_string(c.pedestal_bunch) + "\n\n",
                                c.nonlin);
    // The button as the mode corrects it, less the pedestal bunch's.
    auto corrected = [&](int inst, int bunch, int turn, int b) {
      const std::size_t j = static_cast<std::size_t>(b - 1);
      const double ped = cal[static_cast<std::size_t>(inst)].pedestals[0][j];
      const double gain = cal[static_cast<std::size_t>(inst)].gain_coeffs[0][j];
      const double raw = spec.rows(inst, bunch, turn).button[j];
      return c.mode == 1 ? raw : c.mode == 2 ? raw - ped : (raw - ped) / gain;
    };
    for (const auto& [bpm, inst, turns] : {std::tuple{12, 0, c.turns_12}, std::tuple{13, 1, c.turns_13}}) {
      int k = 0;
      for (int t : turns) {
        ++k;
        for (int b = 1; b <= 4; ++b) {
          double v = corrected(inst, 0, t - 1, b);
          if (c.pedestal_bunch != 0) v -= corrected(inst, 1, t - 1, b);
          ASSERT_GE(std::abs(v), 100.0);
          EXPECT_EQ(orbit_data(k).detector(bpm).button(b), static_cast<double>(std::llround(std::abs(v) * 1000.0)))
              << "BPM " << bpm << " orbit " << k << " (turn " << t << ") button " << b;
        }
      }
      for (++k; k <= 6; ++k) EXPECT_EQ(orbit_data(k).detector(bpm).button(1), 0.0) << "BPM " << bpm << " orbit " << k;
    }
    // 33E has data in the record but no measured turn: listed, no orbit.
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(orbit_data(k).detector(66).button(1), 0.0) << "orbit " << k;
    EXPECT_EQ(gain_fit::dets(3), 66);
    EXPECT_EQ(gain_fit::norbits, static_cast<int>(std::max(c.turns_12.size(), c.turns_13.size())));
    EXPECT_NE(out.find(" Success reading file    2499"), std::string::npos) << out;
  }
}

TEST_F(TurnByTurn, FileNumberAnswers) {
  fixture_gen::write_rawfile_number_file(root, 2501);
  for (int n : {2500, 2498, 2300}) write_pair(n, 2);
  const struct {
    const char* answer;
    int n;
    const char* in_file_0;
  } cases[] = {{"", 2500, "RD-002500.dat"}, {"0", 2500, "0"},          {"x", 2500, "x"},
               {"-2", 2498, "-2"},          {"2300", 2300, "RD-002300.dat"}, {"0000", 2500, "RD-000000.dat"},
               {"  2300 and a comment", 2300, "RD-002300.dat"}};
  for (const auto& c : cases) {
    acquisition::reset_turn_by_turn_state();
    const std::string out = run(std::string(c.answer) + "\n1\n1\n0\n\n");
    EXPECT_NE(out.find(" true number = " + support::fmt_i(c.n, 12) + "\n"), std::string::npos)
        << "answer \"" << c.answer << "\":\n"
        << out;
    EXPECT_NE(out.find(" Success reading file " + support::fmt_i(c.n - 1, 7)), std::string::npos) << c.answer;
    EXPECT_EQ(std::string(support::trim_right(gain_fit::in_file_0)), c.in_file_0) << c.answer;
  }
}

TEST_F(TurnByTurn, NextRequestOffersThePreviousNumberAndTheLimitIsAskedOnce) {
  fixture_gen::write_rawfile_number_file(root, 2501);
  write_pair(2500, 8);
  auto small = tbt_test::model_spec(2400, {"12W"}, {1}, 3);
  fixture_gen::write_rawfile(root, small);
  small.file_number = 2399;
  fixture_gen::write_rawfile(root, small);

  std::string out = run("2500\n1\n1\n0\n5\n");
  EXPECT_EQ(gain_fit::norbits, 5);
  EXPECT_EQ(orbit_data(5).detector(13).button(1), stored(0, 0, 4, 1));

  out = run("\n1\n1\n0\n");
  EXPECT_NE(out.find("(def =   2500)"), std::string::npos) << out;
  EXPECT_EQ(out.find("turns collected"), std::string::npos);

  out = run("2400\n1\n1\n0\n");
  EXPECT_EQ(out.find("Limit turns"), std::string::npos);
  EXPECT_EQ(gain_fit::norbits, 3);
  // 13W is not in this pair: none of its orbits 1..3 may still hold the
  // first pair's readings.
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(orbit_data(k).detector(13).button(1), 0.0) << k;
    EXPECT_EQ(orbit_data(k).detector(12).button(1), stored(0, 0, k - 1, 1)) << k;
  }
  EXPECT_EQ(gain_fit::dets(1), 12);
  EXPECT_EQ(gain_fit::dets(2), 0);
  EXPECT_EQ(tbt_test::read_file(outdir + "/RDfiles_fitted.dat"),
            "rdfile[1] =\"  2500\"\nnorbits[1] =\"     5\"\n"
            "rdfile[2] =\"  2499\"\nnorbits[2] =\"     5\"\n"
            "rdfile[3] =\"  2500\"\nnorbits[3] =\"     5\"\n"
            "rdfile[4] =\"  2499\"\nnorbits[4] =\"     5\"\n"
            "rdfile[5] =\"  2400\"\nnorbits[5] =\"     3\"\n"
            "rdfile[6] =\"  2399\"\nnorbits[6] =\"     3\"\n");
}

TEST_F(TurnByTurn, NegativeTurnLimitKeepsNoTurnAndBringsNoOrbits) {
  fixture_gen::write_rawfile_number_file(root, 2501);
  write_pair(2500, 4);
  // Orbits of an earlier request that this one must not leave behind.
  gain_fit::norbits = 4;
  orbit_data(2).detector(12).button(1) = 555000;
  const std::string out = run("2500\n1\n1\n0\n-1\n");
  EXPECT_EQ(gain_fit::norbits, 0);
  EXPECT_NE(out.find(" No turn of the bunch was accepted: this request adds no orbits\n"), std::string::npos) << out;
  EXPECT_EQ(gain_fit::dets(1), 12);  // a BPM with data but no accepted turn is still listed
}

TEST_F(TurnByTurn, UnknownBunchIsAskedAgain) {
  fixture_gen::write_rawfile_number_file(root, 2501);
  write_pair(2500, 2);
  // Empty lines are passed over at the bunch questions.
  const std::string out = run("2500\n1\n5\n0\n\n\n2\n0\n\n");
  EXPECT_NE(out.find(" Bunch number?  bunch =          5\n"
                     "Pedestal bunch number ? (0 if none) pedestal bunch =          0\n"
                     " there is data for bunches          1    2\n"
                     " try again\n"
                     " Bunch number?  bunch =          2\n"),
            std::string::npos)
      << out;
  // Bunch number 2 is the file's bunch 3 (second bunch ordinal).
  EXPECT_EQ(orbit_data(1).detector(12).button(3), stored(1, 1, 0, 3));
}

// Pattern numbers 5 and 6 both make bunch number 3; the later bunch of the
// record is the one used; the pedestal bunch is matched the same way.
TEST_F(TurnByTurn, TwoPatternNumbersShareOneBunchNumber) {
  fixture_gen::write_rawfile_number_file(root, 2501);
  for (int n : {2500, 2499}) fixture_gen::write_rawfile(root, tbt_test::model_spec(n, {"12W"}, {1, 5, 6}, 2));
  ASSERT_NE(model_signal(0, 1, 0, 3), model_signal(0, 2, 0, 3));
  run("2500\n1\n3\n0\n\n");
  EXPECT_EQ(orbit_data(1).detector(12).button(3), stored(0, 2, 0, 3));

  gain_fit::reset_gain_fit_mod();
  const std::string out = run("2500\n1\n1\n3\n");
  EXPECT_NE(out.find(" pedestal bunch =          3\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("There is no pedestal bunch"), std::string::npos) << out;
}

// A bunch pattern that enables fewer bunches than the file records leaves
// the last bunch without a pattern number: its number is 0. The pedestal
// answer 0 still means no pedestal bunch, and the signals are the bunch's own.
TEST_F(TurnByTurn, PedestalAnswerZeroIsNoneWhenABunchHasNoPatternNumber) {
  fixture_gen::write_rawfile_number_file(root, 2501);
  for (int n : {2500, 2499}) {
    const auto spec = tbt_test::model_spec(n, {"12W"}, {1, 3, 5}, 2);
    std::string text = fixture_gen::rawfile_text(spec);
    const std::string all = " 15 \n", two = " 5 \n";  // register 0: bunches 1, 3, 5 -> 1, 3
    ASSERT_NE(text.find(all), std::string::npos);
    text.replace(text.find(all), all.size(), two);
    const std::string dir = fixture_gen::rawfile_tree(root) + "/" + fixture_gen::rawfile_subdir(n);
    std::filesystem::create_directories(dir);
    tbt_test::write_text(dir + fixture_gen::rawfile_name(n), text);
  }
  const std::string out = run("2500\n1\n1\n0\n\n");
  EXPECT_NE(out.find(" pedestal bunch =          0\n  There is no pedestal bunch\n"), std::string::npos) << out;
  for (int t = 1; t <= 2; ++t)
    for (int b = 1; b <= 4; ++b) EXPECT_EQ(orbit_data(t).detector(12).button(b), stored(0, 0, t - 1, b)) << t << " " << b;
}

TEST_F(TurnByTurn, CorrectionAnswerOutsideTheModesKeepsGainAndPedestal) {
  fixture_gen::write_rawfile_number_file(root, 2501);
  write_pair(2500, 2);
  const std::string out = run("2500\n7\n1\n0\n\n");
  EXPECT_NE(out.find(" gain correct =            7\n"), std::string::npos);
  EXPECT_EQ(gain_fit::gain_correct, 3);
}

TEST_F(TurnByTurn, MissingRawFileEndsTheRunWithAFailure) {
  fixture_gen::write_rawfile_number_file(root, 2501);
  fixture_gen::write_rawfile(root, tbt_test::model_spec(2700, {"12W"}, {1}, 2));  // 2699 is missing
  for (const auto& [answer, msg] : {std::pair{"2800", " error reading file    2800\n"},
                                    std::pair{"2700", " error reading file    2699\n"}}) {
    EXPECT_EXIT(
        {
          std::cout.rdbuf(std::cerr.rdbuf());
          console con(std::string(answer) + "\n1\n");
          std::cout.rdbuf(std::cerr.rdbuf());
          acquisition::get_turn_by_turn(outdir, 0);
          std::exit(0);
        },
        failed_run, msg);
  }
}

TEST_F(TurnByTurn, AnswersThatAreNotNumbersEndTheRun) {
  fixture_gen::write_rawfile_number_file(root, 2501);
  write_pair(2500, 2);
  for (const char* input : {"abcd\n", "-x\n", "2500\nfoo\n", "2500\n1\nbunch\n", "2500\n1\n"}) {
    EXPECT_EXIT(
        {
          console con(input);
          acquisition::get_turn_by_turn(outdir, 0);
          std::exit(0);
        },
        failed_run, "")
        << input;
  }
}

TEST_F(TurnByTurn, NameOfNoKnownKindBringsNoOrbits) {
  fixture_gen::write_rawfile_number_file(root, 2501);
  gain_fit::norbits = 7;
  const std::string out = run("my_orbits.dat\n");
  EXPECT_NE(out.find(" number =      -999999\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" Unknown kind of turn-by-turn file: my_orbits.dat"), std::string::npos) << out;
  EXPECT_EQ(gain_fit::norbits, 0);
  EXPECT_EQ(std::string(support::trim_right(gain_fit::in_file_0)), "my_orbits.dat");
  // The name is offered again, not an unusable number.
  const std::string again = run("\n");
  EXPECT_NE(again.find("(def = my_orbits.dat)"), std::string::npos) << again;
}

TEST_F(TurnByTurn, MoreAcceptedTurnsThanTheStoreHoldsAreCapped) {
  fixture_gen::write_rawfile_number_file(root, 2501);
  for (int n : {2500, 2499}) fixture_gen::write_rawfile(root, tbt_test::model_spec(n, {"12W"}, {1}, 3005));
  const std::string out = run("2500\n1\n1\n0\n\n");
  EXPECT_NE(out.find("      3005 turns collected\n"), std::string::npos);
  EXPECT_NE(out.find(" WARNING: more accepted turns than the orbit store holds; only the first 3000 of each BPM are kept\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(gain_fit::norbits, 3000);
  EXPECT_EQ(orbit_data(3000).detector(12).button(2), stored(0, 0, 2999, 2));
}

TEST_F(TurnByTurn, ExpertMultipliersScaleTheRequestsOrbits) {
  fixture_gen::write_rawfile_number_file(root, 2501);
  write_pair(2500, 2);
  tbt_test::write_text(root + "/mult.dat",
                       "! BPM  b1 b2 b3 b4\n"
                       "12 2.0 1.0 0.5 1.0\n"
                       "6000 9 9 9 9\n"
                       "13 3.0\n"
                       "14 3.0 3.0 3.0 3.0\n");
  gain_fit::expert = true;
  // The name is typed relative to the working directory: the answer field
  // holds 100 characters, which a deep build directory would pass.
  const std::string typed = std::filesystem::relative(root + "/mult.dat").string();
  ASSERT_LT(typed.size(), 100u) << typed;
  const std::string out = run("2500\n1\n1\n0\n\ny\n" + typed + "\n");
  EXPECT_NE(out.find("          12      2.0000      1.0000      0.5000      1.0000\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" BPM number 6000 outside 0 to 5000: line ignored\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n  arbitrary multipliers applied\n"), std::string::npos) << out;
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(orbit_data(k).detector(12).button(1), 2.0 * stored(1, 0, k - 1, 1));
    EXPECT_EQ(orbit_data(k).detector(12).button(3), 0.5 * stored(1, 0, k - 1, 3));
    EXPECT_EQ(orbit_data(k).detector(14).button(1), stored(3, 0, k - 1, 1));  // after the short line: not read
  }
}

TEST(RdFileList, TenthEntryTakesTwoDigits) {
  const std::string dir = tbt_test::fresh_test_dir();
  gain_fit::reset_gain_fit_mod();
  acquisition::reset_turn_by_turn_state();
  gain_fit::norbits = 1234567;  // wider than the field
  for (int k = 1; k <= 9; ++k) acquisition::write_rdfile_list(2000 + k, dir);
  gain_fit::norbits = 42;
  acquisition::write_rdfile_list(2010, dir);
  const std::string text = tbt_test::read_file(dir + "/RDfiles_fitted.dat");
  EXPECT_NE(text.find("rdfile[9] =\"  2009\"\nnorbits[9] =\"******\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("rdfile[10] = \"  2010 \"\nnorbits[10] = \"    42 \"\n"), std::string::npos) << text;
}

// The archive copies come from the tbt_archive_fixture set-up test, which
// every case of this suite requires (tests/tbt/tests.cmake).
using TbtArchiveProbe = TurnByTurn;

TEST_F(TbtArchiveProbe, EarlierVersionCopyIsReadAsText) {
  fixture_gen::write_rawfile_number_file(root, 2601);
  const std::string out = run("2600\n");
  const std::string path = settings::archive_rd_dir() + "/02/RD-002600.dat";
  EXPECT_NE(out.find(in_file_echo(path) + "  tbt_file_type =            2\n"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("Correct tbt data"), std::string::npos);
  EXPECT_EQ(orbit_data(2).detector(12).button(1), 2100000.0);  // b1, the second value of the line
  EXPECT_EQ(gain_fit::norbits, 2);
}

TEST_F(TbtArchiveProbe, ShortCopyIsProbedWithoutFault) {
  fixture_gen::write_rawfile_number_file(root, 2621);
  const std::string out = run("2620\n");
  EXPECT_NE(out.find("  tbt_file_type =            2\n"), std::string::npos) << out;
  EXPECT_EQ(gain_fit::norbits, 0);
}

TEST_F(TbtArchiveProbe, CopyOfTheCurrentLayoutMeansARawFile) {
  fixture_gen::write_rawfile_number_file(root, 2611);
  write_pair(2610, 3);
  const std::string out = run("2610\n1\n1\n0\n\n");
  EXPECT_NE(out.find("  tbt_file_type =            3\n"), std::string::npos) << out;
  EXPECT_EQ(out.find(" in_file = " + settings::archive_rd_dir()), std::string::npos);
  EXPECT_EQ(gain_fit::norbits, 3);
}

TEST_F(TbtArchiveProbe, NamesOfTheOlderKinds) {
  fixture_gen::write_rawfile_number_file(root, 2601);
  std::string out = run("RDe-002630.dat\n");
  EXPECT_NE(out.find(in_file_echo(settings::archive_rd_dir() + "/02/RDe-002630.dat") +
                     "  tbt_file_type =            4\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(orbit_data(1).detector(13).button(4), 3300000.0);
  EXPECT_EQ(gain_fit::norbits, 1);

  out = run("tbpm_29_tbtest.dat\n");
  EXPECT_NE(out.find(in_file_echo(settings::archive_tbpm_dir() + "/29/tbpm_29_tbtest.dat") +
                     "  tbt_file_type =            1\n"),
            std::string::npos)
      << out;
  // The same name again as the default: no number is made of it.
  out = run("\n");
  EXPECT_NE(out.find("(def = tbpm_29_tbtest.dat)"), std::string::npos) << out;
  EXPECT_NE(out.find("  tbt_file_type =            1\n"), std::string::npos) << out;
}

TEST(RdFileList, ListThatCannotBeCreatedEndsTheRun) {
  const std::string dir = tbt_test::fresh_test_dir() + "/no_such_directory";
  EXPECT_EXIT(
      {
        acquisition::write_rdfile_list(2001, dir);
        std::exit(0);
      },
      failed_run, "no_such_directory/RDfiles_fitted.dat");
}

}  // namespace
