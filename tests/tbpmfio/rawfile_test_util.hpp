// Shared fixtures of the raw-file library tests.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tools/fixture_gen/rawfile_writer.hpp"

namespace rawfile_test {

// A fresh private directory for the running test, with TROV_ONLINE set to
// its "online" subdirectory.
inline std::string fresh_dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string dir = std::string(MORVELIN_BINARY_DIR) + "/tmp/tbpmfio_" + info->test_suite_name() + "_" +
                          info->name();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/online");
  ::setenv("TROV_ONLINE", (dir + "/online").c_str(), 1);
  return dir;
}

// Value of physical button `button` (1..4) of instrument i, bunch ordinal b
// and turn t: every card, bunch, turn and instrument differs.
inline std::int32_t value(int i, int b, int t, int button) {
  return 10000 * (i + 1) + 1000 * (b + 1) + 10 * t + button;
}

// Two instruments "12W" and "9E", bunches 1 and 3 (pattern register 0 = 5),
// three turns; bunch ordinal 1 is sampled by timing block 1.
inline fixture_gen::rawfile_spec small_spec(int file_number) {
  fixture_gen::rawfile_spec s;
  s.file_number = file_number;
  s.bunches = {3, 1};
  s.num_turns = 3;
  s.condx = 77;
  s.current_mA = 12.5f;
  fixture_gen::rawfile_instrument a;
  a.location = "12W";
  a.pedestals = {{{1.5f, 2.5f, 3.5f, 4.5f}, {10.0f, 20.0f, 30.0f, 40.0f}}};
  a.gain_coeffs = {{{1.0f, 2.0f, 4.0f, 8.0f}, {0.5f, 0.25f, 2.0f, 1.0f}}};
  fixture_gen::rawfile_instrument b = a;
  b.location = "9E";
  s.instruments = {a, b};
  s.rows = [](int i, int b, int t) {
    fixture_gen::rawfile_row r;
    for (int k = 1; k <= 4; ++k) r.button[static_cast<std::size_t>(k - 1)] = value(i, b, t, k);
    r.phase_word = fixture_gen::rawfile_phase_word(10 * t + i, 100 + t, 7 + b);
    r.timing_block = b;
    return r;
  };
  return s;
}

// Writes `text` as the whole file. An existing file is overwritten in place
// and then cut to the text's length: emptying it first would make the file
// system flush it to disk at every rewrite, which the sweeps over damaged
// files, rewriting one file thousands of times, would wait for.
inline std::string write_text(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && ::ftruncate(fd, static_cast<off_t>(text.size())) == 0;
  if (fd >= 0) ok = ::close(fd) == 0 && ok;
  EXPECT_TRUE(ok) << "cannot write " << path;
  return path;
}

// Replaces the first occurrence of `from` (which must occur) by `to`.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto p = text.find(from);
  EXPECT_NE(p, std::string::npos) << from;
  if (p != std::string::npos) text.replace(p, from.size(), to);
  return text;
}

// 1-based number of the line holding the first occurrence of `needle`.
inline long line_of(const std::string& text, const std::string& needle) {
  const auto p = text.find(needle);
  EXPECT_NE(p, std::string::npos) << needle;
  long n = 1;
  for (std::size_t i = 0; i < p && i < text.size(); ++i) n += text[i] == '\n';
  return n;
}

}  // namespace rawfile_test
