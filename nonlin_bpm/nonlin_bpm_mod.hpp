// Nonlinear BPM position reconstruction: lookup
// tables of a button's response over the BPM aperture, one per BPM kind, the
// calibration of every BPM (offsets, button coefficients, dead button), the
// bicubic interpolation of the tables and the entry `nonlin_orbit`.
//
// Everything is loaded lazily: the first call of `nonlin_orbit` (or of
// `nonlin_bpm_set_pointers`) reads the three tables under
// "$TROV_ONLINE/machine_data/meas/orbit/nonlin_bpm/", "offset.bpm",
// "button_coefficients.dat" and "bad_bpm_buttons.dat". A run that never asks
// for a nonlinear position opens none of these files.
//
// All state is process-wide: one reconstruction at a time.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "support/farray.hpp"

namespace nonlin_bpm {

constexpr int n_bpm_calib = 120;  // BPM numbers 1..120

using vec3 = support::farray<double, 1, 3>;
using vec4 = support::farray<double, 1, 4>;
using mat33 = support::farray<support::farray<double, 1, 3>, 1, 3>;  // m(r)(c)
using mat44 = support::farray<support::farray<double, 1, 4>, 1, 4>;  // c(m)(n)

// One button's entry at one grid point.
struct button_struct {
  double phi = 0;      // tabulated signal
  mat44 c{};           // bicubic coefficients of the cell (i,j)..(i+1,j+1)
  double dphi_dx = 0;  // d phi / dx at the grid point
  double dphi_dy = 0;  // d phi / dy at the grid point
};

// One grid point.
struct grid_struct {
  support::farray<button_struct, 1, 4> b{};
  mat33 response_mat{};  // inverse of the point's normal matrix of (phi, dphi_dx, dphi_dy)
  int ix_max_phi = 0;    // button with the largest phi; -1 when all four are 0
  int ix_max2_phi = 0;   // near-equal (>= 0.9) second strongest button, else -1
};

// One lookup table: x(1..nx), y(1..ny), grid(1..nx, 1..ny).
class table_struct {
 public:
  int nx() const { return nx_; }
  int ny() const { return ny_; }
  bool allocated() const { return !grid_.empty(); }
  void release();
  void allocate(int nx, int ny);  // every field zero

  double& x(int i) { check(i, 1, nx_); return x_[static_cast<std::size_t>(i - 1)]; }
  double x(int i) const { check(i, 1, nx_); return x_[static_cast<std::size_t>(i - 1)]; }
  double& y(int j) { check(j, 1, ny_); return y_[static_cast<std::size_t>(j - 1)]; }
  double y(int j) const { check(j, 1, ny_); return y_[static_cast<std::size_t>(j - 1)]; }
  const std::vector<double>& xs() const { return x_; }
  const std::vector<double>& ys() const { return y_; }
  grid_struct& grid(int i, int j) { return grid_[index(i, j)]; }
  const grid_struct& grid(int i, int j) const { return grid_[index(i, j)]; }

 private:
  static void check(int i, int lo, int hi);
  std::size_t index(int i, int j) const;
  int nx_ = 0, ny_ = 0;
  std::vector<double> x_, y_;
  std::vector<grid_struct> grid_;  // j fastest: the grid search runs along y
};

// The calibration of one BPM.
struct calib_struct {
  support::farray<double, 1, 2> offset{};  // (1) horizontal, (2) vertical, subtracted from fits
  vec4 coeff{};                            // button coefficients (read and kept, not used)
  int ix_bad_button = 0;                   // 0 none, 1..4 the dead button
};

// ---- module state ---------------------------------------------------------
extern table_struct bpm_48;      // BPMs 48..51, "bpm_48_xyp.txt"
extern table_struct bpm_arc;     // every other BPM, "bpm_arc_xyp.txt"
extern table_struct bpm_pellau;  // BPMs 1..7 and 93..110, "bpm_pellau_xyp.txt"
extern table_struct* func_bpm;   // table of the BPM being reconstructed
extern support::farray<calib_struct, 1, n_bpm_calib> bpm_calib;
extern int bpm_index_com;  // BPM of the current reconstruction
extern bool nonlin_bpm_first_call;
extern bool nonlin_bpm_use_offsets;
extern bool nonlin_bpm_use_rotation;

// Back to the start state (tables released, calibration zero, flags set).
// For tests.
void reset_nonlin_bpm_mod();

// ---- loading ---------------------------------------------------------------
// Loads everything on first use, then selects the table of BPM i_bpm's kind
// (kind_of_bpm, bpm_kind.hpp).
void nonlin_bpm_set_pointers(int i_bpm);
// The one-time load: three tables, offsets, button coefficients, dead buttons.
void nonlin_bpm_init();
// Zeroes all offsets and reads "$TROV_ONLINE/machine_data/meas/orbit/offset.bpm".
void nonlin_bpm_init_offsets();
// Opens the facility constants file `who` ("bad_bpm_buttons.dat" or
// "offset.bpm") from $TROV_CUSTOM_ORBIT_CONST_DIR when set and not blank, else
// from "$TROV_ONLINE/machine_data/meas/orbit/"; returns the file slot.
int open_trov_constants_file(std::string_view who);
// Reads a table file (x, y, signal of button 1 per line, x fastest) into
// `table` and prepares it: buttons 2..4 by symmetry (1 mirror, 2 rotate),
// bicubic coefficients, gradients, strongest buttons, inverse normal matrices.
void read_input_file(std::string_view filename, int sym_type, table_struct& table);
// The 3 x 3 normal matrix of a grid point, stored by columns: element (r, s)
// is the sum over the four buttons of g_r g_s with g = (phi, dphi_dx, dphi_dy).
void grid_normal_matrix(const grid_struct& g, double mat[9]);

// Coordinate hooks: real_coords changes nothing; rotate_coord turns x by deg degrees.
void nonlin_bpm_real_coords(int det, support::farray<double, 1, 2>& x);
void nonlin_bpm_rotate_coord(support::farray<double, 1, 2>& x, double deg);

// ---- interpolation ---------------------------------------------------------
// d(k, m, n): button k (1..4), m-th x- and n-th y-derivative (0..2).
struct interp_out {
  double v[4][3][3]{};
  double& operator()(int k, int m, int n) { return v[k - 1][m][n]; }
  double operator()(int k, int m, int n) const { return v[k - 1][m][n]; }
};
// Response of the four buttons of BPM bpm_index_com (table func_bpm) at
// position (x(1), x(2)), times the scale x(3); the dead button gives zeros,
// and so does every button outside the table's inner cells.
void nonlin_bpm_interpolate(const vec3& x, interp_out& d);

// ---- entry -----------------------------------------------------------------
// What nonlin_orbit did; anything but `ok` means x holds no fitted position.
enum class orbit_status {
  ok,            // x = fitted (x, y) less the BPM's offsets (when switched on), x(3) = scale
  control_code,  // -1..-4 handled; x untouched
  bad_bpm,       // BPM number outside 1..120 (and not a control code); x untouched
  no_signal,     // all four signals below 1e-10: x = (0, 0, 0)
  no_start,      // no grid point gave an acceptable start: x = (0, 0, 0), chisq = -1
  fit_failed,    // singular matrix in the refinement: x = (0, 0, 0), chisq = -1
};

// Beam position of BPM bpm_index (1..120) from its four button signals
// `but` (magnitudes). Control codes: -1 offsets off, -2 reload "offset.bpm"
// and offsets on; -3 and -4, which ask to switch the normalisation of the
// signals, change nothing and print a line saying so (the signals are
// always fitted with a free scale). chisq (when given) receives the
// chi-square of a fit, -1 after a failed or refused one. On the first call it
// loads all tables and calibration files, whatever bpm_index is.
orbit_status nonlin_orbit(int bpm_index, const vec4& but, vec3& x, double* chisq = nullptr);

}  // namespace nonlin_bpm
