// Field-spec tables of raw data file layout version 3: the written form of
// every line, and the operations that read and write it.
#include "tbpmfio/code/rdv3_records.hpp"

namespace tbpmfio {

// Shorthands for the table entries below; they are undefined again after the last table, so they
// reach no code after this file.
#define RW TBPMFIO_READWRITE
#define SCAN_IN tbpmfio_scan_line_input
#define SCAN_OUT tbpmfio_scan_line_output

// In each entry the first number counts the entries from 0 in array order, then come the access
// mode, the read operation, the write operation and the format those operations use.
// Bunch_Patt_Name and Trigger are read with tbpmfio_noop, so a read takes no value from them and a
// write puts out the fixed ****. Bunch_Patt_(hex) has operations of its own, and its format holds
// only the label.
TBPMFIO_FIELD_SPEC RDV3_header_specs[] = {
    {0, RW, SCAN_IN, SCAN_OUT, "Instrument_Type   : %s\n", {}, 0},
    {1, RW, SCAN_IN, SCAN_OUT, "Command_ID        : %s\n", {}, 0},
    {2, RW, SCAN_IN, SCAN_OUT, "File_type         : %s\n", {}, 0},
    {3, RW, SCAN_IN, SCAN_OUT, "File_ID           : %d\n", {}, 0},
    {4, RW, SCAN_IN, SCAN_OUT, "File_Version      : %d\n", {}, 0},
    {5, RW, SCAN_IN, SCAN_OUT, "Timestamp         : %s", {}, 0},  // the value carries its line end
    {6, RW, SCAN_IN, SCAN_OUT, "Core_commstruct_v : %010d\n", {}, 0},
    {7, RW, SCAN_IN, SCAN_OUT, "Plat_commstruct_v : %010d\n", {}, 0},
    {8, RW, tbpmfio_noop, SCAN_OUT, "Bunch_Patt_Name   : ****\n", {}, 0},
    {9, RW, tbpmfio_bunch_patt_input, tbpmfio_bunch_patt_output, "Bunch_Patt_(hex)  : ", {}, 0},
    {10, RW, SCAN_IN, SCAN_OUT, "Species           : %s\n", {}, 0},
    {11, RW, SCAN_IN, SCAN_OUT, "Num_Instruments   : %d\n", {}, 0},
    {12, RW, SCAN_IN, SCAN_OUT, "Number_of_Bunches : %d\n", {}, 0},
    {13, RW, SCAN_IN, SCAN_OUT, "Number_of_Turns   : %d\n", {}, 0},
    {14, RW, SCAN_IN, SCAN_OUT, "Turn_Spacing      : %d\n", {}, 0},
    {15, RW, SCAN_IN, SCAN_OUT, "Timing_Setup      : %s\n", {}, 0},
    {16, RW, tbpmfio_noop, SCAN_OUT, "Trigger           : ****", {}, 0},  // the section end supplies the line end
};
// Must equal the entry count of RDV3_header_specs (17, indexes 0 to 16). The count is written by
// hand, so a row added or removed above needs it changed too.
const int num_RDV3_header_specs = 17;

// Lines of the TROV section, one value each.
TBPMFIO_FIELD_SPEC RDV3_trov_specs[] = {
    {0, RW, SCAN_IN, SCAN_OUT, "TROV CONDX        : %d\n", {}, 0},
    {1, RW, SCAN_IN, SCAN_OUT, "DARA Current Raw  : %d\n", {}, 0},
    {2, RW, SCAN_IN, SCAN_OUT, "DARA Current mA   : %f\n", {}, 0},
};
// Entry count of RDV3_trov_specs, kept by hand like the others.
const int num_RDV3_trov_specs = 3;

// Lines of each instrument's header. Several lines carry more than one value, such as eight %d for
// Channel_Delays, so one entry reads or writes all of them.
TBPMFIO_FIELD_SPEC RDV3_inst_header_specs[] = {
    {0, RW, SCAN_IN, SCAN_OUT, "Location          : %s\n", {}, 0},
    {1, RW, SCAN_IN, SCAN_OUT, "BPM_hostname      : %s\n", {}, 0},
    {2, RW, SCAN_IN, SCAN_OUT, "BPM_IP_Address    : %s\n", {}, 0},
    {3, RW, SCAN_IN, SCAN_OUT, "Detector_Type     : %s\n", {}, 0},
    {4, RW, SCAN_IN, SCAN_OUT, "Detector_Coeffs   : %f  %f\n", {}, 0},
    {5, RW, SCAN_IN, SCAN_OUT, "EXE_Name          : %s\n", {}, 0},
    {6, RW, SCAN_IN, SCAN_OUT, "EXE_Build_ID      : %010d\n", {}, 0},
    {7, RW, SCAN_IN, SCAN_OUT, "Dig.Board_FPGA    : %d.%d\n", {}, 0},
    {8, RW, SCAN_IN, SCAN_OUT, "Front-End_FPGAs   : %d %d %d %d\n", {}, 0},
    {9, RW, SCAN_IN, SCAN_OUT, "Timing_Setup      : %s\n", {}, 0},
    {10, RW, SCAN_IN, SCAN_OUT, "Number_of_Turns   : %d\n", {}, 0},
    {11, RW, SCAN_IN, SCAN_OUT, "Turn_sync_counter : %d\n", {}, 0},
    {12, RW, SCAN_IN, SCAN_OUT, "Turn_spacing      : %d\n", {}, 0},
    {13, RW, SCAN_IN, SCAN_OUT, "Trigger           : %s\n", {}, 0},
    {14, RW, SCAN_IN, SCAN_OUT, "Bunch_Pat_offsets : %d  %d\n", {}, 0},
    {15, RW, SCAN_IN, SCAN_OUT, "Com_Turnmrk_Dly   : %d\n", {}, 0},
    {16, RW, SCAN_IN, SCAN_OUT, "Blk_Turnmrk_Dlys  : %d  %d\n", {}, 0},
    {17, RW, SCAN_IN, SCAN_OUT, "Block_Delays      : %d  %d\n", {}, 0},
    {18, RW, SCAN_IN, SCAN_OUT, "Channel_Delays    : %d  %d  %d  %d    %d  %d  %d  %d\n", {}, 0},
    {19, RW, SCAN_IN, SCAN_OUT, "Gain_Settings     : %d  %d  %d  %d    %d  %d  %d  %d\n", {}, 0},
    {20, RW, SCAN_IN, SCAN_OUT, "Gain_Codes        : %d  %d  %d  %d    %d  %d  %d  %d\n", {}, 0},
    {21, RW, SCAN_IN, SCAN_OUT, "Gain_Coeffs       : %f  %f  %f  %f    %f  %f  %f  %f\n", {}, 0},
    {22, RW, SCAN_IN, SCAN_OUT, "Pedestals         : %f  %f  %f  %f    %f  %f  %f  %f\n", {}, 0},
    {23, RW, SCAN_IN, SCAN_OUT, "Digital_Temp_C    : %3.1f\n", {}, 0},
    {24, RW, SCAN_IN, SCAN_OUT, "Card_Temps_C      : %3.1f  %3.1f  %3.1f  %3.1f\n", {}, 0},
    {25, RW, SCAN_IN, SCAN_OUT, "ADC_saturation    : %04d    %04d\n", {}, 0},
    {26, RW, SCAN_IN, SCAN_OUT, "ADC_High          : %04d    %04d\n", {}, 0},
    {27, RW, SCAN_IN, SCAN_OUT, "ADC_Low           : %04d    %04d\n", {}, 0},
};
// Entry count of RDV3_inst_header_specs (28, indexes 0 to 27).
const int num_RDV3_inst_header_specs = 28;

// Written only: the column headings and the marker that opens the data rows. A read gives them
// tbpmfio_noop.
TBPMFIO_FIELD_SPEC RDV3_raw_data_label_specs[] = {
    {0, TBPMFIO_WRITE, tbpmfio_noop, SCAN_OUT, "# Timing  Encoded     Card-0   Card-1   Card-2   Card-3\n", {}, 0},
    {1, TBPMFIO_WRITE, tbpmfio_noop, SCAN_OUT, "# Block  Phase word   b3(TI)   b1(BI)   b2(BO)   b4(TO)\n", {}, 0},
    {2, TBPMFIO_WRITE, tbpmfio_noop, SCAN_OUT, "--BEGIN DATA--\n", {}, 0},
};
// Entry count of RDV3_raw_data_label_specs.
const int num_RDV3_raw_data_label_specs = 3;

// One data row: timing block in decimal, phase word as 7 hex digits, then the four card values in
// 7-wide columns under the label columns. For example, phase word 0x1a2b3 is written as 001a2b3.
TBPMFIO_FIELD_SPEC RDV3_raw_data_spec[] = {
    {0, TBPMFIO_WRITE, SCAN_IN, SCAN_OUT, "%d       %07x  %7d  %7d  %7d  %7d\n", {}, 0},
};

#undef RW
#undef SCAN_IN
#undef SCAN_OUT

}  // namespace tbpmfio
