// Nonlinear position reconstruction of 113 BPMs x 1000 turns per iteration,
// on tables generated from the image-charge model; reports positions per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <vector>

#include "nonlin_bpm/bpm_kind.hpp"
#include "nonlin_bpm/nonlin_bpm_mod.hpp"
#include "tools/bpm_model/bpm_model.hpp"
#include "tools/fixture_gen/nonlin_tables.hpp"

namespace {

// Each iteration reconstructs 113 x 1000 = 113000 positions.
constexpr int n_bpm = 113, n_turn = 1000;

struct workload {
  std::vector<nonlin_bpm::vec4> but;  // [turn * n_bpm + bpm - 1]
};

// The workload is built once, on the first call. The table tree goes to a directory named with the
// process id, so two runs at the same time do not share it.
const workload& setup() {
  static workload w = [] {
    const std::string root = std::filesystem::temp_directory_path().string() + "/bench_nonlin_orbit_" +
                             std::to_string(::getpid());
    fixture_gen::nonlin_tree_spec spec;
    spec.offsets = {{12, 150.0, -220.0}, {47, -80.0, 310.0}};
    fixture_gen::write_nonlin_tree(root, spec);
    ::setenv("TROV_ONLINE", root.c_str(), 1);
    ::unsetenv("TROV_CUSTOM_ORBIT_CONST_DIR");
    // Load the tables once, the loading messages kept off the report.
    std::ostringstream sink;
    auto* old = std::cout.rdbuf(sink.rdbuf());
    nonlin_bpm::vec3 x{};
    nonlin_bpm::nonlin_orbit(-3, nonlin_bpm::vec4{}, x);
    std::cout.rdbuf(old);
    // The tree is removed right after the loading call, so every later nonlin_orbit call in this
    // benchmark runs with the files gone.
    std::filesystem::remove_all(root);

    workload wl;
    // A fixed seed gives the same noise, and so the same workload, on every run.
    bpm_model::rng rng(20240607);
    for (int t = 0; t < n_turn; ++t)
      for (int b = 1; b <= n_bpm; ++b) {
        const nonlin_bpm::bpm_kind k = nonlin_bpm::kind_of_bpm(b);
        // The buttons come from the same table spec that wrote the tables for this BPM's kind, so
        // they match the model the reconstruction reads.
        const fixture_gen::nonlin_table_spec& kind = k == nonlin_bpm::bpm_kind::bpm_48   ? spec.bpm48
                                                     : k == nonlin_bpm::bpm_kind::pellau ? spec.pellau
                                                                                         : spec.arc;
        // A betatron oscillation of a few mm around the closed orbit.
        const double x0 = 4.0 * std::sin(0.57 * t + 0.1 * b) + 0.2 * rng.normal();
        const double y0 = 2.0 * std::sin(0.64 * t + 0.3 * b) + 0.2 * rng.normal();
        nonlin_bpm::vec4 s;
        for (int k = 1; k <= 4; ++k) s(k) = 1500.0 * fixture_gen::nonlin_button_phi(kind, k, x0, y0);
        // The loop order, turn outside and BPM inside, puts turn t, BPM b at t * n_bpm + b - 1,
        // the index read in BM_nonlin_orbit.
        wl.but.push_back(s);
      }
    return wl;
  }();
  return w;
}

void BM_nonlin_orbit(benchmark::State& state) {
  const workload& w = setup();
  nonlin_bpm::vec3 x{};
  // Failures are summed over all iterations, so the count grows with the number of iterations the
  // framework runs.
  long failed = 0;
  for (auto _ : state) {
    for (int t = 0; t < n_turn; ++t)
      for (int b = 1; b <= n_bpm; ++b) {
        const auto st = nonlin_bpm::nonlin_orbit(b, w.but[static_cast<std::size_t>(t * n_bpm + b - 1)], x);
        if (st != nonlin_bpm::orbit_status::ok) ++failed;
        benchmark::DoNotOptimize(x);
      }
  }
  // A rate counter: 113000 positions per iteration, times the iterations, over the measured time.
  state.counters["positions/s"] =
      benchmark::Counter(static_cast<double>(n_bpm) * n_turn, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(BM_nonlin_orbit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
