// Module state of the nonlinear reconstruction, the one-time load and the
// calibration files "offset.bpm", "button_coefficients.dat" and
// "bad_bpm_buttons.dat".
#include "nonlin_bpm/nonlin_bpm_mod.hpp"

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "nonlin_bpm/bpm_kind.hpp"
#include "nonlin_bpm/nonlin_bpm_files.hpp"
#include "support/err_exit.hpp"
#include "support/file_slots.hpp"
#include "support/fortran_format.hpp"
#include "support/lunget.hpp"
#include "support/namelist.hpp"

namespace nonlin_bpm {

// One table per BPM kind; func_bpm points at the one for the BPM chosen last by
// nonlin_bpm_set_pointers and is null until then.
table_struct bpm_48;
table_struct bpm_arc;
table_struct bpm_pellau;
table_struct* func_bpm = nullptr;
support::farray<calib_struct, 1, n_bpm_calib> bpm_calib;
int bpm_index_com = 0;
// Stays true until the first nonlin_bpm_set_pointers has loaded the tables and calibration files.
bool nonlin_bpm_first_call = true;
bool nonlin_bpm_use_offsets = true;
bool nonlin_bpm_use_rotation = true;

namespace {
// Names starting with "$TROV_ONLINE" are expanded by expand_data_name, which ends the program if
// the variable is unset or blank.
const char* const table_dir = "$TROV_ONLINE/machine_data/meas/orbit/nonlin_bpm/";
const char* const orbit_dir = "$TROV_ONLINE/machine_data/meas/orbit/";
}  // namespace

// ---------------------------------------------------------------------------
void table_struct::check(int i, int lo, int hi) {
  if (i < lo || i > hi) support::array_index_error(i, lo, hi);
}

// Grid points are stored row by row from 1: with nx = 3 and ny = 4, (2, 3) sits at 1*4 + 2 = 6. An
// index out of range goes to array_index_error.
std::size_t table_struct::index(int i, int j) const {
  check(i, 1, nx_);
  check(j, 1, ny_);
  return static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(ny_) + static_cast<std::size_t>(j - 1);
}

void table_struct::release() {
  nx_ = ny_ = 0;
  x_.clear();
  x_.shrink_to_fit();
  y_.clear();
  y_.shrink_to_fit();
  grid_.clear();
  grid_.shrink_to_fit();
}

// Old content is dropped first; coordinates start at 0 and grid points at their defaults.
void table_struct::allocate(int nx, int ny) {
  release();
  nx_ = nx;
  ny_ = ny;
  x_.assign(static_cast<std::size_t>(nx), 0.0);
  y_.assign(static_cast<std::size_t>(ny), 0.0);
  grid_.assign(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), grid_struct{});
}

// Tables emptied and flags reset, so the next nonlin_bpm_set_pointers reads every file again.
void reset_nonlin_bpm_mod() {
  bpm_48.release();
  bpm_arc.release();
  bpm_pellau.release();
  func_bpm = nullptr;
  bpm_calib.fill(calib_struct{});
  bpm_index_com = 0;
  nonlin_bpm_first_call = true;
  nonlin_bpm_use_offsets = true;
  nonlin_bpm_use_rotation = true;
}

// ---------------------------------------------------------------------------
void nonlin_bpm_set_pointers(int i_bpm) {
  if (nonlin_bpm_first_call) {
    nonlin_bpm_init();
    nonlin_bpm_first_call = false;
  }
  bpm_index_com = i_bpm;
  switch (kind_of_bpm(i_bpm)) {
    case bpm_kind::bpm_48: func_bpm = &bpm_48; break;
    case bpm_kind::pellau: func_bpm = &bpm_pellau; break;
    case bpm_kind::arc: func_bpm = &bpm_arc; break;
  }
}

void nonlin_bpm_init() {
  std::cout << " nonlin_bpm:  Initializing bpm48 lookup table... " << std::flush;
  read_input_file(std::string(table_dir) + "bpm_48_xyp.txt", 1, bpm_48);
  std::cout << " nonlin_bpm:  Initializing ARC lookup table... " << std::flush;
  read_input_file(std::string(table_dir) + "bpm_arc_xyp.txt", 1, bpm_arc);
  std::cout << " nonlin_bpm:  Initializing PELLA-U lookup table... " << std::flush;
  read_input_file(std::string(table_dir) + "bpm_pellau_xyp.txt", 1, bpm_pellau);

  nonlin_bpm_init_offsets();

  support::write_list(std::cout, "nonlin_bpm:  Initializing button calibration");
  // Coefficients default to 1, so BPMs absent from the file keep 1 on every button.
  for (int i = 1; i <= n_bpm_calib; ++i) bpm_calib(i).coeff.fill(1.0);

  // Button coefficients: BPM number and four coefficients per record. The
  // first record that cannot be read ends the file (a heading, a trailer).
  {
    std::string name = expand_data_name(std::string(table_dir) + "button_coefficients.dat");
    record_file f(name);
    for (;;) {
      int i = 0;
      double c1 = 0, c2 = 0, c3 = 0, c4 = 0;
      // Any status but ok ends reading, a format error included; a BPM number given twice keeps
      // the later coefficients.
      if (f.read_record(i, c1, c2, c3, c4) != support::list_status::ok) break;
      // A BPM number outside 1..n_bpm_calib ends the program.
      if (i < 1 || i > n_bpm_calib) {
        say("nonlin_bpm: BPM number out of range 1..120 in file: " + name);
        say("line " + std::to_string(f.record_line()) + ": " + f.record_text());
        support::err_exit();
      }
      calib_struct& cb = bpm_calib(i);
      cb.coeff(1) = c1;
      cb.coeff(2) = c2;
      cb.coeff(3) = c3;
      cb.coeff(4) = c4;
    }
  }

  // Dead buttons: the group &bad_button with the array ix_bad_button(1:120).
  {
    // The file may come from TROV_CUSTOM_ORBIT_CONST_DIR; the name for messages is rebuilt by the
    // same rule.
    int unit = open_trov_constants_file("bad_bpm_buttons.dat");
    support::farray<int, 1, n_bpm_calib> ix_bad_button;
    // Entries the group does not set stay 0, meaning no dead button.
    ix_bad_button.fill(0);
    support::namelist_group g("bad_button");
    g.add("ix_bad_button", ix_bad_button);
    std::string name = constants_file_name("bad_bpm_buttons.dat");
    support::namelist_read_unit(unit, g, name);
    support::unit_close(unit);
    for (int i = 1; i <= n_bpm_calib; ++i) {
      int b = ix_bad_button(i);
      // Every entry must be 0..4; anything else ends the program.
      if (b < 0 || b > 4) {
        say("nonlin_bpm: bad button number " + std::to_string(b) + " for BPM " + std::to_string(i) +
            " in file: " + name);
        say("nonlin_bpm: a bad button is 1..4, or 0 for none");
        support::err_exit();
      }
      bpm_calib(i).ix_bad_button = b;
    }
  }

  // Set here too, so a direct call is not repeated by the next nonlin_bpm_set_pointers.
  nonlin_bpm_first_call = false;
}

void nonlin_bpm_init_offsets() {
  support::write_list(std::cout, "nonlin_bpm: initializing quad offsets");
  std::string name = expand_data_name(std::string(orbit_dir) + "offset.bpm");
  support::write_list(std::cout, "Reading quad offsets from ", name);
  record_file f(name);
  // Offsets default to 0 for BPMs not in the file.
  for (int i = 1; i <= n_bpm_calib; ++i) bpm_calib(i).offset.fill(0.0);
  for (;;) {
    int i = 0;
    double off_v = 0, off_h = 0;
    // Each record is BPM number, vertical, horizontal, stored as offset(2) and offset(1); only end
    // of file ends reading quietly, and a repeated BPM number keeps the later values.
    support::list_status st = f.read_record(i, off_v, off_h);
    if (st == support::list_status::end_of_file) break;
    if (st != support::list_status::ok || i < 1 || i > n_bpm_calib) {
      support::write_list(std::cout, "ERROR IN NONLIN_BPM_INIT_OFFSETS. ERROR READING FILE: ", name);
      say((st == support::list_status::ok ? "BPM number out of range 1..120 at line " : "at line ") +
          std::to_string(f.record_line()) + ": " + f.record_text());
      support::err_exit();
    }
    bpm_calib(i).offset(2) = off_v;
    bpm_calib(i).offset(1) = off_h;
  }
  // Scaled by 0.001 in single precision, widened: 1.5 becomes about 0.0015.
  const double milli = static_cast<double>(0.001f);
  for (int i = 1; i <= n_bpm_calib; ++i) {
    bpm_calib(i).offset(1) *= milli;
    bpm_calib(i).offset(2) *= milli;
  }
}

std::string constants_file_name(std::string_view who) {
  // The custom directory is used only when set and not blank after trimming; otherwise the file
  // comes from orbit_dir.
  const char* custom = std::getenv("TROV_CUSTOM_ORBIT_CONST_DIR");
  std::string dir = custom ? rtrim(custom) : std::string();
  if (!dir.empty() && dir.find_first_not_of(" \t") != std::string::npos) return dir + "/" + std::string(who);
  return expand_data_name(std::string(orbit_dir) + std::string(who));
}

int open_trov_constants_file(std::string_view who) {
  std::string w = rtrim(who);
  // Only these two names are accepted; any other ends the process with status 1.
  if (w != "bad_bpm_buttons.dat" && w != "offset.bpm") {
    support::write_list(std::cout, "open_trov_constants_file: BAD WHO!!!: ", std::string(who));
    std::cout.flush();
    std::exit(1);  // a failure status: this is a caller's error, not a normal end
  }
  std::string name = constants_file_name(w);
  int unit = support::lunget();
  if (!support::unit_open(unit, name, support::unit_mode::read)) support::fatal_input_error("cannot open", name);
  support::write_list(std::cout, " Opened TROV constants file ", name);
  return unit;
}

void nonlin_bpm_real_coords(int /*det*/, support::farray<double, 1, 2>& /*x*/) {}

// Rotates by deg degrees with pi in single precision: x1' = x1 cos + x2 sin, x2' = x2 cos - x1
// sin, so deg = 90 takes (1, 0) to about (0, -1).
void nonlin_bpm_rotate_coord(support::farray<double, 1, 2>& x, double deg) {
  const double a = deg * static_cast<double>(3.14159f) / 180.0;
  const double x1 = x(1) * std::cos(a) + x(2) * std::sin(a);
  const double x2 = x(2) * std::cos(a) - x(1) * std::sin(a);
  x(1) = x1;
  x(2) = x2;
}

}  // namespace nonlin_bpm
