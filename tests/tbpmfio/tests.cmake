# Offline raw-data fixture tree: files 1901 and 1902 (two instruments, one
# bunch, three turns) under the fixture's offline root.
add_test(NAME tbpmfio_raw_offline_fixture
         COMMAND gen_rawfile ${MORVELIN_FIXTURE_DIR}/raw_offline 1901 --files 2 --instruments 2 --turns 3)
set_tests_properties(tbpmfio_raw_offline_fixture PROPERTIES FIXTURES_SETUP tbpmfio_raw_offline)
# The offline lookup test, run with the fixture in place (it fails without it here).
add_test(NAME tbpmfio_offline_lookup COMMAND test_tbpmfio --gtest_filter=RawfileOffline.*)
set_tests_properties(tbpmfio_offline_lookup PROPERTIES FIXTURES_REQUIRED tbpmfio_raw_offline
                     ENVIRONMENT TBPMFIO_REQUIRE_OFFLINE_FIXTURE=1)

# The sweeps' own row and file generation runs as often as the reader: with
# optimisation in the sanitized build too.
if(MORVELIN_SANITIZE)
  set_source_files_properties(tbpmfio/test_rawfile_data_rows.cpp tbpmfio/test_rawfile_bad_input.cpp
                              PROPERTIES COMPILE_OPTIONS -O2)
endif()
