// Readers of stored orbits and of the older turn-by-turn text files meeting a
// FIFO (whose open would wait for a writer) or a link to /dev/zero (bytes
// without end) in place of their file: the file is named and the read ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "acquisition/fake_data.hpp"
#include "acquisition/stored_orbit.hpp"
#include "acquisition/text_files.hpp"
#include "gain_fit/gain_fit_mod.hpp"
#include "tests/acquisition/child_capture.hpp"

namespace fs = std::filesystem;
namespace gf = gain_fit;
using namespace acquisition;

TEST(NonRegularReaders, StoredOrbitAndOlderTextFiles) {
  const fs::path dir = fs::path(MORVELIN_BINARY_DIR) / "tmp" / "NonRegularReaders";
  fs::remove_all(dir);
  fs::create_directories(dir / "orbits" / "23");
  const fs::path butns_fifo = dir / "orbits" / "23" / "butns.123401";
  ASSERT_EQ(mkfifo(butns_fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "orbits" / "23" / "butns.123402");
  const fs::path text_fifo = dir / "RD-002500.fifo";
  ASSERT_EQ(mkfifo(text_fifo.c_str(), 0600), 0);
  const fs::path text_zero = dir / "tbpm_05_001.zero";
  fs::create_symlink("/dev/zero", text_zero);

  struct tc {
    const char* reader;
    std::function<void()> read;
    fs::path file;
  };
  const auto stored = [&](int orbit) {
    return [&dir, orbit] {
      set_stored_orbit_root((dir / "orbits").string());
      double current = 0;
      read_orbit(orbit, gf::orbit_data(1), current);
    };
  };
  const auto text = [](void (*reader)(), const fs::path& p) {
    return [reader, p] {
      gf::in_file = p.string();
      reader();
    };
  };
  const tc cases[] = {
      {"stored orbit, FIFO", stored(123401), butns_fifo},
      {"stored orbit, /dev/zero", stored(123402), dir / "orbits" / "23" / "butns.123402"},
      {"earlier RD- text file, FIFO", text(read_turn_by_turn, text_fifo), text_fifo},
      {"earlier RD- text file, /dev/zero", text(read_turn_by_turn, text_zero), text_zero},
      {"first-generation text file, FIFO", text(read_turn_by_turn_tbpm1, text_fifo), text_fifo},
      {"first-generation text file, /dev/zero", text(read_turn_by_turn_tbpm1, text_zero), text_zero},
  };
  for (const auto& c : cases) {
    const auto r = acquisition_test::run_child(
        [&] {
          alarm(20);  // a read that waits or runs on for ever ends by this signal
          c.read();
        },
        dir / "out");
    EXPECT_FALSE(WIFSIGNALED(r.status)) << c.reader << "\n" << r.out;
    EXPECT_NE(r.out.find(c.file.string()), std::string::npos) << c.reader << ": the file is not named\n" << r.out;
  }
}

// Simulated files of the fixed simulated-data tree: a FIFO or a link to
// /dev/zero in a series is not read; the series ends there, naming it.
TEST(NonRegularReaders_SimTree, SimulatedFile) {
  const fs::path sim = fs::path(MORVELIN_FIXTURE_DIR) / "sim/inputs_1000random_xy_and_timing_offset";
  ASSERT_TRUE(fs::is_directory(sim)) << "the simulated-data fixture tree is missing";
  const fs::path dir = fs::path(MORVELIN_BINARY_DIR) / "tmp" / "NonRegularReaders_SimTree";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path fifo = sim / "exp_9001.txt", zero = sim / "exp_9002.txt";
  fs::remove(fifo);
  fs::remove(zero);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", zero);
  for (const char* name : {"exp_9001.txt", "exp_9002.txt"}) {
    const auto r = acquisition_test::run_child(
        [&] {
          alarm(20);  // a read that waits or runs on for ever ends by this signal
          fs::current_path(dir);
          std::istringstream answers(std::string(name) + "\n" + name + "\n");
          std::cin.rdbuf(answers.rdbuf());
          get_fake_data();
        },
        dir / "out");
    EXPECT_TRUE(r.exited_ok()) << name << "\n" << r.out;
    EXPECT_NE(r.out.find(std::string(" No simulated file ") + name + " in " + sim.string()), std::string::npos)
        << name << "\n" << r.out;
  }
  fs::remove(fifo);
  fs::remove(zero);
}
