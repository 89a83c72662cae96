// Four button signals written out in one call, for the model tests.
#pragma once
#include "gain_fit/model.hpp"

namespace gain_fit_test {

inline gain_fit::buttons4 b4(double a, double b, double c, double d) {
  gain_fit::buttons4 v;
  v(1) = a;
  v(2) = b;
  v(3) = c;
  v(4) = d;
  return v;
}

}  // namespace gain_fit_test
