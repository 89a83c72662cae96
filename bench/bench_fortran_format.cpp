// Time per number field of the formatter against the snprintf formatter it
// replaced (kept as the tests' reference), on values of the magnitudes the
// tables hold (gains, chi-squares, positions, currents: 1e-6 .. 1e6, both signs).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/fortran_format.hpp"
#include "tests/support/fortran_format_reference.hpp"

namespace {

// The 4096 values are built once, on the first call, and shared by every benchmark below, so each
// formatter sees the same inputs in the same order.
const std::vector<double>& table_values() {
  static const std::vector<double> v = [] {
    std::mt19937_64 rng(3);
    std::vector<double> out(4096);
    for (auto& x : out) {
      // The top 53 bits of a 64-bit draw, scaled by 2^-53, give a mantissa m in [0, 1).
      const double m = std::ldexp(static_cast<double>(rng() >> 11), -53);
      // A power of ten from 10^-6 to 10^6 (rng() % 13 is 0..12, less 6) and a random sign; since m
      // < 1, every |x| stays below 1e6.
      x = m * std::pow(10.0, static_cast<int>(rng() % 13) - 6) * ((rng() & 1) ? -1.0 : 1.0);
    }
    return out;
  }();
  return v;
}

template <class F>
void run_fields(benchmark::State& state, F format) {
  const auto& v = table_values();
  std::size_t i = 0;
  for (auto _ : state) {
    std::string s = format(v[i]);
    benchmark::DoNotOptimize(s.data());
    // The mask wraps the index from 4095 back to 0 only because the table size, 4096, is a power
    // of two.
    i = (i + 1) & (v.size() - 1);
  }
  // One formatted field per iteration, so the report gives fields per second.
  state.SetItemsProcessed(state.iterations());
}

namespace ref = fortran_format_reference;

void BM_E12_4(benchmark::State& s) { run_fields(s, [](double x) { return support::fmt_e(x, 12, 4); }); }
void BM_E12_4_snprintf(benchmark::State& s) { run_fields(s, [](double x) { return ref::fmt_e(x, 12, 4); }); }
void BM_ES12_4(benchmark::State& s) { run_fields(s, [](double x) { return support::fmt_es(x, 12, 4); }); }
void BM_ES12_4_snprintf(benchmark::State& s) { run_fields(s, [](double x) { return ref::fmt_es(x, 12, 4); }); }
void BM_E14_6(benchmark::State& s) { run_fields(s, [](double x) { return support::fmt_e(x, 14, 6); }); }
void BM_E14_6_snprintf(benchmark::State& s) { run_fields(s, [](double x) { return ref::fmt_e(x, 14, 6); }); }
void BM_F12_4(benchmark::State& s) { run_fields(s, [](double x) { return support::fmt_f(x, 12, 4); }); }
void BM_F12_4_snprintf(benchmark::State& s) { run_fields(s, [](double x) { return ref::fmt_f(x, 12, 4); }); }
// Values are scaled by 1000 and truncated, so an input of 0.5 gives the integer 500; the largest
// magnitudes, below 1e6, stay below 1e9.
void BM_I12(benchmark::State& s) {
  run_fields(s, [](double x) { return support::fmt_i(static_cast<long long>(x * 1000), 12); });
}
void BM_I12_to_string(benchmark::State& s) {
  run_fields(s, [](double x) { return ref::fmt_i(static_cast<long long>(x * 1000), 12); });
}
// One free-format real in a record of its own, as a trace line writes it.
void BM_list_double(benchmark::State& s) {
  run_fields(s, [](double x) {
    support::list_writer w;
    w << x;
    return w.str();
  });
}
void BM_list_double_snprintf(benchmark::State& s) {
  // The reference field gets a leading blank and a newline, so both sides of this pair produce a
  // whole record.
  run_fields(s, [](double x) { return " " + ref::list_real(x, 17, 25, 3) + "\n"; });
}

}  // namespace

// Each formatter is registered just before its reference, so the two appear side by side in the
// report.
BENCHMARK(BM_E12_4);
BENCHMARK(BM_E12_4_snprintf);
BENCHMARK(BM_ES12_4);
BENCHMARK(BM_ES12_4_snprintf);
BENCHMARK(BM_E14_6);
BENCHMARK(BM_E14_6_snprintf);
BENCHMARK(BM_F12_4);
BENCHMARK(BM_F12_4_snprintf);
BENCHMARK(BM_I12);
BENCHMARK(BM_I12_to_string);
BENCHMARK(BM_list_double);
BENCHMARK(BM_list_double_snprintf);
BENCHMARK_MAIN();
