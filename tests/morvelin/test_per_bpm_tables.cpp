// Every number of the tables the per-BPM processing writes, worked out here
// from the orbits put into the store and from the formulas of the tables,
// and compared field by field with what the BPM loop wrote: "orbit.dat",
// the listing "fort.11", "BPM_<name>.dat", "BPM_<name>.dat_fit" and the two
// summary tables "_out" and "_err".
//
// The fixture: three BPMs of 36 orbits with model signals from known button
// gains (tools/fixture_gen), one with the general scale factors, one with
// those of BPM 7 and fractional button values (positions come from the
// truncated buttons, the tables from the untruncated ones), one with those
// of BPM 50. BPM 7 loses two orbits with four zero buttons and keeps one with
// a button below 1 (fitted, no position); BPM 50 loses its last orbit. The
// true gains sit in orbit 1 only, as the turn-by-turn reader leaves them,
// and every orbit carries a beam current other than 1.
//
// Where the expected values come from:
// - positions, their extremes and averages, the normalised button
//   combinations and the listing: from the buttons and the position formula;
// - the fit's results per pass (gains, coefficients, chi-square, covariance):
//   the fit itself is not what this file checks (tests/gain_fit does), so
//   each BPM's kept orbits are fitted here once more, alone in a fresh store,
//   by fit_gains; its chi-square is checked against the sum of squared
//   residuals of the model formula evaluated here;
// - everything the tables derive from the passes (averaged gains and
//   constant, inverse gains, averaged coefficients, mean chi-square, ratios
//   with their means and spreads, chi-square per orbit, the per-orbit gain-
//   weighted combinations, the model prediction and residual, the button
//   sums): computed here from the pass results and the buttons.
//
// A number printed in E or ES form must have that form and lie within one
// unit of its last printed digit of the expected value (for the spreads of
// the pass ratios, within the rounding uncertainty of their formula when
// that is larger); texts, integers and blanks must match exactly, and every
// line must end where the layout ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_util.hpp"
#include "gain_fit/fit_gains.hpp"
#include "gain_fit/gain_fit_mod.hpp"
#include "morvelin/output_directory.hpp"
#include "morvelin/per_bpm.hpp"
#include "morvelin/run_state.hpp"
#include "reports/raw_data.hpp"
#include "reports/summary.hpp"
#include "support/file_slots.hpp"
#include "tools/fixture_gen/sim_files.hpp"

namespace gf = gain_fit;

namespace {

// ---------------------------------------------------------------------------
// Expected lines: literal text and numbers in E or ES form (12 columns).

struct field {
  char kind;  // 'T' text, 'E' E form, 'S' ES form
  std::string text;
  double value = 0.0;
  double tol = 0.0;  // absolute uncertainty of `value` itself, when above one unit of the last digit
};

struct want_line {
  std::vector<field> f;
  want_line& t(const std::string& s) {
    f.push_back({'T', s, 0.0});
    return *this;
  }
  want_line& e(double v) {
    f.push_back({'E', "", v});
    return *this;
  }
  want_line& es(double v, double tol = 0.0) {
    f.push_back({'S', "", v, tol});
    return *this;
  }
};

std::string right(const std::string& s, std::size_t w) {
  return s.size() >= w ? s.substr(0, w) : std::string(w - s.size(), ' ') + s;
}
std::string blanks(std::size_t n) { return std::string(n, ' '); }
std::string int_field(long long v, int w) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*lld", w, v);
  return buf;
}

// Checks one 12-column number field; returns an empty text when it holds.
std::string check_number(const std::string& fld, char kind, double want, double tol) {
  static const std::regex e_form(R"(^ *(-?)0\.(\d{4})E([+-]\d{2})$)");
  static const std::regex es_form(R"(^ *(-?)(\d)\.(\d{4})E([+-]\d{2})$)");
  std::smatch m;
  std::ostringstream why;
  why.precision(17);
  int exponent = 0;
  bool zero = false;
  if (kind == 'E') {
    if (!std::regex_match(fld, m, e_form)) return "not in E form";
    zero = m[2] == "0000";
    if (!zero && m[2].str()[0] == '0') return "E form not normalised";
    exponent = std::stoi(m[3]);
  } else {
    if (!std::regex_match(fld, m, es_form)) return "not in ES form";
    zero = m[2] == "0" && m[3] == "0000";
    if (!zero && m[2] == "0") return "ES form with a leading zero (E form?)";
    exponent = std::stoi(m[4]);
  }
  const double got = std::strtod(fld.c_str(), nullptr);
  if (zero) {
    if (std::fabs(want) > tol || exponent != 0) {
      why << "printed zero, expected " << want;
      return why.str();
    }
    return "";
  }
  const double unit = std::pow(10.0, exponent - 4);
  if (!(std::fabs(got - want) <= std::max(unit, tol) * (1.0 + 1e-9))) {
    why << "expected " << want << " (one unit of the last digit: " << unit << ", uncertainty " << tol << ")";
    return why.str();
  }
  return "";
}

// Compares a whole file with its expected lines.
void check_table(const std::string& path, const std::vector<want_line>& want) {
  SCOPED_TRACE(path);
  const auto got = e2e::lines_of(e2e::slurp(path));
  ASSERT_EQ(got.size(), want.size()) << "lines of " << path;
  int failures = 0;
  for (std::size_t i = 0; i < want.size() && failures < 12; ++i) {
    const std::string& line = got[i];
    std::size_t col = 0;
    for (const field& f : want[i].f) {
      const std::size_t w = f.kind == 'T' ? f.text.size() : 12;
      const std::string part = col < line.size() ? line.substr(col, w) : "";
      std::string why;
      if (f.kind == 'T') {
        if (part != f.text) why = "expected text \"" + f.text + "\"";
      } else {
        why = check_number(part, f.kind, f.value, f.tol);
      }
      if (!why.empty()) {
        ADD_FAILURE() << path << " line " << i + 1 << " columns " << col + 1 << "-" << col + w << ": \"" << part
                      << "\": " << why << "\n  line: \"" << line << "\"";
        ++failures;
      }
      col += w;
    }
    if (line.size() != col) {
      ADD_FAILURE() << path << " line " << i + 1 << " has " << line.size() << " characters, expected " << col;
      ++failures;
    }
  }
}

// ---------------------------------------------------------------------------
// The fixture.

using b4 = std::array<double, 4>;

struct reading {
  b4 button{};
  double x = 0, y = 0;  // position as the data source stored it
};

struct bpm_fixture {
  int bpm;
  std::string name;  // 16 characters
  b4 gain;           // true gains of the model
  double kx, ky;     // scale factors of the position formula for this BPM
  std::vector<reading> orbits;  // orbits 1..norbits_save as stored
  b4 true_gain{};               // what orbit 1 carries
};

constexpr int n_stored = 36;

std::vector<reading> model_orbits(const b4& gain, unsigned long long seed, double intensity, double fraction) {
  std::vector<reading> v;
  for (const auto& l : fixture_gen::model_sim_lines(n_stored, gain, seed, 8.0, intensity)) {
    reading r;
    for (std::size_t k = 0; k < 4; ++k) r.button[k] = static_cast<double>(l.button[k]) + fraction;
    r.x = l.x;
    r.y = l.y;
    v.push_back(r);
  }
  return v;
}

std::vector<bpm_fixture> make_fixture() {
  std::vector<bpm_fixture> f;
  // Scale factors of the position formula, single-precision constants.
  f.push_back({3, "X03A            ", {1.05, 0.93, 1.10, 0.97}, 0.0259f, 0.0198f, {}, {}});
  f.push_back({7, " B07 EAST       ", {0.90, 1.12, 1.03, 0.96}, 0.0102f, 0.0104f, {}, {}});
  f.push_back({50, "LONGNAME_BPM50A ", {1.08, 1.01, 0.89, 1.04}, 0.035f, 0.035f, {}, {}});
  f[0].orbits = model_orbits(f[0].gain, 3301, 1.0e6, 0.0);
  f[1].orbits = model_orbits(f[1].gain, 3307, 5.0e4, 0.6);
  f[2].orbits = model_orbits(f[2].gain, 3350, 5.0e5, 0.0);
  f[1].orbits[4].button = {0, 0, 0, 0};   // orbit 5 dropped
  f[1].orbits[19].button = {0, 0, 0, 0};  // orbit 20 dropped
  f[1].orbits[10].button[1] = 0.4;        // orbit 11 kept, truncates to 0
  f[2].orbits[n_stored - 1].button = {0, 0, 0, 0};  // last orbit dropped
  for (auto& b : f) b.true_gain = b.gain;
  return f;
}

double orbit_current(int i) { return 3.0 + 0.01 * i; }

// ---------------------------------------------------------------------------
// Independent computations.

const b4 pmmp{1, -1, -1, 1}, pmpm{1, -1, 1, -1}, ppmm{1, 1, -1, -1};

double weighted(const b4& w, const b4& sign, const b4& b) {
  double s = 0.0;
  for (std::size_t k = 0; k < 4; ++k) s += w[k] * sign[k] * b[k];
  return s;
}

// Residual of the sine-series model for one orbit at the parameters
// (g1..g4, c1..c4): the normalised signals H, V, D of the gain-weighted
// buttons, then c1 (sin(c2 HV) + (c3 + c4) sin(2 c2 HV)) - D.
double model_residual(const b4& g, const b4& c, const b4& b) {
  const b4 one{1, 1, 1, 1};
  const double s = weighted(g, one, b);
  if (s == 0.0) return 0.0;
  const double h = weighted(g, pmpm, b) / s, v = weighted(g, ppmm, b) / s, d = weighted(g, pmmp, b) / s;
  const double a = h * v;
  return c[0] * (std::sin(c[1] * a) + c[2] * std::sin(2 * c[1] * a) + c[3] * std::sin(2 * c[1] * a)) - d;
}

struct pass_results {
  gf::pass_values chis;
  gf::pass_table gain, coeff;
  gf::pass_covariance covar;
  b4 g(int p) const { return {gain(p)(1), gain(p)(2), gain(p)(3), gain(p)(4)}; }
  b4 c(int p) const { return {coeff(p)(1), coeff(p)(2), coeff(p)(3), coeff(p)(4)}; }
};

struct capture {
  std::ostringstream out;
  std::streambuf* old = std::cout.rdbuf(out.rdbuf());
  ~capture() { std::cout.rdbuf(old); }
};

// The four passes for the kept orbits of one BPM, fitted alone in a fresh store.
pass_results fit_alone(int b, const std::vector<reading>& kept) {
  gf::reset_gain_fit_mod();
  for (std::size_t i = 0; i < kept.size(); ++i)
    for (int k = 1; k <= 4; ++k) gf::orbit_data(static_cast<int>(i) + 1).detector(b).button(k) = kept[i].button[k - 1];
  gf::bpm = b;
  gf::norbits = static_cast<int>(kept.size());
  pass_results r;
  capture c;
  gf::fit_gains(r.chis, r.gain, r.coeff, r.covar);
  return r;
}

// What the BPM loop must leave for one BPM, worked out from its orbits.
struct expected_bpm {
  std::vector<reading> kept;  // orbits after the filter, with their final positions
  std::vector<bool> positioned;
  double h_min = 99.0, h_max = -99.0, v_min = 99.0, v_max = -99.0;
  double avg_x = 0.0, avg_y = 0.0;
  pass_results pass;
  b4 G{}, coeff{}, gain_driver{};
  double C = 0.0, chis = 0.0, bsum = 0.0, bsum2 = 0.0;
  b4 average_gain{}, rms_gain{};
  // The spread of nearly equal ratios is the root of a difference of nearly
  // equal sums: rounding of the sums alone moves it by up to this much.
  b4 rms_uncertainty{};
};

expected_bpm expect_for(const bpm_fixture& f) {
  expected_bpm e;
  for (const auto& r : f.orbits)
    if (!(r.button[0] == 0 && r.button[1] == 0 && r.button[2] == 0 && r.button[3] == 0)) e.kept.push_back(r);
  const double n = static_cast<double>(e.kept.size());
  for (auto& r : e.kept) {
    std::array<long long, 4> det{};
    for (std::size_t k = 0; k < 4; ++k) det[k] = static_cast<long long>(std::trunc(r.button[k]));
    const bool pos = det[0] != 0 && det[1] != 0 && det[2] != 0 && det[3] != 0;
    e.positioned.push_back(pos);
    if (pos) {
      // Difference over sum of the integer buttons; buttons 2 and 4 on the
      // positive-x side, 3 and 4 on the positive-y side; the product of
      // difference and factor in single precision.
      const double s = static_cast<double>(det[0] + det[1] + det[2] + det[3]);
      const long long dh = det[1] + det[3] - det[0] - det[2];
      const long long dv = det[2] + det[3] - det[0] - det[1];
      r.x = static_cast<double>(static_cast<float>(f.kx) * static_cast<float>(dh)) / s;
      r.y = static_cast<double>(static_cast<float>(f.ky) * static_cast<float>(dv)) / s;
      e.h_min = std::min(e.h_min, r.x);
      e.h_max = std::max(e.h_max, r.x);
      e.v_min = std::min(e.v_min, r.y);
      e.v_max = std::max(e.v_max, r.y);
    }
    e.avg_x += r.x;
    e.avg_y += r.y;
  }
  e.avg_x /= n;
  e.avg_y /= n;

  e.pass = fit_alone(f.bpm, e.kept);
  for (int p = 1; p <= 4; ++p) {
    for (int k = 0; k < 4; ++k) {
      e.G[k] += e.pass.gain(p)(k + 1) / 4;
      e.coeff[k] += e.pass.coeff(p)(k + 1) / 4;
    }
    e.C += e.pass.coeff(p)(1) / 4;
    e.chis += e.pass.chis(p) / 4;
  }
  e.gain_driver = e.G;  // all four passes accepted: sum over the passes / 4
  const b4 g1 = e.pass.g(1), one{1, 1, 1, 1};
  for (const auto& r : e.kept) {
    const double t = weighted(g1, one, r.button);
    e.bsum += t;
    e.bsum2 += t * t;
  }
  for (int b = 1; b <= 4; ++b) {
    double r[4], sum = 0.0, sum2 = 0.0;
    for (int p = 1; p <= 4; ++p) {
      r[p - 1] = e.pass.gain(p)(1) / e.pass.gain(p)(b);
      sum += r[p - 1];
      sum2 += r[p - 1] * r[p - 1];
    }
    e.average_gain[b - 1] = 0.25 * sum;
    e.rms_gain[b - 1] = std::sqrt(std::fabs(sum2 - 4 * e.average_gain[b - 1] * e.average_gain[b - 1]));
    e.rms_uncertainty[b - 1] = std::sqrt(16 * std::numeric_limits<double>::epsilon() * sum2);
  }
  return e;
}

std::string first_word(const std::string& name) {
  const auto a = name.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return name.substr(a, name.find_first_of(" \t", a) - a);
}

const char* const file_names[2] = {"RD-002500.dat", "RD-002499.dat"};

std::vector<want_line> file_list_header() {
  std::vector<want_line> v;
  v.push_back(want_line().t("mfiles= 2; array file[ 2]"));
  for (int k = 0; k < 2; ++k)
    v.push_back(want_line().t("file[" + int_field(k + 1, 2) + "]= \"" + file_names[k] + "\""));
  return v;
}

// ---------------------------------------------------------------------------
// Expected tables.

std::vector<want_line> raw_table(const bpm_fixture& f, const expected_bpm& e, double const_shown) {
  auto v = file_list_header();
  v.push_back(want_line().t("&button_sums"));
  v.push_back(want_line().t(" BPM = " + int_field(f.bpm, 5)));
  want_line tg;
  tg.t(" true_gain = ");
  for (double t : f.true_gain) tg.e(t);
  v.push_back(tg);
  v.push_back(want_line().t("   const = ").e(const_shown));
  v.push_back(want_line().t("   delta_h =  0.  "));
  v.push_back(want_line().t("   delta_v =  0.  "));
  v.push_back(want_line().t("#/"));
  v.push_back(want_line().t(""));
  v.push_back(want_line().t(""));
  v.push_back(want_line().t("#" + blanks(60) + right("Bpmpm.G X ", 12) + blanks(60)));
  std::string h = "#";
  for (const char* l : {"x", "y", "Bpmmp.G", "Bpmpm.G", "Bppmm.G", "Bppmm.G/I", "I", "button 1", "button 2",
                        "button 3", "button 4"})
    h += right(l, 12);
  v.push_back(want_line().t(h));
  const b4 one{1, 1, 1, 1};
  for (std::size_t i = 0; i < e.kept.size(); ++i) {
    if (!e.positioned[i]) continue;
    const reading& r = e.kept[i];
    const double sum = weighted(one, one, r.button);
    const double p = weighted(one, pmmp, r.button) / sum, hh = weighted(one, pmpm, r.button) / sum,
                 vv = weighted(one, ppmm, r.button) / sum;
    want_line l;
    l.e(r.x).e(r.y).e(p).e(hh).e(vv).e(hh * vv / 1.0).e(1.0);
    for (double b : r.button) l.e(b);
    v.push_back(l);
  }
  return v;
}

std::vector<want_line> fitted_table(const bpm_fixture& f, const expected_bpm& e) {
  const double n = static_cast<double>(e.kept.size());
  const double dh = e.h_max - e.h_min, dv = e.v_max - e.v_min;
  std::vector<want_line> v;
  const std::string q = "\"";
  want_line l1, l2, l7, l8, l12, l13;
  l1.t(" gain = " + q);
  l2.t(" true_gain = " + q);
  l7.t("array gains[4] = [");
  l8.t("array true_gains[4] = [");
  l12.t(" gain = ");
  l13.t(" true_gain = ");
  for (int k = 0; k < 4; ++k) {
    l1.es(e.G[k]);
    l2.es(f.true_gain[k]);
    l7.es(e.G[k]).t(k < 3 ? "," : "]");
    l8.es(f.true_gain[k]).t(k < 3 ? "," : "]");
    l12.e(e.G[k]);
    l13.e(f.true_gain[k]);
  }
  v.push_back(l1.t(q));
  v.push_back(l2.t(q));
  v.push_back(want_line().t(" delta_h = " + q).es(dh).t(q));
  v.push_back(want_line().t(" delta_v = " + q).es(dv).t(q));
  v.push_back(want_line().t("   const = " + q).e(e.C).t(q));
  // Chi-square of pass 1 per orbit; pass 1's chi-square is the sum of the
  // squared model residuals (checked in the test body).
  v.push_back(want_line().t(blanks(8) + " chis_deg = " + q).e(e.pass.chis(1) / n).t(q));
  v.push_back(l7);
  v.push_back(l8);
  v.push_back(want_line().t("exit"));
  v.push_back(want_line().t("&button_sums"));
  v.push_back(want_line().t(" BPM = " + int_field(f.bpm, 5)));
  v.push_back(l12);
  v.push_back(l13);
  v.push_back(want_line().t("   const = ").e(e.C));
  v.push_back(want_line().t(" delta_h = ").e(dh));
  v.push_back(want_line().t(" delta_v = ").e(dv));
  v.push_back(want_line().t("#/"));
  v.push_back(want_line().t(""));
  v.push_back(want_line().t(""));
  v.push_back(want_line().t("#" + blanks(60) + right("Bpmpm.G X", 12) + blanks(24)));
  std::string h = "#";
  for (const char* s : {"x", "y", "Bpmmp.G", "Bpmpm.G", "Bppmm.G", "Bppmm.G/I", "I", "chis_1"}) h += right(s, 12);
  v.push_back(want_line().t(h));
  v.push_back(want_line().t("covariance matrix"));
  for (int p = 1; p <= 5; ++p) {
    v.push_back(want_line().t(""));
    want_line b;
    b.t("ind= " + int_field(p, 10) + " chisq=").es(p <= 4 ? e.pass.chis(p) : 0.0).t(" gain = ");
    for (int k = 1; k <= 4; ++k) b.es(p <= 4 ? e.pass.gain(p)(k) : 0.0);
    v.push_back(b);
    // The leading five rows and columns (gains and amplitude) of the pass's
    // covariance; nothing for the unused fifth slot.
    for (int r = 1; r <= 5; ++r) {
      want_line c;
      for (int col = 1; col <= 5; ++col) c.es(p <= 4 ? e.pass.covar(p)(r)(col) : 0.0);
      v.push_back(c);
    }
  }
  v.push_back(want_line().t(""));
  v.push_back(want_line().t(""));
  const b4 g1 = e.pass.g(1);
  const double c1 = e.pass.coeff(1)(1);
  for (const auto& r : e.kept) {
    const double d = weighted(g1, pmmp, r.button), hh = weighted(g1, pmpm, r.button),
                 vv = weighted(g1, ppmm, r.button);
    const double predicted = c1 * hh * vv / 1.0;
    // The current model's residual with weight 0: D - (c1 / I) H V.
    v.push_back(want_line().e(r.x).e(r.y).e(d).e(hh).e(vv).e(predicted).e(1.0).e(d - predicted));
  }
  return v;
}

std::string name12(const std::string& name16) { return name16.substr(0, 12); }

std::vector<want_line> out_table(const std::vector<bpm_fixture>& fx, const std::vector<expected_bpm>& ex) {
  auto v = file_list_header();
  v.push_back(want_line().t(" gain_correct =   3, gain_and_pedestal_correction to tbt data"));
  std::string h = right("! BPM ", 7);
  for (const char* s : {"h_min", "h_max", "h_max-h_min", "v_min", "v_max", "v_max-v_min", " gain(1)", " gain(2)",
                        " gain(3)", " gain(4)", "coeff"})
    h += right(s, 12);
  h += blanks(18) + right("chis", 12) + blanks(18) + right("name", 12) + blanks(4) + right("button ave", 12) +
       right("rms but ave", 12) + blanks(18) + right(" true_gain", 12);
  v.push_back(want_line().t(h));
  for (std::size_t i = 0; i < fx.size(); ++i) {
    const auto& f = fx[i];
    const auto& e = ex[i];
    const double n = static_cast<double>(e.kept.size());
    want_line l;
    l.t(int_field(f.bpm, 7)).es(e.h_min).es(e.h_max).es(e.h_max - e.h_min).es(e.v_min).es(e.v_max).es(e.v_max -
                                                                                                        e.v_min);
    for (double g : e.gain_driver) l.es(1.0 / g);
    for (double c : e.coeff) l.es(c);
    l.es(e.chis).t(blanks(4) + name12(f.name) + blanks(4));
    l.es(e.bsum / n).es(std::sqrt((e.bsum2 - e.bsum * e.bsum / n) / n));
    for (double t : f.true_gain) l.es(t);
    v.push_back(l);
  }
  return v;
}

std::vector<want_line> err_table(const std::vector<bpm_fixture>& fx, const std::vector<expected_bpm>& ex) {
  auto v = file_list_header();
  std::string h = blanks(3) + "bpm";
  for (int p = 1; p <= 4; ++p) h += blanks(4) + blanks(24) + right("1/gain", 12) + blanks(12) + right("chis", 12);
  h += blanks(26) + right("average gain", 12) + blanks(36) + right("rms_gain", 12) + blanks(12) +
       right(" true_gain", 12);
  v.push_back(want_line().t(h));
  for (std::size_t i = 0; i < fx.size(); ++i) {
    const auto& f = fx[i];
    const auto& e = ex[i];
    want_line l;
    l.t(blanks(3) + int_field(f.bpm, 4));
    for (int p = 1; p <= 4; ++p) {
      l.t(blanks(3));
      for (int k = 1; k <= 4; ++k) l.es(e.pass.gain(p)(1) / e.pass.gain(p)(k));
      l.es(e.pass.chis(p));
    }
    l.t(blanks(4));
    for (double a : e.average_gain) l.es(a);
    for (int k = 0; k < 4; ++k) l.es(e.rms_gain[k], e.rms_uncertainty[k]);
    l.t(blanks(4) + name12(f.name));
    for (double t : f.true_gain) l.es(t);
    v.push_back(l);
  }
  return v;
}

std::vector<want_line> orbit_table(const std::vector<bpm_fixture>& fx, const std::vector<expected_bpm>& ex) {
  std::vector<want_line> v;
  v.push_back(want_line().t(right("bpm", 10) + right("avg_x", 12) + right("avg_y", 12)));
  for (std::size_t i = 0; i < fx.size(); ++i)
    v.push_back(want_line().t(int_field(fx[i].bpm, 10)).es(ex[i].avg_x).es(ex[i].avg_y));
  return v;
}

std::vector<want_line> listing(const std::vector<bpm_fixture>& fx, const std::vector<expected_bpm>& ex) {
  std::vector<want_line> v;
  for (std::size_t i = 0; i < fx.size(); ++i) {
    v.push_back(want_line().t(" BPM = " + int_field(fx[i].bpm, 12)));
    for (std::size_t o = 0; o < ex[i].kept.size(); ++o) {
      if (!ex[i].positioned[o]) continue;
      want_line l;
      for (double b : ex[i].kept[o].button) l.e(b);
      v.push_back(l);
    }
  }
  return v;
}

}  // namespace

// The BPM loop over BPM numbers 0 to 52 with data on BPMs 3, 7 and 50: every
// table it writes, value by value.
TEST(PerBpmTables, EveryValueFromTheButtonsAndTheFormulas) {
  const auto fx = make_fixture();

  // Expected values first: the reference fits use the store on their own.
  std::vector<expected_bpm> ex;
  for (const auto& f : fx) ex.push_back(expect_for(f));
  // Each pass's chi-square is the sum of the squared residuals of the model
  // formula at the pass's gains and coefficients.
  for (std::size_t i = 0; i < fx.size(); ++i)
    for (int p = 1; p <= 4; ++p) {
      double s = 0.0;
      for (const auto& r : ex[i].kept) {
        const double res = model_residual(ex[i].pass.g(p), ex[i].pass.c(p), r.button);
        s += res * res;
      }
      EXPECT_NEAR(ex[i].pass.chis(p), s, 1e-9 * s) << "BPM " << fx[i].bpm << " pass " << p;
    }

  // The run: the store as the data input leaves it, the loop as the run
  // drives it.
  const std::string dir = e2e::fresh_dir();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::filesystem::create_directories("out");
  gf::reset_gain_fit_mod();
  morvelin::reset_run_state();
  morvelin::reset_per_bpm_state();
  reports::close_bpm_raw_data();
  reports::close_summary_tables();
  auto& run = morvelin::run();
  run.directory = "out             ";
  run.norbits_save = n_stored;
  run.files_so_far = 2;
  for (int k = 1; k <= 20; ++k) run.rd_files(k) = std::string(20, ' ');
  for (int k = 0; k < 2; ++k) run.rd_files(k + 1) = right(file_names[k], 13) + blanks(7);
  run.type = "gain_and_pedestal_correction";
  run.type.resize(100, ' ');
  gf::gain_correct = 3;
  gf::in_file_0 = "RD-002500.dat";
  gf::in_file_0.resize(100, ' ');
  for (const auto& f : fx) {
    gf::bpm_names(f.bpm) = f.name;
    for (int i = 1; i <= n_stored; ++i) {
      auto& d = gf::orbit_data(i).detector(f.bpm);
      const reading& r = f.orbits[static_cast<std::size_t>(i - 1)];
      for (int k = 1; k <= 4; ++k) d.button(k) = r.button[k - 1];
      d.x = r.x;
      d.y = r.y;
      if (i == 1)
        for (int k = 1; k <= 4; ++k) d.true_gain(k) = f.true_gain[k - 1];
      gf::orbit_data(i).current = orbit_current(i);
    }
  }
  morvelin::open_orbit_table(run.directory);
  morvelin::open_file_list(run.directory);
  {
    capture c;
    for (int m = 0; m <= 52; ++m) EXPECT_FALSE(morvelin::process_bpm(m)) << m;
  }
  morvelin::close_file_list();
  morvelin::close_orbit_table();
  reports::close_bpm_raw_data();
  reports::close_summary_tables();
  support::unit_close(11);

  check_table("out/orbit.dat", orbit_table(fx, ex));
  check_table("fort.11", listing(fx, ex));
  // The raw-data table shows the constant the previous BPM's fitted-data
  // table left: the averaged constant, 0 before the first fit.
  double const_shown = 0.0;
  for (std::size_t i = 0; i < fx.size(); ++i) {
    const std::string word = first_word(fx[i].name);
    check_table("out/BPM_" + word + ".dat", raw_table(fx[i], ex[i], const_shown));
    check_table("out/BPM_" + word + ".dat_fit", fitted_table(fx[i], ex[i]));
    const_shown = ex[i].C;
  }
  check_table("out/RD-002500.dat_out", out_table(fx, ex));
  check_table("out/RD-002500.dat_err", err_table(fx, ex));
}
