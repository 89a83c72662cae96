# Writes the archive copies that the turn-by-turn type probe looks at, into
# the fixture archive trees (file numbers 2600-2699 and the names below only).
#   DIR: the fixture root (MORVELIN_FIXTURE_DIR)
set(rd "${DIR}/archive/rd/02")
set(tbpm "${DIR}/archive/tbpm/29")
file(MAKE_DIRECTORY "${rd}" "${tbpm}")

# Earlier RD- version: no version 3 line among the first ten lines.
file(WRITE "${rd}/RD-002600.dat"
"# Turn-by-turn data, earlier file version
File_Version : 2
Pedestal values follow
 card        b3      b1      b2      b4
 peds:     10.0    11.0    12.0    13.0
Location : 12W
# --- Bunch 1 ---
1000.0 1100.0 1200.0 1300.0 0.5 -0.25 1 10 20
2000.0 2100.0 2200.0 2300.0 0.6 -0.35 2 11 21
")
# A copy of two lines only (shorter than the ten lines the probe reads).
file(WRITE "${rd}/RD-002620.dat" "# cut short
File_Version : 2
")
# A copy that names the current layout among its first lines: the file is a
# raw data file, read from the raw-data trees.
file(WRITE "${rd}/RD-002610.dat" "Instrument_Type   : TBPM
File_Version      : 3
")
# An "RDe" file: the earlier layout with six values per data line.
file(WRITE "${rd}/RDe-002630.dat"
"Location : 13W
# --- Bunch 1 ---
3000.0 3100.0 3200.0 3300.0 0.5 -0.25
")
# First electronics generation.
file(WRITE "${tbpm}/tbpm_29_tbtest.dat"
"TROV BPM Raw data, test file
0 TROV BPM 14W 1.0 2.0 3.0 4 T T F F 1 2 3 4 0.11 0.12 0.13 0.14
")
