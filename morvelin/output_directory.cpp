/*
 * Creates the run's output directory from the local time and writes the driver's own tables. The
 * slot numbers of the orbit table and file list live in file-scope variables: each open first
 * closes any table already open on its slot, and each close resets the slot to 0. Rows must
 * therefore be written between an open and its close. The unit-11 writers use the fixed slot 11,
 * which nothing here opens.
 */
#include "morvelin/output_directory.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "reports/table_io.hpp"
#include "support/err_exit.hpp"
#include "support/file_slots.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"

namespace morvelin {

namespace {
// 0 means no table is open; the close functions test for it.
int lun_orbit = 0;
int lun_list = 0;
constexpr int unit11 = 11;
}  // namespace

void create_output_directory_at(const std::tm& local, int millis, std::string& directory) {
  char date[16], time[16];
  // The modulo keeps each field within its printed width, so the date always fits its buffer;
  // tm_mon 0 prints as "01".
  std::snprintf(date, sizeof date, "%04d%02d%02d", (local.tm_year + 1900) % 10000, (local.tm_mon + 1) % 100,
                local.tm_mday % 100);
  std::snprintf(time, sizeof time, "%02d%02d%02d.%03d", local.tm_hour % 100, local.tm_min % 100, local.tm_sec % 100,
                millis % 1000);
  std::cout << support::fmt_a(" date = ", 10) << support::ftext(date, 10) << " time = " << support::ftext(time, 10)
            << '\n';
  // Only hhmmss goes into the name, so two runs started within the same second ask for the same
  // directory.
  const std::string name = std::string(date) + "_" + std::string(time, 6);
  directory = support::ftext(name, 16);
  if (::mkdir(name.c_str(), 0777) != 0) {
    // errno is saved before the output below can change it.
    const int err = errno;
    std::cout << " ERROR: cannot create the output directory " << name << ": " << std::strerror(err) << '\n';
    if (err == EEXIST)
      std::cout << " (a run started within the same second uses that name; start the run again)" << '\n';
    std::cout.flush();
    std::exit(1);
  }
  std::cout << " create directory = " << name << '\n';
}

void create_output_directory(std::string& directory) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  // Milliseconds within the current second (0..999); they appear only in the printed time, never
  // in the name.
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&t, &local);
  create_output_directory_at(local, static_cast<int>(ms), directory);
}

void open_orbit_table(const std::string& directory) {
  close_orbit_table();
  lun_orbit = reports::open_table("morvelin", reports::table_path(directory, "orbit.dat"));
  support::unit_write_line(lun_orbit,
                           support::fmt_a("bpm", 10) + support::fmt_a("avg_x", 12) + support::fmt_a("avg_y", 12));
}

void write_orbit_row(int bpm, double avg_x, double avg_y) {
  support::unit_write_line(lun_orbit, support::fmt_i(bpm, 10) + reports::es12(avg_x) + reports::es12(avg_y));
}

void close_orbit_table() {
  // Testing for 0 lets close be called before any open or called twice.
  if (lun_orbit != 0) support::unit_close(lun_orbit);
  lun_orbit = 0;
}

void open_file_list(const std::string& directory) {
  close_file_list();
  lun_list = reports::open_table("morvelin", reports::table_path(directory, "file_list.dat"));
}

void write_file_list_line(const std::string& file) { support::unit_write_line(lun_list, support::ftext(file, 100)); }

void close_file_list() {
  if (lun_list != 0) support::unit_close(lun_list);
  lun_list = 0;
}

void write_unit11_bpm(int bpm) { support::unit_write_line(unit11, " BPM = " + support::fmt_i(bpm, 12)); }

void write_unit11_buttons(const gain_fit::buttons4& but) {
  std::string line;
  // Buttons 1..4, in order, each in its own e12 field, make one line.
  for (int k = 1; k <= 4; ++k) line += reports::e12(but(k));
  support::unit_write_line(unit11, line);
}

}  // namespace morvelin
