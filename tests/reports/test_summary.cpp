/*
 * Checks the two run summary tables, _out and _err, that are written for each BPM. write_rd_out
 * and write_rd_err read the shared gain_fit state (bpm, norbits, gain, bpm_names, orbit true
 * gains, in_file_0, gain_correct). On the first call each writes the file list and a header, then
 * one line per call, until close_summary_tables ends the tables. Both tables are named after the
 * file part of in_file_0 and placed in the output directory.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "gain_fit/gain_fit_mod.hpp"
#include "report_test_util.hpp"
#include "reports/summary.hpp"

namespace gf = gain_fit;
using namespace report_test;

namespace {
// Sets elements 1 to 4, the 1-based button slots that these tables use.
template <class A>
void set4(A& a, double v1, double v2, double v3, double v4) {
  a(1) = v1, a(2) = v2, a(3) = v3, a(4) = v4;
}
}  // namespace

// Both run tables over two BPMs: headers once, one line per call, names cut
// to 12 characters, a zero gain shown as 0 (not Inf), a single orbit's
// spread exactly 0; the simulated path's input name "/inputs...dat" puts the
// tables inside the output directory.
TEST(SummaryTables, GoldenOutAndErrTables) {
  gf::reset_gain_fit_mod();
  const std::string dir = fresh_dir();
  const auto files = two_files();
  // The leading slash tests that only the file part of the name is used, so the tables land in dir
  // and not at the root.
  gf::in_file_0 = padded("/inputs_1000random_xy_and_timing_offset.dat", 100);
  gf::gain_correct = 3;
  const std::string type = padded("gain_and_pedestal_correction", 100);
  gf::bpm_names(7) = padded("EXP_7", 16);
  // Sixteen characters, of which the table shows only the first 12.
  gf::bpm_names(8) = "ABCDEFGHIJKLMNOP";
  set4(gf::orbit_data(1).detector(7).true_gain, 1, 0.5, 2, 1);

  gf::bpm = 7;
  gf::norbits = 2;
  // The gain columns show gain(1)/gain(k): here 1, 0.5, 2 and 0.25.
  set4(gf::gain, 1, 2, 0.5, 4);
  gf::buttons4 coeff;
  set4(coeff, 0.5, 1.0, -0.25, 0.125);
  // button ave is 18/2 = 9 and its rms is sqrt(164/2 - 81) = 1, with norbits = 2. For BPM 8, 5/1 =
  // 5 gives sqrt(25 - 25) = 0.
  reports::write_rd_out(dir, -0.5, 0.5, 0.0, 0.25, 3.5, 18.0, 164.0, coeff, 2, files, type);
  gf::pass_table gs;
  set4(gs(1), 1, 2, 4, 0.5);
  set4(gs(2), 2, 2, 2, 2);
  set4(gs(3), 1, 0, 1, 1);
  set4(gs(4), 3, 1, 1, 1);
  gf::pass_values chis;
  set4(chis, 1, 2, 3, 4);
  gf::vec5 avg, rms;
  set4(avg, 1, 1.5, 1.25, 1.75);
  set4(rms, 0, 0.1, 0.2, 0.3);
  // Each pass shows gain(1)/gain(k) and its chi-square: pass 4 (3,1,1,1) gives 1, 3, 3, 3, and
  // pass 3's zero gain prints as 0.
  reports::write_rd_err(dir, gs, chis, avg, rms, 2, files);

  gf::bpm = 8;
  gf::norbits = 1;
  // The zero gain(2) must show as 0 in the table, not as infinity.
  set4(gf::gain, 1, 0, 1, 1);
  set4(coeff, 0, 0, 0, 0);
  // The header went out on the first call, so this type text never appears in the table.
  reports::write_rd_out(dir, 0, 0, 0, 0, 0, 5.0, 25.0, coeff, 0, files, "changed");  // header not rewritten
  reports::close_summary_tables();

  const std::string base = dir + "/inputs_1000random_xy_and_timing_offset.dat";
  EXPECT_EQ(slurp(base + "_out"),
            "mfiles= 2; array file[ 2]\n"
            "file[ 1]= \"RD-003175.dat\"\n"
            "file[ 2]= \"RD-003174.dat\"\n"
            " gain_correct =   3, gain_and_pedestal_correction to tbt data\n"
            " ! BPM        h_min       h_max h_max-h_min       v_min       v_max v_max-v_min     gain(1)     gain(2)     "
            "gain(3)     gain(4)       coeff                          chis                          name      button ave "
            "rms but ave                     true_gain\n"
            "      7 -5.0000E-01  5.0000E-01  1.0000E+00  0.0000E+00  2.5000E-01  2.5000E-01  1.0000E+00  5.0000E-01  "
            "2.0000E+00  2.5000E-01  5.0000E-01  1.0000E+00 -2.5000E-01  1.2500E-01  3.5000E+00    EXP_7             "
            "9.0000E+00  1.0000E+00  1.0000E+00  5.0000E-01  2.0000E+00  1.0000E+00\n"
            "      8  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  1.0000E+00  0.0000E+00  "
            "1.0000E+00  1.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00    ABCDEFGHIJKL      "
            "5.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00\n");
  EXPECT_EQ(slurp(base + "_err"),
            "mfiles= 2; array file[ 2]\n"
            "file[ 1]= \"RD-003175.dat\"\n"
            "file[ 2]= \"RD-003174.dat\"\n"
            "   bpm                                  1/gain                    chis                                  "
            "1/gain                    chis                                  1/gain                    chis          "
            "                        1/gain                    chis                          average gain            "
            "                            rms_gain               true_gain\n"
            "      7     1.0000E+00  5.0000E-01  2.5000E-01  2.0000E+00  1.0000E+00     1.0000E+00  1.0000E+00  "
            "1.0000E+00  1.0000E+00  2.0000E+00     1.0000E+00  0.0000E+00  1.0000E+00  1.0000E+00  3.0000E+00     "
            "1.0000E+00  3.0000E+00  3.0000E+00  3.0000E+00  4.0000E+00      1.0000E+00  1.5000E+00  1.2500E+00  "
            "1.7500E+00  0.0000E+00  1.0000E-01  2.0000E-01  3.0000E-01    EXP_7         1.0000E+00  5.0000E-01  "
            "2.0000E+00  1.0000E+00\n");
  // Checks that nothing was written at the root path that in_file_0 names.
  EXPECT_FALSE(std::filesystem::exists("/inputs_1000random_xy_and_timing_offset.dat_out"));
}

// The input name's directory part never leads out of the output directory.
TEST(SummaryTables, InputNameKeepsOnlyItsFilePart) {
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"RD-003175.dat", "RD-003175.dat"},
      {"/inputs_1000random_xy_and_timing_offset.dat", "inputs_1000random_xy_and_timing_offset.dat"},
      {"../../etc/x.dat", "x.dat"},
      {"0", "0"},
  };
  // The name arrives padded to 100 characters and comes back with its trailing blanks gone and
  // with no directory part, so "../../etc/x.dat" gives "x.dat".
  for (const auto& c : cases) EXPECT_EQ(reports::input_table_name(padded(c.in, 100)), c.want) << c.in;
}
