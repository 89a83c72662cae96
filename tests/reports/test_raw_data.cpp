#include <gtest/gtest.h>

#include "gain_fit/gain_fit_mod.hpp"
#include "report_test_util.hpp"
#include "reports/raw_data.hpp"

namespace gf = gain_fit;
using namespace report_test;

namespace {

gf::buttons4 buttons(double a, double b, double c, double d) {
  gf::buttons4 v;
  v(1) = a, v(2) = b, v(3) = c, v(4) = d;
  return v;
}
}  // namespace

// Two orbits of BPM 3 (the second with buttons summing to zero) then one of
// BPM 5: the first table byte for byte, the second started with its own
// header; the constant shown is the one in force when a table starts.
TEST(RawDataTable, GoldenTableAndTableChange) {
  gf::reset_gain_fit_mod();
  const std::string dir = fresh_dir();
  const auto files = two_files();
  gf::bpm = 3;
  gf::const_ = 0.25;
  auto& o1 = gf::orbit_data(1).detector(3);
  o1.x = 0.1, o1.y = 0.2;
  o1.true_gain = buttons(1, 2, 0.5, 1);
  auto& o2 = gf::orbit_data(2).detector(3);
  o2.x = -1, o2.y = 0.5;
  std::string name = padded(" 12W2  x", 100);
  reports::write_bpm_raw_data(dir, 3, name, 1, buttons(100, 200, 300, 400), files, 2, 1.0);
  reports::write_bpm_raw_data(dir, 3, name, 2, buttons(2, -1, 0.5, -1.5), files, 2, 1.0);
  gf::bpm = 5;
  gf::const_ = 9.0;
  std::string name5 = padded("5W", 100);
  reports::write_bpm_raw_data(dir, 5, name5, 1, buttons(1, 1, 1, 1), files, 0, 1.0);
  reports::close_bpm_raw_data();

  EXPECT_EQ(slurp(dir + "/BPM_12W2.dat"),
            "mfiles= 2; array file[ 2]\n"
            "file[ 1]= \"RD-003175.dat\"\n"
            "file[ 2]= \"RD-003174.dat\"\n"
            "&button_sums\n"
            " BPM =     3\n"
            " true_gain =   0.1000E+01  0.2000E+01  0.5000E+00  0.1000E+01\n"
            "   const =   0.2500E+00\n"
            "   delta_h =  0.  \n"
            "   delta_v =  0.  \n"
            "#/\n"
            "\n"
            "\n"
            "#                                                              Bpmpm.G X                                "
            "                             \n"
            "#           x           y     Bpmmp.G     Bpmpm.G     Bppmm.G   Bppmm.G/I           I    button 1    "
            "button 2    button 3    button 4\n"
            "  0.1000E+00  0.2000E+00  0.0000E+00 -0.2000E+00 -0.4000E+00  0.8000E-01  0.1000E+01  0.1000E+03  0.2000E+03 "
            " 0.3000E+03  0.4000E+03\n"
            " -0.1000E+01  0.5000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.1000E+01  0.2000E+01 -0.1000E+01 "
            " 0.5000E+00 -0.1500E+01\n");
  // files_so_far = 0: two zeros and no file lines; buttons (1,1,1,1) give zero
  // combinations.
  const std::string t5 = slurp(dir + "/BPM_5W.dat");
  EXPECT_EQ(t5.substr(0, t5.find('\n') + 1), "mfiles= 0; array file[ 0]\n");
  EXPECT_NE(t5.find("&button_sums\n BPM =     5\n"), std::string::npos);
  EXPECT_NE(t5.find("   const =   0.9000E+01\n"), std::string::npos);
  EXPECT_NE(t5.find("\n  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.1000E+01"),
            std::string::npos);
  EXPECT_EQ(name.substr(0, 8), "12W2  x ");
}

// The normalised columns are the signed vectors divided by the button sum
// element by element, then summed: a diagonal combination that is zero in
// integers shows the rounding of the divided terms, and the horizontal
// column of the second orbit rounds to 0.1612 where the sum divided once
// would give 0.1613 (values worked out separately in double precision).
TEST(RawDataTable, NormalisedColumnsDivideEachButtonBeforeSumming) {
  gf::reset_gain_fit_mod();
  const std::string dir = fresh_dir();
  const auto files = two_files();
  gf::bpm = 8;
  std::string name = padded("8W", 100);
  reports::write_bpm_raw_data(dir, 8, name, 1, buttons(2328, 554, 2434, 660), files, 0, 1.0);
  reports::write_bpm_raw_data(dir, 8, name, 2, buttons(1124, 388, 1663, 1625), files, 0, 1.0);
  reports::close_bpm_raw_data();
  const std::string t = slurp(dir + "/BPM_8W.dat");
  EXPECT_NE(t.find("\n  0.0000E+00  0.0000E+00  0.1388E-16  0.5937E+00 -0.3548E-01 -0.2106E-01  0.1000E+01"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("\n  0.0000E+00  0.0000E+00  0.1454E+00  0.1612E+00 -0.3700E+00 -0.5966E-01  0.1000E+01"),
            std::string::npos)
      << t;
}
