/*
 * Evaluates the four-button image-charge model and supplies a seeded random source for the
 * generators. button_response integrates the wall density over one button's angular span in closed
 * form, and button_signals scales that by intensity and gain for each button. rng is a splitmix64
 * state whose 64-bit outputs feed uniform and then normal, so a seed fixes every value drawn after
 * it.
 */
#include "tools/bpm_model/bpm_model.hpp"

#include <cmath>
#include <stdexcept>

namespace bpm_model {

double button_response(int k, double x, double y, const geometry& g) {
  if (k < 1 || k > 4) throw std::out_of_range("button number outside 1..4");
  const double b = g.radius;
  const double r = std::hypot(x, y);
  if (r >= b) throw std::out_of_range("beam position outside the pipe");
  const double theta = std::atan2(y, x);
  // Closed form of the integral of sigma over [phi0 - w, phi0 + w]:
  // (1/pi) atan(((b + r)/(b - r)) tan((phi - theta)/2)), taken piecewise.
  const double c = (b + r) / (b - r);
  auto prim = [&](double phi) {
    // Folding the angle into [-pi, pi] keeps tan(d/2) finite. The primitive therefore jumps from
    // +1/2 to -1/2 at the point opposite the beam.
    double d = std::remainder(phi - theta, 2.0 * M_PI);  // in [-pi, pi]
    return std::atan(c * std::tan(0.5 * d)) / M_PI;
  };
  const double phi0 = g.angle[static_cast<std::size_t>(k - 1)];
  double lo = prim(phi0 - g.half_width), hi = prim(phi0 + g.half_width);
  double v = hi - lo;
  // At the pipe centre c is 1 and prim is d/(2 pi), so a 0.24 rad button gives 0.24/(2 pi), about
  // 0.038. An interval spanning the jump gives hi - lo near -1, and adding 1 restores the small
  // positive share.
  if (v < 0) v += 1.0;  // the interval crossed the point opposite the beam
  return v;
}

std::array<double, 4> button_signals(double x, double y, double intensity,
                                     const std::array<double, 4>& true_gain, const geometry& g) {
  std::array<double, 4> s{};
  for (int k = 1; k <= 4; ++k)
    s[static_cast<std::size_t>(k - 1)] = intensity * true_gain[static_cast<std::size_t>(k - 1)] *
                                         button_response(k, x, y, g);
  return s;
}

unsigned long long rng::next() {
  // splitmix64
  unsigned long long z = (s_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The top 53 bits scaled by 2^-53 give evenly spaced doubles that never reach 1.
double rng::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

double rng::uniform(double a, double b) { return a + (b - a) * uniform(); }

double rng::normal() {
  double u1 = uniform();
  while (u1 <= 0.0) u1 = uniform();
  const double u2 = uniform();
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
}

}  // namespace bpm_model
