// Handing out file slots to the files the program opens, and the number
// files read through them: both end the run when they cannot do their job.
#pragma once
#include <string_view>

namespace support {

// Lowest slot 30..60 not connected to a file (does not connect it). When all
// are connected: level-8 message "NO LOGICAL UNIT OPENABLE BETWEEN 30 AND 60!"
// from "lunget" and err_exit.
int lunget();

// Turns 0 or a negative file number into an absolute one from a number file
// (first value: the next free file number). Opening or reading failures print
// their message and end the program through err_exit.
void calc_file_number(std::string_view file_name, int num_in, int& num_out, bool& err_flag);

}  // namespace support
