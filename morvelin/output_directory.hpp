// The run's output directory, named after the local date and time at the
// start of the run ("YYYYMMDD_hhmmss", held as 16 characters with a trailing
// blank), and the three run files the driver writes itself: the orbit table
// "orbit.dat" and the file list "file_list.dat" in the output directory, and
// the listing "fort.11" (slot 11) in the working directory.
#pragma once
#include <ctime>
#include <string>

#include "gain_fit/model.hpp"

namespace morvelin {

// Prints the date and time line, makes the directory with mkdir(2) and, on
// success, prints " create directory = " and its name; returns the name in
// `directory` (16 characters). A directory of that name that exists already
// (a second run started within the same second) or any other failure ends
// the run with a message naming the directory and the reason: no run ever
// writes into another run's directory.
void create_output_directory(std::string& directory);

// The same for a given local time (`millis` 0..999): the testable core.
void create_output_directory_at(const std::tm& local, int millis, std::string& directory);

// Orbit table: created with its header after the BPM choice; one row per
// processed BPM; closed after the BPM loop.
void open_orbit_table(const std::string& directory);
void write_orbit_row(int bpm, double avg_x, double avg_y);
void close_orbit_table();

// File list: created before the BPM loop; one 100-character line per
// processed BPM; closed after the loop.
void open_file_list(const std::string& directory);
void write_file_list_line(const std::string& file);
void close_file_list();

// Listing on slot 11 ("fort.11" in the working directory).
void write_unit11_bpm(int bpm);
void write_unit11_buttons(const gain_fit::buttons4& but);

}  // namespace morvelin
