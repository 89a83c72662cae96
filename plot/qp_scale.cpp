// Automatic axis scaling: major divisions and tick limits at round values
// covering a data range, the tick step, the axis range, the decimal places of
// the tick numbers, and the number of minor divisions.
#include <algorithm>
#include <cmath>
#include <string>

#include "plot/quick_plot.hpp"
#include "support/err_exit.hpp"
#include "support/out_io.hpp"

namespace plot {

namespace {

// 1e-5 as a float, widened to double.
constexpr double sp_1e_5 = static_cast<double>(1e-5f);  // single-precision tolerance factor

int ifloor(double v) { return static_cast<int>(std::floor(v)); }
int iceil(double v) { return static_cast<int>(std::ceil(v)); }
// Nearest integer, halves away from zero.
int nint(double v) { return static_cast<int>(std::lround(v)); }
// Remainder of floor division (0..b-1 for positive b).
int modulo(int a, int b) {
  const int r = a % b;
  // For example, modulo(-3, 5): r is -3, whose sign differs from b's, so the result is 2.
  return (r != 0 && ((r < 0) != (b < 0))) ? r + b : r;
}

// With no current state, max_digits comes from the first saved state.
int max_digits() { return qp_com ? qp_com->max_digits : qp_save_com[0].max_digits; }

void fatal(int level, std::string_view line) {
  support::out_io_line12(level, "qp_calc_axis_scale", {line});
  if (support::global_com.exit_on_error) support::err_exit();
}

// Ticks at powers of ten covering data_min..data_max.
void log_scale(double data_min, double data_max, double a_min, qp_axis_struct& axis) {
  // Truncated, so a major_div of 5 gives 7.
  const int div_max = static_cast<int>(1.4f * static_cast<float>(axis.major_div));
  // A zero or negative minimum gives a level-9 message and a single decade, 1 to 10.
  if (a_min <= 0) {
    support::out_io_real(9, "qp_calc_axis_scale", "DATA IS NEGATIVE FOR LOG AXIS CALC: \\es12.2\\ ", a_min);
    if (support::global_com.exit_on_error) support::err_exit();
    axis.tick_min = 1;
    axis.tick_max = 10;
    axis.dtick = 10;
    axis.min = 1;
    axis.max = 10;
    return;
  }
  const double point3 = static_cast<double>(0.3f);
  // The 0.3 slack lets the end ticks fall inside the data. For 1.5..1500, m_min is
  // floor(0.18+0.3)=0 and m_max is ceil(3.18-0.3)=3; axis.min and axis.max still cover the data.
  int m_min = ifloor(std::log10(data_min) + point3);
  int m_max = iceil(std::log10(data_max) - point3);
  // The number of decades per major division; 10 decades with div_max 7 give (10-1)/7+1 = 2.
  const int div = (m_max - m_min - 1) / std::max(div_max, 1) + 1;
  if (div == 1 && m_min == m_max) {
    // A single decade is extended toward the side the data lean to.
    if (std::log10(data_min) + std::log10(data_max) >= m_min + m_max)
      m_max = m_max + 1;
    else
      m_min = m_min - 1;
  } else if (div > 1) {
    // Both ends are moved outward to multiples of div.
    m_min = m_min - modulo(m_min, div);
    m_max = m_max + modulo(-m_max, div);
  }
  axis.tick_min = std::pow(10.0, m_min);
  axis.tick_max = std::pow(10.0, m_max);
  // For a log axis, dtick is the ratio between ticks, not a difference.
  axis.dtick = std::pow(10.0, div);
  axis.min = std::min({axis.tick_min, data_min, data_max});
  axis.max = std::max({axis.tick_max, data_min, data_max});
}

// Score of an exact step: minus the decimal digits its mantissa needs.
double exact_step_score(double dtick) {
  // r is the mantissa in 1..10; the factor 1.0000001 keeps an exact power of ten from flooring one
  // decade low. For example, dtick 0.25 gives r 2.5, and 2.5*10 is whole, so the score is -1.
  const double r = dtick / std::pow(10.0, ifloor(1.0000001 * std::log10(dtick)));
  for (int k = 0; k <= 6; ++k) {
    const double v = r * std::pow(10.0, k);
    if (std::abs(nint(v) - v) < 1e-5) return -k;
  }
  return -7;
}

}  // namespace

void qp_calc_and_set_axis(std::string_view axis_str, double data_min, double data_max, int div_min, int div_max,
                          std::string_view bounds, opt_text axis_type, std::optional<double> /*slop_factor*/) {
  qp_axis_struct* axis = nullptr;
  qp_pointer_to_axis(axis_str, axis);
  if (!axis) return;
  axis->bounds = bounds;
  axis->type = axis_type.value_or("LINEAR");
  qp_calc_axis_params(data_min, data_max, div_min, div_max, *axis);
}

// A log axis takes the middle count. Otherwise every count from div_min to div_max is scored and
// the first best kept; when div_min exceeds div_max, div_min is used.
void qp_calc_axis_params(double data_min, double data_max, int div_min, int div_max, qp_axis_struct& axis) {
  const double d_min = std::min(data_min, data_max);
  const double d_max = std::max(data_min, data_max);
  if (axis.type == "LOG") {
    axis.major_div = (div_min + div_max) / 2;
    qp_calc_axis_scale(d_min, d_max, axis);
    return;
  }
  double best = -1e20;
  int n_best = div_min;  // also the count used when no count is tried
  for (int n = div_min; n <= div_max; ++n) {
    axis.major_div = n;
    double score = 0;
    qp_calc_axis_scale(d_min, d_max, axis, &score);
    if (score > best) {
      best = score;
      n_best = n;
    }
  }
  axis.major_div = n_best;
  qp_calc_axis_scale(d_min, d_max, axis);
}

void qp_calc_axis_scale(double data_min, double data_max, qp_axis_struct& axis, double* niceness_score) {
  // A count below 1 gives a level-9 message and becomes 1.
  if (axis.major_div < 1) {
    support::out_io_int(9, "qp_calc_axis_scale", "\"AXIS%MAJOR_DIV\" NUMBER IS LESS THAN 1! \\i\\ ",
                        axis.major_div);
    axis.major_div = 1;
  }
  const int n = axis.major_div;
  double a_min = std::min(data_min, data_max);
  double a_max = std::max(data_min, data_max);

  if (axis.type == "LOG") {
    log_scale(data_min, data_max, a_min, axis);
    return;
  }

  // The data ends are used as they are only when the range is wider than n relative tolerances;
  // otherwise the bounds go through the round scaling below.
  if (axis.bounds == "EXACT" &&
      std::abs(data_max - data_min) > n * std::max({sp_1e_5 * std::abs(data_max), sp_1e_5 * std::abs(data_min), 1e-29})) {
    axis.tick_min = axis.min = a_min;
    axis.tick_max = axis.max = a_max;
    axis.dtick = (axis.tick_max - axis.tick_min) / n;
    if (niceness_score) *niceness_score = exact_step_score(axis.dtick);
    qp_calc_axis_places(axis);
    return;
  }

  const bool zero_at_end = axis.bounds == "ZERO_AT_END";
  const bool zero_symmetric = axis.bounds == "ZERO_SYMMETRIC";
  // ZERO_AT_END scales 0 up to the largest magnitude and is flipped to the negative side
  // afterwards if the data lean negative.
  if (zero_at_end) {
    a_max = std::max(std::abs(data_min), std::abs(data_max));
    a_min = 0;
  } else if (zero_symmetric) {
    a_max = std::max(std::abs(data_min), std::abs(data_max));
    a_min = -a_max;
  } else if (!(axis.bounds == "GENERAL") && !(axis.bounds == "EXACT")) {
    // After the message, and unless exit_on_error is set, an unknown bounds value is scaled as
    // GENERAL.
    fatal(8, "I DO NOT UNDERSTAND \"AXIS%BOUNDS\": " + std::string(axis.bounds.view()));
  }

  // Let the candidate ticks lie a little inside the data; the axis is
  // widened back over the data at the end.
  double data_width = a_max - a_min;
  // A width of 10 with n 5 pulls each end in by 0.3*10/5 = 0.6.
  const double s = 0.3 * data_width / std::max(n, 4);
  a_min = a_min + s;
  a_max = a_max - s;
  // A zero or tiny range still gets a scale, and the candidate indices stay
  // well inside the integer range.
  const double min_width = n * std::max({sp_1e_5 * std::abs(a_max), sp_1e_5 * std::abs(a_min), 1e-29});
  data_width = std::max(data_width, min_width);

  // The grid unit is one decade below the width's decade: a width of 37 gives u 1, so candidate
  // ticks are whole numbers.
  const double u = std::pow(10.0, ifloor(std::log10(data_width)) - 1);  // grid unit
  int i1_min, i2_min;
  if (zero_at_end) {
    i1_min = i2_min = 0;
  } else {
    i2_min = ifloor(a_min / u);
    // The lower search window reaches at least 10n grid units below the data, or down to the
    // multiple of 100u below it.
    i1_min = std::min(100 * ifloor(a_min / (100 * u)), i2_min - 10 * n);
  }
  const int i1_max = ifloor(a_max / u + 1);
  int i2_max = std::max(100 * ifloor(a_max / (100 * u) + 1), i1_max + 10 * n);
  const int ave = nint((a_max + a_min) / u);

  i1_min = std::max(i1_min, 2 * i2_min - i1_max);
  i1_min = std::min(i1_min, (ave - n) / 2 - 1);
  i2_max = std::min(i2_max, 2 * i1_max - i2_min);
  // Keeps at least n+1 units above i1_min, so the search has at least one pair to try.
  i2_max = std::max(i2_max, i1_min + n + 1);

  double best = -1000;
  // Every (imin, imax) pair is scored, and the strict comparison keeps the first of equal scores.
  for (int imin = i1_min; imin <= i2_min; ++imin) {
    for (int imax = i1_max; imax <= i2_max; ++imax) {
      const double score = qp_axis_niceness(imin, imax, n);
      if (score > best) {
        best = score;
        axis.tick_min = imin * u;
        axis.tick_max = imax * u;
      }
    }
  }
  if (niceness_score) *niceness_score = best;

  if (zero_at_end && data_min + data_max < 0) {
    axis.tick_min = -axis.tick_max;
    axis.tick_max = 0;
  }
  if (zero_symmetric) axis.tick_min = -axis.tick_max;

  axis.min = std::min({axis.tick_min, data_min, data_max});
  axis.max = std::max({axis.tick_max, data_min, data_max});
  // Collapsed ticks get a step of 1, so the step is never zero.
  axis.dtick = (axis.tick_min == axis.tick_max) ? 1.0 : (axis.tick_max - axis.tick_min) / n;
  qp_calc_axis_places(axis);
}

double qp_axis_niceness(int imin, int imax, int divisions) {
  const int del = imax - imin;
  if (del == 0) return -1000;
  // Higher scores are better. A span that is not a multiple of divisions scores -k, where k is the
  // number of extra decimal digits the step needs (at most 5, else -500). For example, del 10 with
  // divisions 4: r=2, then 20%4=0, so the score is -1.
  if (del % divisions != 0) {
    // The divisions would fall between grid points: the step needs k more
    // decimal digits.
    int r = del % divisions;
    for (int k = 1; k <= 5; ++k) {
      r = (10 * r) % divisions;
      if (r == 0) return -k;
    }
    return -500;
  }
  double score = 0;
  if (imin == 0) score += 1;
  if (imax == 0) score += 1;
  const int d0 = del / divisions;
  const float per_tick = static_cast<float>(divisions + 1);
  for (int i = 0, j = imin; i <= divisions; ++i, j += d0) {
    // Each tick earns credit for falling on a multiple of 5, of 20 or of 2, loses credit for an
    // odd value above 6, and earns 4 for being zero.
    if (j % 5 == 0) score += static_cast<double>(4.0f / per_tick);
    if (j % 20 == 0) score += static_cast<double>(1.0f / per_tick);
    if (j % 2 == 0) score += static_cast<double>(4.0f / per_tick);
    if (j > 6 && j % 2 == 1) score -= static_cast<double>(8.0f / per_tick);
    if (j == 0) score += 4;
  }
  // Wider spans lose 50 per decade of del, so the search prefers tight ranges.
  score = score + 100 - static_cast<double>(50.0f * std::log10(static_cast<float>(del)));
  // Preferred step sizes in grid units get a bonus.
  switch (d0) {
    case 2: case 3: case 4: case 5: case 8: case 10: case 20: case 25: case 30: case 40: case 50: case 80: case 100:
      score += 3;
      break;
    case 6: case 15: case 60:
      score += 2;
      break;
    default:
      break;
  }
  return score;
}

void qp_calc_axis_places(qp_axis_struct& axis) {
  if (axis.type == "LOG" || axis.min == axis.max || axis.major_div < 1 || axis.dtick == 0) return;
  // 10^max_digits, capped near 2.1e9.
  const double max_d = std::min(std::pow(10.0, max_digits()), 2145336163.353);
  // Ticks smaller than the largest end tick divided by max_d count as zero.
  const double effective_zero = std::max(std::abs(axis.tick_max), std::abs(axis.tick_min)) / max_d;
  int places = -1000;
  for (int i = 0; i <= axis.major_div; ++i) {
    const double v = axis.tick_min + i * axis.dtick;
    if (std::abs(v) < effective_zero) continue;  // a zero tick needs no digits
    // Starts at the tick's leading digit and adds places until the scaled value is whole. For
    // example, 0.25 starts at 0 and stops at 2, where it reads 25.
    places = std::max(places, ifloor(-std::log10(std::abs(v))));
    for (;;) {
      const double w = std::abs(v * std::pow(10.0, places));
      if (w > max_d) break;
      if (std::abs(w - std::round(w)) < static_cast<double>(0.01f)) break;
      ++places;
    }
  }
  // Places are never fewer than the step needs: a dtick of 0.5 gives floor(0.9+0.30) = 1.
  axis.places = std::max(places, ifloor(static_cast<double>(0.9f) - std::log10(axis.dtick)));
}

void qp_calc_minor_div(double delta, int div_max, int& divisions) {
  if (delta == 0) {
    divisions = 1;
    return;
  }
  // The step's first two significant digits, 10..100.
  const double mag = std::abs(delta);
  // For example, delta 0.25: the decade exponent is -1, the divisor is 10^-2, so idel is 25.
  const int idel = nint(mag / std::pow(10.0, ifloor(std::log10(mag * 1.000000001)) - 1));
  for (int d = div_max; d >= 2; --d) {
    // The first choice is a count that splits the digits into steps of 5 (by integer division) or
    // that divides idel by a multiple of 10; idel 25 with div_max 5 gives 5.
    if (idel / d == 5 || idel % (10 * d) == 0) {
      divisions = d;
      return;
    }
  }
  // Next, a count for which idel/d is even.
  for (int d = div_max; d >= 1; --d) {
    if (idel % (2 * d) == 0) {
      divisions = d;
      return;
    }
  }
  // Last, any divisor; d=1 always divides, so only a div_max below 1 reaches the fallback.
  for (int d = div_max; d >= 1; --d) {
    if (idel % d == 0) {
      divisions = d;
      return;
    }
  }
  divisions = div_max;
}

}  // namespace plot
