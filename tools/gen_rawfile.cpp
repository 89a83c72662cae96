// Writes raw BPM data files (RD-nnnnnn.dat) with button values from the
// four-button BPM model: a beam oscillating turn by turn, per-BPM true
// gains, pedestals and gain coefficients.
//
//   gen_rawfile ROOT FIRST_NUMBER [options]
//     --files K          K consecutive files FIRST_NUMBER, FIRST_NUMBER+1, ... (1)
//     --instruments N    number of instruments (113)
//     --names FILE       location names, one per line (default BPM001, BPM002, ...)
//     --bunches a,b,...  recorded bunch numbers (1)
//     --turns T          turns per bunch (1024)
//     --seed S           random seed (1)
//     --number-file V    also write ROOT/instr/data/tbpmII/raw/file.idx holding V
// Files go to ROOT/instr/data/tbpmII/raw/NN/; the conditions number of each
// file is its file number.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/bpm_model/bpm_model.hpp"
#include "tools/fixture_gen/rawfile_writer.hpp"

namespace {

int usage() {
  std::cerr << "usage: gen_rawfile ROOT FIRST_NUMBER [--files K] [--instruments N] [--names FILE]"
               " [--bunches a,b,...] [--turns T] [--seed S] [--number-file V]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string root = argv[1];
  const int first = std::atoi(argv[2]);
  int files = 1, ninst = 113, turns = 1024, number_file = -1;
  unsigned long long seed = 1;
  std::vector<int> bunches{1};
  std::vector<std::string> names;
  // Options are read in pairs; a last option that has no value after it is dropped without a
  // message, and any unknown option ends the run with the usage text.
  for (int a = 3; a + 1 < argc; a += 2) {
    const std::string opt = argv[a], val = argv[a + 1];
    if (opt == "--files") files = std::atoi(val.c_str());
    else if (opt == "--instruments") ninst = std::atoi(val.c_str());
    else if (opt == "--turns") turns = std::atoi(val.c_str());
    else if (opt == "--seed") seed = std::strtoull(val.c_str(), nullptr, 10);
    else if (opt == "--number-file") number_file = std::atoi(val.c_str());
    else if (opt == "--bunches") {
      bunches.clear();
      std::stringstream ss(val);
      std::string item;
      while (std::getline(ss, item, ',')) bunches.push_back(std::atoi(item.c_str()));
    } else if (opt == "--names") {
      std::ifstream f(val);
      std::string line;
      while (std::getline(f, line))
        if (!line.empty()) names.push_back(line);
    } else {
      return usage();
    }
  }
  // Zero turns pass this check, but a FIRST_NUMBER below 1, fewer than one file or instrument, or
  // an empty bunch list do not.
  if (first < 1 || files < 1 || ninst < 1 || turns < 0 || bunches.empty()) return usage();
  // A names file sets the instrument count and overrides --instruments.
  if (!names.empty()) ninst = static_cast<int>(names.size());

  // All random draws come from this one generator in a fixed order (gains, offsets, phases, then
  // pedestals and coefficients per instrument), so the same seed gives the same model, and
  // reordering the draws changes every value after them.
  bpm_model::rng rng(seed);
  struct bpm {
    std::array<double, 4> true_gain;
    double x0, y0, phase_x, phase_y;
  };
  std::vector<bpm> model(static_cast<std::size_t>(ninst));
  fixture_gen::rawfile_spec spec;
  spec.bunches = bunches;
  spec.num_turns = turns;
  for (int i = 0; i < ninst; ++i) {
    bpm& m = model[static_cast<std::size_t>(i)];
    for (double& g : m.true_gain) g = rng.uniform(0.9, 1.1);
    m.x0 = rng.uniform(-2.0, 2.0);
    m.y0 = rng.uniform(-1.0, 1.0);
    m.phase_x = rng.uniform(0.0, 6.283185307179586);
    m.phase_y = rng.uniform(0.0, 6.283185307179586);
    fixture_gen::rawfile_instrument in;
    char buf[16];
    std::snprintf(buf, sizeof buf, "BPM%03d", i + 1);
    in.location = names.empty() ? buf : names[static_cast<std::size_t>(i)];
    for (int tb = 0; tb < 2; ++tb)
      for (int k = 0; k < 4; ++k) {
        // Pedestals are rounded to quarter units, e.g. a draw of 137.63 gives 550.52, rounds to
        // 551, and is stored as 137.75.
        in.pedestals[static_cast<std::size_t>(tb)][static_cast<std::size_t>(k)] =
            static_cast<float>(std::round(rng.uniform(100.0, 200.0) * 4.0) / 4.0);
        // Gain coefficients are rounded to three decimals, e.g. 1.04372 becomes 1.044.
        in.gain_coeffs[static_cast<std::size_t>(tb)][static_cast<std::size_t>(k)] =
            static_cast<float>(std::round(rng.uniform(0.9, 1.1) * 1000.0) / 1000.0);
      }
    spec.instruments.push_back(in);
  }
  // The tunes and amplitudes are shared by all instruments; each BPM differs only in its offsets,
  // phases and gains.
  const double nu_x = 0.52, nu_y = 0.59, amp_x = 3.0, amp_y = 1.5, intensity = 40000.0;
  int n_written = 0;
  for (int f = 0; f < files; ++f) {
    spec.file_number = first + f;
    spec.condx = first + f;
    // The callback captures the model and spec by reference and gives the row of instrument i,
    // bunch b and turn t.
    spec.rows = [&](int i, int b, int t) {
      const bpm& m = model[static_cast<std::size_t>(i)];
      const auto& in = spec.instruments[static_cast<std::size_t>(i)];
      // Turns of file f are shifted by 4096 * f, so each file of a run starts the oscillation at a
      // different point.
      const double tt = static_cast<double>(t + 4096 * f);
      const double x = m.x0 + amp_x * std::cos(6.283185307179586 * nu_x * tt + m.phase_x);
      const double y = m.y0 + amp_y * std::cos(6.283185307179586 * nu_y * tt + m.phase_y);
      // Intensity grows by 5% per bunch number, e.g. bunch 2 gives 40000 * 1.10 = 44000.
      const double q = intensity * (1.0 + 0.05 * b);
      const auto s = bpm_model::button_signals(x, y, q, m.true_gain);
      fixture_gen::rawfile_row r;
      // ADC values use only the first pedestal and coefficient set of the instrument.
      for (int k = 0; k < 4; ++k)
        r.button[static_cast<std::size_t>(k)] = fixture_gen::rawfile_adc(
            s[static_cast<std::size_t>(k)], in.pedestals[0][static_cast<std::size_t>(k)],
            in.gain_coeffs[0][static_cast<std::size_t>(k)]);
      // The phase counts are the fractional tune advance in 512ths, masked to 0..511, e.g. nu_x =
      // 0.52 at tt = 3 gives 1.56, then 0.56 * 512 = 286.72, which rounds to 287.
      const int px = static_cast<int>(std::lround(512.0 * std::fmod(nu_x * tt, 1.0))) & 511;
      const int py = static_cast<int>(std::lround(512.0 * std::fmod(nu_y * tt, 1.0))) & 511;
      r.phase_word = fixture_gen::rawfile_phase_word(px, py, 0);
      return r;
    };
    std::cout << fixture_gen::write_rawfile(root, spec) << "\n";
    ++n_written;
  }
  // The number file is written only when --number-file gave a value of 0 or more; the default of
  // -1 skips it.
  if (number_file >= 0) std::cout << fixture_gen::write_rawfile_number_file(root, number_file) << "\n";
  return n_written == files ? 0 : 1;
}
