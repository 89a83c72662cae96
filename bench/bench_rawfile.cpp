// Reading speed of the raw BPM data file reader against a baseline that
// only reads the same file line by line with fgets.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "tbpmfio/api/tbpm_rawfile.hpp"
#include "tools/fixture_gen/rawfile_writer.hpp"

namespace {

// 113 instruments x `bunches` bunches x 3000 turns, written once per run.
const std::string& bench_file(int bunches) {
  // Paths are cached per bunch count, so each file is written once per run and shared by both
  // benchmarks. A std::map node does not move on insertion, so a returned reference stays valid.
  static std::map<int, std::string> files;
  auto it = files.find(bunches);
  if (it != files.end()) return it->second;
  const std::string root = std::filesystem::temp_directory_path().string() + "/bench_rawfile";
  fixture_gen::rawfile_spec s;
  // Distinct file numbers per bunch count: 1801 for one bunch, 1804 for four.
  s.file_number = 1800 + bunches;
  s.num_turns = 3000;
  s.bunches.clear();
  // Bunch numbers 1, 5, 9, 13 for four bunches.
  for (int b = 0; b < bunches; ++b) s.bunches.push_back(1 + 4 * b);
  for (int i = 0; i < 113; ++i) {
    fixture_gen::rawfile_instrument in;
    in.location = "B" + std::to_string(i + 1);
    // Every instrument gets the same pedestals and gain coefficients.
    in.pedestals = {{{100.5f, 101.5f, 102.5f, 103.5f}, {100.5f, 101.5f, 102.5f, 103.5f}}};
    in.gain_coeffs = {{{1.01f, 0.99f, 1.02f, 0.98f}, {1.0f, 1.0f, 1.0f, 1.0f}}};
    s.instruments.push_back(in);
  }
  s.rows = [](int i, int b, int t) {
    fixture_gen::rawfile_row r;
    for (int k = 0; k < 4; ++k)
      r.button[static_cast<std::size_t>(k)] = 20000 + 37 * i + 11 * b + (t * 7919 + k * 104729) % 5000;
    r.phase_word = fixture_gen::rawfile_phase_word(t % 512, (3 * t) % 512, t % 256);
    return r;
  };
  return files[bunches] = fixture_gen::write_rawfile(root, s);
}

void BM_read_rawfile(benchmark::State& state) {
  const std::string& path = bench_file(static_cast<int>(state.range(0)));
  // The size is read once; bytes processed is that size times the iteration count.
  const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
  for (auto _ : state) {
    // A nonzero return counts as a failed read; the benchmark is marked and stopped.
    if (tbpmfio::tbpm_read_rawfile_from_fullfilename(path.c_str()) != 0) {
      state.SkipWithError("read failed");
      break;
    }
  }
  state.SetBytesProcessed(bytes * static_cast<std::int64_t>(state.iterations()));
}

// Baseline: every line read with fgets into a 2048-character buffer, nothing done with it.
void BM_fgets_baseline(benchmark::State& state) {
  const std::string& path = bench_file(static_cast<int>(state.range(0)));
  const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
  // A line longer than the buffer is taken in several fgets calls, each counted in n.
  char line[2048];
  for (auto _ : state) {
    // The file is opened in each iteration, so the baseline also pays the cost of opening.
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) {
      state.SkipWithError("open failed");
      break;
    }
    long n = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) ++n;
    benchmark::DoNotOptimize(n);
    std::fclose(f);
  }
  state.SetBytesProcessed(bytes * static_cast<std::int64_t>(state.iterations()));
}

}  // namespace

// Both readers run on the one-bunch and four-bunch files.
BENCHMARK(BM_fgets_baseline)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_rawfile)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
