// Test helpers for the turn-by-turn record, reader and acquisition: a private
// directory per test with its own TROV_ONLINE tree, raw data files made from
// the physical BPM model, and the console swapped for strings.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/bpm_model/bpm_model.hpp"
#include "tools/fixture_gen/rawfile_writer.hpp"

namespace tbt_test {

// A fresh directory under the build tree, named after the running test,
// which also becomes TROV_ONLINE.
inline std::string fresh_test_dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  const std::filesystem::path dir = std::filesystem::path(MORVELIN_BINARY_DIR) / "tmp" / "tbt" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  setenv("TROV_ONLINE", dir.c_str(), 1);
  return dir.string();
}

// Beam of one instrument, bunch and turn (all counted from 0): a position
// that moves by millimetres from turn to turn, so a turn or button taken from
// the wrong place shows, and an intensity that differs per bunch.
struct beam {
  double x, y, intensity;
};
inline beam model_beam(int inst, int bunch, int turn) {
  return {8.0 * std::sin(0.7 * turn + inst), 6.0 * std::cos(0.45 * turn + 2.0 * inst + bunch),
          20000.0 * (1.0 + 0.25 * bunch)};
}
inline std::array<double, 4> model_gains(int inst) {
  return {1.0, 1.0 + 0.02 * (inst + 1), 0.97, 1.0 - 0.01 * inst};
}
// Signal of physical button b (1..4).
inline double model_signal(int inst, int bunch, int turn, int b) {
  const beam m = model_beam(inst, bunch, turn);
  return bpm_model::button_signals(m.x, m.y, m.intensity, model_gains(inst))[static_cast<std::size_t>(b - 1)];
}
// Shaker phase counts of a turn (0-based), the same for every instrument.
inline int shaker_a(int turn) { return (7 * turn + 3) % 512; }
inline int shaker_b(int turn) { return (11 * turn + 5) % 512; }

// Binds the row source: the model's signals through each instrument's
// calibration, raw = round(pedestal + gain * signal). Call it again after
// changing an instrument's calibration.
inline void rebind_rows(fixture_gen::rawfile_spec& spec) {
  auto instruments = spec.instruments;
  spec.rows = [instruments](int inst, int bunch, int turn) {
    const auto& in = instruments[static_cast<std::size_t>(inst)];
    fixture_gen::rawfile_row r;
    for (int b = 1; b <= 4; ++b) {
      const auto j = static_cast<std::size_t>(b - 1);
      r.button[j] = fixture_gen::rawfile_adc(model_signal(inst, bunch, turn, b), in.pedestals[0][j], in.gain_coeffs[0][j]);
    }
    r.phase_word = fixture_gen::rawfile_phase_word(shaker_a(turn), shaker_b(turn));
    return r;
  };
}

// A raw data file of the model with pedestals 0 and gain coefficients 1.
inline fixture_gen::rawfile_spec model_spec(int file_number, const std::vector<std::string>& locations,
                                            std::vector<int> bunches, int turns) {
  fixture_gen::rawfile_spec spec;
  spec.file_number = file_number;
  spec.bunches = std::move(bunches);
  spec.num_turns = turns;
  spec.condx = 7000 + file_number % 1000;
  spec.current_mA = 123.5f;
  for (const auto& loc : locations) {
    fixture_gen::rawfile_instrument in;
    in.location = loc;
    spec.instruments.push_back(in);
  }
  rebind_rows(spec);
  return spec;
}

// Standard input and output swapped for strings while alive.
class console {
 public:
  explicit console(const std::string& input) : in_(input) {
    old_in_ = std::cin.rdbuf(in_.rdbuf());
    old_out_ = std::cout.rdbuf(out_.rdbuf());
  }
  ~console() { restore(); }
  void restore() {
    if (old_in_) std::cin.rdbuf(old_in_);
    if (old_out_) std::cout.rdbuf(old_out_);
    old_in_ = nullptr;
    old_out_ = nullptr;
  }
  std::string out() const { return out_.str(); }

 private:
  std::istringstream in_;
  std::ostringstream out_;
  std::streambuf* old_in_ = nullptr;
  std::streambuf* old_out_ = nullptr;
};

inline std::string read_file(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void write_text(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

}  // namespace tbt_test
