#include "tools/fixture_gen/sim_files.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tools/bpm_model/bpm_model.hpp"

namespace fixture_gen {

namespace fs = std::filesystem;

std::vector<sim_line> model_sim_lines(int n, const std::array<double, 4>& gain, unsigned long long seed,
                                      double half_range, double intensity) {
  bpm_model::rng r(seed);
  std::vector<sim_line> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    sim_line l;
    l.x = r.uniform(-half_range, half_range);
    l.y = r.uniform(-half_range, half_range);
    const double q = intensity * r.uniform(0.8, 1.2);
    const auto s = bpm_model::button_signals(l.x, l.y, q, gain);
    for (std::size_t k = 0; k < 4; ++k) l.button[k] = std::llround(s[k]);
    l.gain = gain;
    out.push_back(l);
  }
  return out;
}

std::string format_sim_line(const sim_line& l) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%10.5f %10.5f %8lld %8lld %8lld %8lld %9.6f %9.6f %9.6f %9.6f", l.x, l.y,
                l.button[0], l.button[1], l.button[2], l.button[3], l.gain[0], l.gain[1], l.gain[2], l.gain[3]);
  return buf;
}

void write_sim_file(const std::string& path, const std::vector<sim_line>& lines,
                    const std::vector<sim_insert>& raw_lines) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream f(path);
  if (!f) throw std::runtime_error("cannot write " + path);
  f << "         x          y       b1       b2       b3       b4        g1        g2        g3        g4\n";
  for (std::size_t i = 0; i <= lines.size(); ++i) {
    for (const auto& r : raw_lines)
      if (r.at == i) f << r.text << '\n';
    if (i < lines.size()) f << format_sim_line(lines[i]) << '\n';
  }
}

std::array<double, 4> sim_true_gains(int k) {
  bpm_model::rng r(0x51D0000ull + static_cast<unsigned long long>(k));
  std::array<double, 4> g{};
  for (auto& v : g) v = std::round(r.uniform(0.85, 1.15) * 1.0e4) / 1.0e4;
  return g;
}

// The fixed test tree:
//   exp_0, exp_1, exp_2   5, 7 and 6 data lines, each behind a header; exp_1
//                         also holds a comment line with an "x" in its middle
//   (exp_3 is missing: a series from 0 to any later name ends there)
//   exp_4                 3 data lines, an empty line, 2 more data lines
//   exp_5                 2 data lines, then a line with a word where b2 stands
//   exp_20 .. exp_24      300 model lines each, true gains sim_true_gains(k)
//   exp_30                1200 data lines (more than the fit uses)
//   exp_40                3003 data lines (more than the store holds)
//   exp_50, exp_51        300 model lines each, one button at 0.5 and one at 1.6
//                         (gains far outside the gain plot's usual axis)
//   exp_60 .. exp_64      1000, 300, 50, 1000 and 7 model lines: a series of
//                         files of different lengths
void write_sim_fixture_tree(const std::string& root) {
  const std::string dir = root + "/" + sim_subdir + "/";
  fs::remove_all(dir);
  auto file = [&](int n) { return dir + "exp_" + std::to_string(n) + ".txt"; };

  write_sim_file(file(0), model_sim_lines(5, sim_true_gains(0), 100));
  write_sim_file(file(1), model_sim_lines(7, sim_true_gains(1), 101), {{3, "# next block of samples"}});
  write_sim_file(file(2), model_sim_lines(6, sim_true_gains(2), 102));
  write_sim_file(file(4), model_sim_lines(5, sim_true_gains(4), 104), {{3, ""}});
  {
    auto lines = model_sim_lines(3, sim_true_gains(5), 105);
    const std::string bad = "  1.0  2.0  1000  abc  1000  1000  1.0  1.0  1.0  1.0";
    lines.pop_back();
    write_sim_file(file(5), lines, {{2, bad}});
  }
  for (int n = 20; n <= 24; ++n)
    write_sim_file(file(n), model_sim_lines(300, sim_true_gains(n), 1000 + static_cast<unsigned long long>(n)));
  write_sim_file(file(30), model_sim_lines(1200, sim_true_gains(30), 130));
  // A weak and a strong button, far outside the usual gain plot axis.
  write_sim_file(file(50), model_sim_lines(300, {1.0, 0.5, 1.0, 1.0}, 150));
  write_sim_file(file(51), model_sim_lines(300, {1.0, 1.0, 1.6, 1.0}, 151));
  write_sim_file(file(40), model_sim_lines(3003, sim_true_gains(40), 140));
  const int lengths[] = {1000, 300, 50, 1000, 7};
  for (int n = 60; n <= 64; ++n)
    write_sim_file(file(n), model_sim_lines(lengths[n - 60], sim_true_gains(n), 1000 + static_cast<unsigned long long>(n)));
}

void write_sim_sample_tree(const std::string& root, int nbpm, int nlines) {
  const std::string dir = root + "/" + sim_subdir + "/";
  for (int n = 0; n < nbpm; ++n)
    write_sim_file(dir + "exp_" + std::to_string(n) + ".txt",
                   model_sim_lines(nlines, sim_true_gains(n), 7000 + static_cast<unsigned long long>(n)));
}

}  // namespace fixture_gen
