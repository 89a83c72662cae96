// A run under a file-size limit (ulimit -f) too small for its tables: the
// write that passes the limit fails and the run ends naming the file, with
// exit status 1, in place of being killed by the signal of the limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e_util.hpp"

TEST(FileSizeLimit, WriteBeyondTheLimitEndsTheRunNamingTheFile) {
  const std::string wd = e2e::fresh_dir();
  const std::string online = std::string(MORVELIN_SOURCE_DIR) + "/sample-data/online";
  // The shipped raw pair 3175/3174, no positions, correction 3, bunch 1, no
  // pedestal bunch, every turn, BPM 1: its raw-data table alone is larger
  // than the 8 blocks of 512 bytes allowed.
  const auto r = e2e::run("/bin/sh", {"-c", "ulimit -f 8 && exec \"$0\"", e2e::program()}, wd,
                          "T\n0\n3175\n3\n1\n0\n\nn\n1\n", online);
  EXPECT_EQ(r.status, 1) << r.output;
  const auto at = r.output.find(" ERROR: cannot write file ");
  ASSERT_NE(at, std::string::npos) << r.output;
  EXPECT_NE(r.output.find(": File too large\n", at), std::string::npos) << r.output;
}
