// Entry of the nonlinear reconstruction.
#include <iostream>

#include "nonlin_bpm/nonlin_bpm_minimize_mod.hpp"
#include "nonlin_bpm/nonlin_bpm_mod.hpp"
#include "support/fortran_format.hpp"

namespace nonlin_bpm {

orbit_status nonlin_orbit(int bpm_index, const vec4& but, vec3& x, double* chisq) {
  if (nonlin_bpm_first_call) nonlin_bpm_init();

  switch (bpm_index) {
    case -1:
      nonlin_bpm_use_offsets = false;
      return orbit_status::control_code;
    case -2:
      nonlin_bpm_init_offsets();
      nonlin_bpm_use_offsets = true;
      return orbit_status::control_code;
    case -3:
    case -4:
      support::write_list(std::cout, "Toggling normalization is no longer supported");
      return orbit_status::control_code;
    default:
      break;
  }
  // BPM numbers are 1..120: the calibration has no place for any other.
  if (bpm_index < 1 || bpm_index > n_bpm_calib) {
    support::write_list(std::cout, "Bad BPM location: ", bpm_index);
    return orbit_status::bad_bpm;
  }

  const double tiny = static_cast<double>(1e-10f);
  if (but(1) < tiny && but(2) < tiny && but(3) < tiny && but(4) < tiny) {
    x.fill(0.0);
    return orbit_status::no_signal;
  }

  const vec4 b = but;
  const fit_status fs = nonlin_bpm_minimize(bpm_index, b, x, chisq);
  if (fs != fit_status::ok) {
    // No position: hand back zeros rather than an old or offset-shifted
    // value that would look like a measurement.
    x.fill(0.0);
    if (chisq) *chisq = -1.0;
    return fs == fit_status::no_start ? orbit_status::no_start : orbit_status::fit_failed;
  }

  if (nonlin_bpm_use_rotation) {
    support::farray<double, 1, 2> xy;
    xy(1) = x(1);
    xy(2) = x(2);
    nonlin_bpm_real_coords(bpm_index, xy);
    x(1) = xy(1);
    x(2) = xy(2);
  }
  if (nonlin_bpm_use_offsets) {
    x(1) = x(1) - bpm_calib(bpm_index).offset(1);
    x(2) = x(2) - bpm_calib(bpm_index).offset(2);
  }
  return orbit_status::ok;
}

}  // namespace nonlin_bpm
