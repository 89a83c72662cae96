// Time of one fit_gains (four passes) on one BPM with 500 and 3000 orbits
// of model data with noise, the number of minimiser calls it makes, and the
// time per orbit per evaluation of the model at a point.
// Also the peak resident memory of the orbit store filled for the 113 ring
// BPMs over 3000 orbits plus the driver's saved copy.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "gain_fit/fit_gains.hpp"
#include "gain_fit/gain_fit_mod.hpp"
#include "gain_fit/model.hpp"
#include "tools/bpm_model/bpm_model.hpp"

using namespace gain_fit;

namespace {

void fill_bpm(int b, int n, unsigned long long seed) {
  reset_gain_fit_mod();
  bpm = b;
  norbits = n;
  bpm_model::rng rng(seed);
  const double g[4] = {1.0, 0.93, 1.08, 1.02};
  for (int i = 1; i <= n; ++i) {
    const double h = rng.uniform(-0.25, 0.25), v = rng.uniform(-0.25, 0.25), s = rng.uniform(3000, 5000);
    const double arg = h * v;
    const double d = 0.2 * (std::sin(9.5 * arg) + -0.03 * std::sin(19.0 * arg));
    const double u[4] = {s * (1 + h + v + d) / 4, s * (1 - h + v - d) / 4, s * (1 + h - v - d) / 4,
                         s * (1 - h - v + d) / 4};
    for (int k = 1; k <= 4; ++k) orbit_data(i).detector(b).button(k) = std::round(u[k - 1] / g[k - 1] + rng.normal());
    orbit_data(i).current = 1.0;
  }
}

// Runs fit_gains with standard output sent to a string; returns the number
// of minimiser calls (trace lines).
int quiet_fit() {
  pass_values chis;
  pass_table gs, cs;
  pass_covariance cov;
  std::ostringstream sink;
  std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
  fit_gains(chis, gs, cs, cov);
  std::cout.rdbuf(old);
  int calls = 0;
  std::istringstream in(sink.str());
  for (std::string l; std::getline(in, l);)
    if (l.rfind(" chis2 = ", 0) == 0 && l.size() > 80) ++calls;
  return calls;
}

void BM_fit_gains(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  fill_bpm(21, n, 77);
  int calls = 0;
  for (auto _ : state) calls = quiet_fit();
  // Evaluations at a point: each call that steps evaluates once (at its
  // trial), an opening call twice (start and trial) and a closing call not
  // at all. A pass traces its four warm-up calls and every main-phase call
  // but not the call that closes the warm-up, so it makes one evaluation
  // more than traced calls: calls + 4 for the four passes. A trial gets the
  // residuals alone, a kept one the derivatives as well, so the time per
  // orbit and evaluation is the mean over both kinds.
  const int evals = calls + 4;
  state.counters["mrqmin_calls"] = calls;
  state.counters["ns_per_orbit_eval"] =
      benchmark::Counter(static_cast<double>(evals) * n, benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_fit_gains)->Arg(500)->Arg(3000)->Unit(benchmark::kMillisecond);

// One model evaluation over all orbits: the structured evaluation of the
// minimiser's model procedure (residuals and every derivative; residuals
// alone, as at a trial) against the formulas evaluated one by one (chi1 and
// derivative1), to show where the time goes.
void BM_model_eval(benchmark::State& state) {
  const int n = 3000;
  fill_bpm(21, n, 78);
  nterms = n;
  nvar = 8;
  std::vector<double> xx(n), yfit(n), a{1, 0.95, 1.05, 1, 0.195, 10.4, -0.058, 0.0157};
  support::dmatrix dyda(n, 8);
  const bool plain = state.range(0) == 1, alone = state.range(0) == 2;
  params8 p;
  for (int k = 1; k <= 8; ++k) p(k) = a[k - 1];
  const auto& store = static_cast<const orbit_store&>(orbit_data);
  for (auto _ : state) {
    if (plain) {
      params8 d;
      for (int j = 1; j <= n; ++j) {
        const buttons4& b = store(j).detector(21).button;
        derivative1(p, b, d, j);
        yfit[j - 1] = chi1(p, b);
      }
    } else if (alone) {
      mrqmin_funcs1(xx, a, yfit, support::dmat_view{}, mrq_request{false, {}});
    } else {
      mrqmin_funcs1(xx, a, yfit, dyda.view());
    }
    benchmark::DoNotOptimize(yfit.data());
  }
  state.SetLabel(plain ? "formulas one by one" : alone ? "structured, residuals alone" : "structured");
  state.counters["ns_per_orbit"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_model_eval)->Arg(0)->Arg(2)->Arg(1)->Unit(benchmark::kMicrosecond);

// The floor under the structured evaluation with every derivative: its 22
// sines per orbit alone, on arguments of the same size (|c2 x H x V| up to
// about 0.65).
void BM_sines_alone(benchmark::State& state) {
  const int n = 3000;
  std::vector<double> arg(n);
  bpm_model::rng rng(79);
  for (double& v : arg) v = rng.uniform(-0.0625, 0.0625);
  for (auto _ : state) {
    double acc = 0.0;
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < 11; ++k) {
        const double c2 = 10.4 + 1e-4 * k;
        acc += std::sin(c2 * arg[j]) + std::sin(2 * c2 * arg[j]);
      }
    benchmark::DoNotOptimize(acc);
  }
  state.counters["ns_per_orbit"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_sines_alone)->Unit(benchmark::kMicrosecond);

void BM_orbit_store_peak_memory(benchmark::State& state) {
  long kb = -1;
  for (auto _ : state) {
    int fd[2];
    if (pipe(fd) != 0) break;
    const pid_t pid = fork();
    if (pid == 0) {
      reset_gain_fit_mod();
      for (int i = 1; i <= max_orbits; ++i) {
        orbit_data(i).current = 1.0;
        for (int b = 1; b <= 113; ++b)
          for (int k = 1; k <= 4; ++k) orbit_data(i).detector(b).button(k) = 1000.0 + k;
      }
      orbit_store saved = orbit_data;
      benchmark::DoNotOptimize(&saved);
      std::ifstream st("/proc/self/status");
      long v = -1;
      for (std::string line; std::getline(st, line);)
        if (line.rfind("VmHWM:", 0) == 0) v = std::stol(line.substr(6));
      if (write(fd[1], &v, sizeof v) != sizeof v) _exit(1);
      _exit(0);
    }
    close(fd[1]);
    if (read(fd[0], &kb, sizeof kb) != sizeof kb) kb = -1;
    close(fd[0]);
    waitpid(pid, nullptr, 0);
  }
  state.counters["peak_MB"] = static_cast<double>(kb) / 1024.0;
}
BENCHMARK(BM_orbit_store_peak_memory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
