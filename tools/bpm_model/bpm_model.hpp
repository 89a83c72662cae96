// Physical model of a four-button BPM, for the sample-data and test-fixture
// generators: a line charge at (x, y) inside a round conducting pipe induces
// the image-charge density
//     sigma(phi) = (b^2 - r^2) / (2 pi (b^2 + r^2 - 2 b r cos(phi - theta)))
// on the wall; a button collects that density over its angular width.
// Buttons 2 and 4 lie on the positive-x side, 3 and 4 on the positive-y side.
#pragma once
#include <array>

namespace bpm_model {

struct geometry {
  double radius = 45.0;       // pipe radius, mm
  double half_width = 0.12;   // half the angular width of a button, rad
  std::array<double, 4> angle{3.9269908169872414, 5.497787143782138, 2.356194490192345,
                              0.7853981633974483};  // buttons 1..4: 225, 315, 135, 45 degrees
};

// Fraction of the beam's image charge collected by button k (1..4) for a
// beam at (x, y) in mm. Positions must lie inside the pipe.
double button_response(int k, double x, double y, const geometry& g = geometry{});

// Four measured signals: intensity x true gain x response.
std::array<double, 4> button_signals(double x, double y, double intensity,
                                     const std::array<double, 4>& true_gain,
                                     const geometry& g = geometry{});

// A small deterministic random generator, so that generated files are the
// same on every machine (std:: distributions are not).
class rng {
 public:
  explicit rng(unsigned long long seed) : s_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
  unsigned long long next();
  double uniform();                    // [0, 1)
  double uniform(double a, double b);  // [a, b)
  double normal();                     // mean 0, sigma 1

 private:
  unsigned long long s_;
};

}  // namespace bpm_model
