# Fixed data locations of the program. Each is one cache variable; the
# defaults point into the sample-data tree shipped with the repository.
# A value may begin with "$NAME" or "~": it is expanded when the program runs.
set(MORVELIN_SAMPLE_DIR "${PROJECT_SOURCE_DIR}/sample-data")

set(MORVELIN_RAW_ONLINE_DIR "$TROV_ONLINE" CACHE STRING
    "Root of the online raw data tree: files in ROOT/instr/data/tbpmII/raw/NN/, beside its file.idx")
set(MORVELIN_RAW_OFFLINE_DIR "${MORVELIN_SAMPLE_DIR}/raw_offline" CACHE STRING
    "Root of the offline raw data tree (ROOT/instr/data/tbpmII/raw/NN/), searched when a file is not online")
set(MORVELIN_ARCHIVE_TBPM_DIR "${MORVELIN_SAMPLE_DIR}/archive/tbpm" CACHE STRING
    "Archive of first-generation turn-by-turn text files: ROOT/CC/tbpm..., CC = characters 6-7 of the name")
set(MORVELIN_ARCHIVE_RD_DIR "${MORVELIN_SAMPLE_DIR}/archive/rd" CACHE STRING
    "Archive of older RD- turn-by-turn text files: ROOT/NN/RD-nnnnnn.dat, NN = number / 1000; the path holds /archive, and without its first /archive names the copy outside the archive")
set(MORVELIN_SIM_DIR "${MORVELIN_SAMPLE_DIR}/sim" CACHE STRING
    "Root of the simulated data: files ROOT/inputs_1000random_xy_and_timing_offset/exp_N.txt")
set(MORVELIN_ORBIT_DIR "${MORVELIN_SAMPLE_DIR}/orbits" CACHE STRING
    "Directory of the stored closed-orbit files (butns.NNNNNN)")

# Tests use their own trees, made by the fixture generators in the build tree.
set(MORVELIN_FIXTURE_DIR "${PROJECT_BINARY_DIR}/fixtures")

# Each program links one of the two variants below. They are object
# libraries: their code goes into the program whatever the order of the
# libraries that read the locations (tbpmfio, acquisition).
function(morvelin_settings_library name online offline tbpm rd sim orbit)
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/support/settings/settings.cpp)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    MORVELIN_RAW_ONLINE_DIR="${online}"
    MORVELIN_RAW_OFFLINE_DIR="${offline}"
    MORVELIN_ARCHIVE_TBPM_DIR="${tbpm}"
    MORVELIN_ARCHIVE_RD_DIR="${rd}"
    MORVELIN_SIM_DIR="${sim}"
    MORVELIN_ORBIT_DIR="${orbit}")
endfunction()

morvelin_settings_library(settings
  "${MORVELIN_RAW_ONLINE_DIR}" "${MORVELIN_RAW_OFFLINE_DIR}"
  "${MORVELIN_ARCHIVE_TBPM_DIR}" "${MORVELIN_ARCHIVE_RD_DIR}"
  "${MORVELIN_SIM_DIR}" "${MORVELIN_ORBIT_DIR}")
morvelin_settings_library(settings_fixture
  "$TROV_ONLINE" "${MORVELIN_FIXTURE_DIR}/raw_offline"
  "${MORVELIN_FIXTURE_DIR}/archive/tbpm" "${MORVELIN_FIXTURE_DIR}/archive/rd"
  "${MORVELIN_FIXTURE_DIR}/sim" "${MORVELIN_FIXTURE_DIR}/orbits")
