// Test helpers of the nonlinear reconstruction: a private TROV_ONLINE tree
// per test, written from the BPM model, and small hand-made table files.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "nonlin_bpm/nonlin_bpm_mod.hpp"
#include "tools/fixture_gen/nonlin_tables.hpp"

namespace nonlin_test {

// A fresh directory named after the running test.
inline std::string test_dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  std::string dir = std::string(MORVELIN_BINARY_DIR) + "/tmp/" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Writes the tree, points TROV_ONLINE at it and resets the module.
inline std::string make_tree(const fixture_gen::nonlin_tree_spec& spec = {}) {
  std::string root = test_dir() + "/online";
  fixture_gen::write_nonlin_tree(root, spec);
  ::setenv("TROV_ONLINE", root.c_str(), 1);
  ::unsetenv("TROV_CUSTOM_ORBIT_CONST_DIR");
  nonlin_bpm::reset_nonlin_bpm_mod();
  return root;
}

inline void write_file(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

inline nonlin_bpm::vec4 v4(double a, double b, double c, double d) {
  nonlin_bpm::vec4 v;
  v(1) = a;
  v(2) = b;
  v(3) = c;
  v(4) = d;
  return v;
}

}  // namespace nonlin_test
