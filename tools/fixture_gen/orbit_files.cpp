/*
 * Generates synthetic stored-orbit files, a sorvik_params command file and a steering list for
 * tests and samples. model_stored_orbit draws currents and per-detector beam positions from a
 * seeded rng, then turns them into button signals through the BPM model and sim_true_gains.
 * write_stored_orbit_file formats the result under a path derived from the orbit number.
 * write_orbit_set repeats this for consecutive orbit numbers and lists them in the parameter
 * group. Seeds depend only on the orbit number, so regenerated trees are identical.
 */
#include "tools/fixture_gen/orbit_files.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tools/bpm_model/bpm_model.hpp"
#include "tools/fixture_gen/sim_files.hpp"

namespace fixture_gen {

namespace fs = std::filesystem;

namespace {

// Parent directories are created first, so callers can pass paths inside trees that do not exist
// yet.
std::ofstream create(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent);
  std::ofstream f(path);
  if (!f) throw std::runtime_error("cannot write " + path);
  return f;
}

// Value lists of a parameter-group item, eight to a line.
void write_item(std::ofstream& f, const char* name, const std::vector<int>& v) {
  // An empty list omits the item entirely rather than writing a name with no values.
  if (v.empty()) return;
  f << "  " << name << " =";
  for (std::size_t i = 0; i < v.size(); ++i) {
    // With ten values, indices 0 to 7 share the first line and a break comes before index 8. Every
    // value except the last is followed by a comma.
    if (i > 0 && i % 8 == 0) f << "\n     ";
    f << ' ' << v[i] << (i + 1 < v.size() ? "," : "");
  }
  f << '\n';
}

}  // namespace

// Orbit 123401 formats as "123401". Characters 1 and 2 give the subdirectory "23", so the path is
// root/23/butns.123401.
std::string stored_orbit_path(const std::string& root, int orbit) {
  char six[32];
  std::snprintf(six, sizeof six, "%6d", orbit);
  const std::string s = six;
  return root + "/" + s.substr(1, 2) + "/butns." + s;
}

std::string format_current_line(char beam, double current) {
  char buf[256];
  // The current, then lifetime, a few beam parameters and a status word.
  std::snprintf(buf, sizeof buf, "c %c T1 = %9.4f %9.2f %7.3f %7.3f %7.3f %7.3f %5d %5d %5d", beam, current,
                current * 61.0, 0.5, 0.25, 1.25, 2.5, 1, 0, 9);
  return buf;
}

std::string format_detector_line(const stored_orbit_detector& d) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%4d %12.3f %12.3f %12.3f %12.3f %3d", d.d, d.button[0], d.button[1], d.button[2],
                d.button[3], d.status);
  return buf;
}

// Lines are written in this order: current lines, comments, detectors, trailing text. The stream
// is checked once after all writes, and any failed write raises an error.
std::string write_stored_orbit_file(const std::string& root, const stored_orbit_file& o) {
  const std::string path = stored_orbit_path(root, o.orbit);
  auto f = create(path);
  if (o.electron_line) f << format_current_line('E', o.e_current) << '\n';
  if (o.positron_line) f << format_current_line('P', o.p_current) << '\n';
  for (const auto& c : o.comments) f << c << '\n';
  for (const auto& d : o.detectors) f << format_detector_line(d) << '\n';
  for (const auto& t : o.trailing) f << t << '\n';
  if (!f) throw std::runtime_error("cannot write " + path);
  return path;
}

std::array<double, 4> orbit_true_gains(int d) { return sim_true_gains(d); }

// A fresh rng per call makes the file a function of the seed alone. The draw order is electron
// current, positron current, then x and y per detector, and reordering it changes every later
// value.
stored_orbit_file model_stored_orbit(int orbit, unsigned long long seed, int last_detector, double half_range,
                                     double intensity) {
  bpm_model::rng r(seed);
  stored_orbit_file o;
  o.orbit = orbit;
  o.e_current = std::round(r.uniform(4.0, 6.0) * 1.0e4) / 1.0e4;
  o.p_current = std::round(r.uniform(4.0, 6.0) * 1.0e4) / 1.0e4;
  o.comments = {"c orbit " + std::to_string(orbit) + " from the four-button BPM model",
                "c   det        b1           b2           b3           b4       stat"};
  // With intensity 10 and both currents 5.0, q is 10.
  const double q = intensity * (o.e_current + o.p_current) / 10.0;
  for (int d = 1; d <= last_detector; ++d) {
    // Positions fill a square of ±half_range. Its corners must stay inside the default 45 mm pipe,
    // or button_response throws.
    const double x = r.uniform(-half_range, half_range), y = r.uniform(-half_range, half_range);
    const auto s = bpm_model::button_signals(x, y, q, orbit_true_gains(d));
    stored_orbit_detector det;
    det.d = d;
    // Rounding to three decimals matches the %12.3f columns, so a reread value equals the stored
    // one.
    for (std::size_t k = 0; k < 4; ++k) det.button[k] = std::round(s[k] * 1000.0) / 1000.0;
    o.detectors.push_back(det);
  }
  return o;
}

// fit_bpm_idx comes first, the extra lines are copied verbatim, the orbit list comes last, and "/"
// closes the group.
void write_sorvik_params(const std::string& path, const std::vector<int>& fit_bpm_idx, const std::vector<int>& orbits,
                         const std::vector<std::string>& extra) {
  auto f = create(path);
  f << "&sorvik_params\n";
  write_item(f, "fit_bpm_idx", fit_bpm_idx);
  for (const auto& e : extra) f << "  " << e << '\n';
  write_item(f, "orbit", orbits);
  f << "/\n";
  if (!f) throw std::runtime_error("cannot write " + path);
}

// Only the steering name (left-aligned in six columns) and the two orbit numbers vary; every other
// field is fixed.
std::string format_steering_line(const steering_line& s) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%-6s %6d %6d %5d %7d %7d %10.5f %10.5f %8.4f %8.4f", s.steer.c_str(), -400, 400, 800,
                s.orbit1, s.orbit2, 1.0234, 1.0112, 1.0121, 0.0045);
  return buf;
}

void write_steering_list(const std::string& path, const std::vector<steering_line>& lines,
                         const std::vector<std::string>& raw_lines) {
  auto f = create(path);
  f << "Steer   cu1    cu2   dcu  orbit1  orbit2    fit_cal corstr_cal    ratio    error\n";
  // raw_lines go directly under the header, before the formatted lines.
  for (const auto& r : raw_lines) f << r << '\n';
  for (const auto& l : lines) f << format_steering_line(l) << '\n';
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::vector<int> model_orbit_numbers(int first_orbit, int count) {
  std::vector<int> v;
  // A count of zero or less yields an empty list.
  for (int k = 0; k < count; ++k) v.push_back(first_orbit + k);
  return v;
}

void write_orbit_set(const std::string& orbit_root, const std::string& command_file, int first_orbit, int count,
                     const std::vector<int>& fit_bpm_idx) {
  const auto orbits = model_orbit_numbers(first_orbit, count);
  for (const int n : orbits)
    write_stored_orbit_file(orbit_root, model_stored_orbit(n, 0x0B17000ull + static_cast<unsigned long long>(n)));
  write_sorvik_params(command_file, fit_bpm_idx, orbits,
                      {"read_current_from_butns_file = .true.", "sigma_cutoff = 3", "chisq_cutoff = 100"});
}

void write_orbit_fixture_tree(const std::string& root) {
  // Clearing the root first keeps orbit files from earlier runs out of the tree.
  fs::remove_all(root);
  write_orbit_set(root, root + "/sorvik_1.input", 123401, 30, {12, 34, 47});
  std::vector<steering_line> lines;
  // Names alternate H and V. k = 0 gives H10W on orbits 123401/123402, and k = 14 gives H24W on
  // 123429/123430, the last of the 30 orbits written above.
  for (int k = 0; k < 15; ++k)
    lines.push_back({(k % 2 ? "V" : "H") + std::to_string(10 + k) + "W", 123401 + 2 * k, 123402 + 2 * k});
  write_steering_list(root + "/steering.cal", lines);
}

void write_orbit_sample(const std::string& sample_dir) {
  // Only the orbits subdirectory is cleared. The rest of the sample directory is kept, and
  // sorvik_1.input is overwritten.
  fs::remove_all(sample_dir + "/orbits");
  write_orbit_set(sample_dir + "/orbits", sample_dir + "/sorvik_1.input", 123401, 20, {12, 34, 47, 88});
}

}  // namespace fixture_gen
