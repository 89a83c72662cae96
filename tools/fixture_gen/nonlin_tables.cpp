// Writers of the nonlinear reconstruction's lookup tables and calibration files.
#include "tools/fixture_gen/nonlin_tables.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fixture_gen {

double nonlin_button_phi(const nonlin_table_spec& t, int k, double x, double y) {
  return bpm_model::button_response(k, x, y, t.geom);
}

// Each table holds button 1 only.
double nonlin_table_phi(const nonlin_table_spec& t, double x, double y) { return nonlin_button_phi(t, 1, x, y); }

std::string nonlin_orbit_dir(const std::string& root) { return root + "/machine_data/meas/orbit"; }
std::string nonlin_table_dir(const std::string& root) { return nonlin_orbit_dir(root) + "/nonlin_bpm"; }

namespace {
// Throws instead of returning a stream that would silently drop every write.
std::ofstream open_out(const std::string& path) {
  std::ofstream f(path);
  if (!f) throw std::runtime_error("cannot write " + path);
  return f;
}
}  // namespace

// Every grid corner must lie inside the pipe, because button_response throws otherwise. For the
// arc default, 20 mm times sqrt 2 is about 28.3 mm, which is below the 45 mm radius.
void write_nonlin_table(const std::string& path, const nonlin_table_spec& t) {
  std::ofstream f = open_out(path);
  // For half_range 20 and step 1, n is 41, which gives 41 x 41 = 1681 lines. lround absorbs
  // floating error in the ratio.
  const int n = static_cast<int>(std::lround(2.0 * t.half_range / t.step)) + 1;
  char buf[128];
  // y is the outer loop, so x varies fastest within each block of n lines.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // Coordinates come from the index rather than a running sum, so no rounding drift builds up
      // along the row.
      const double x = -t.half_range + i * t.step;
      const double y = -t.half_range + j * t.step;
      std::snprintf(buf, sizeof buf, "%10.4f %10.4f %22.15e\n", x, y, nonlin_table_phi(t, x, y));
      f << buf;
    }
}

void write_nonlin_tree(const std::string& root, const nonlin_tree_spec& spec) {
  const std::string tdir = nonlin_table_dir(root), odir = nonlin_orbit_dir(root);
  // tdir lies under odir, so this also creates the directory for offset.bpm and
  // bad_bpm_buttons.dat.
  std::filesystem::create_directories(tdir);
  write_nonlin_table(tdir + "/bpm_arc_xyp.txt", spec.arc);
  write_nonlin_table(tdir + "/bpm_pellau_xyp.txt", spec.pellau);
  write_nonlin_table(tdir + "/bpm_48_xyp.txt", spec.bpm48);
  char buf[160];
  {
    std::ofstream f = open_out(tdir + "/button_coefficients.dat");
    for (const auto& [bpm, c] : spec.coefficients) {
      std::snprintf(buf, sizeof buf, "%4d %12.6f %12.6f %12.6f %12.6f\n", bpm, c[0], c[1], c[2], c[3]);
      f << buf;
    }
  }
  {
    std::ofstream f = open_out(odir + "/offset.bpm");
    for (const auto& o : spec.offsets) {
      std::snprintf(buf, sizeof buf, "%4d %12.4f %12.4f\n", o.bpm, o.vertical, o.horizontal);
      f << buf;
    }
  }
  {
    std::ofstream f = open_out(odir + "/bad_bpm_buttons.dat");
    // The group opens with &bad_button and ends at the "/" line. An empty list still yields a
    // valid, empty group.
    f << "! Dead buttons of the BPMs: ix_bad_button(bpm) = button (0: none)\n&bad_button\n";
    for (const auto& [bpm, b] : spec.bad_buttons) f << "  ix_bad_button(" << bpm << ") = " << b << "\n";
    f << "/\n";
  }
}

}  // namespace fixture_gen
