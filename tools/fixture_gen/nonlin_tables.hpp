// Writers of the nonlinear reconstruction's data files, from the image-charge
// model of a round pipe (tools/bpm_model):
//   R/machine_data/meas/orbit/nonlin_bpm/bpm_arc_xyp.txt, bpm_pellau_xyp.txt,
//     bpm_48_xyp.txt                    lookup tables of button 1
//   R/machine_data/meas/orbit/nonlin_bpm/button_coefficients.dat
//   R/machine_data/meas/orbit/offset.bpm
//   R/machine_data/meas/orbit/bad_bpm_buttons.dat   group &bad_button
// R is the value of TROV_ONLINE. A table lists, one line per grid point and
// x fastest, "x y phi" with phi the fraction of the beam's image charge that
// button 1 (at 225 degrees: negative x, negative y) collects at (x, y) in mm.
#pragma once
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "tools/bpm_model/bpm_model.hpp"

namespace fixture_gen {

struct nonlin_table_spec {
  double half_range = 20.0;  // grid from -half_range to +half_range in x and y, mm
  double step = 1.0;         // grid spacing, mm
  bpm_model::geometry geom{};
};

struct nonlin_offset {
  int bpm;
  double vertical, horizontal;  // as written: the file's units (1000 per table unit)
};

// A round pipe of `radius` (mm) with buttons of half-width `half_width`
// (rad) at the model's standard angles.
inline bpm_model::geometry round_pipe(double radius, double half_width) {
  bpm_model::geometry g;
  g.radius = radius;
  g.half_width = half_width;
  return g;
}

struct nonlin_tree_spec {
  nonlin_table_spec arc{20.0, 1.0, round_pipe(45.0, 0.12)};
  nonlin_table_spec pellau{12.0, 1.0, round_pipe(30.0, 0.15)};
  nonlin_table_spec bpm48{25.0, 1.0, round_pipe(60.0, 0.10)};
  std::vector<nonlin_offset> offsets;                                 // lines of offset.bpm
  std::vector<std::pair<int, std::array<double, 4>>> coefficients;   // lines of button_coefficients.dat
  std::vector<std::pair<int, int>> bad_buttons;                       // (BPM, button) in &bad_button
};

// Button 1's tabulated response at (x, y) for a table spec.
double nonlin_table_phi(const nonlin_table_spec& t, double x, double y);
// Response of button k (1..4) at (x, y): what the table of that kind models.
double nonlin_button_phi(const nonlin_table_spec& t, int k, double x, double y);

std::string nonlin_table_dir(const std::string& root);  // R/machine_data/meas/orbit/nonlin_bpm
std::string nonlin_orbit_dir(const std::string& root);  // R/machine_data/meas/orbit

// Writes one table file.
void write_nonlin_table(const std::string& path, const nonlin_table_spec& t);
// Writes the whole tree under root (directories made as needed).
void write_nonlin_tree(const std::string& root, const nonlin_tree_spec& spec);

}  // namespace fixture_gen
