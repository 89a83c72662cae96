// Readers of stored orbits and of the older turn-by-turn text files meeting a
// FIFO (whose open would wait for a writer) or a link to /dev/zero (bytes
// without end) in place of their file: the file is named and the read ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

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
