// Test fixture of the plotting layer: a fresh plot-state stack and device
// stack, and a private directory for the files a test writes.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "plot/pgplot_interface.hpp"
#include "plot/quick_plot.hpp"
#include "tests/support/run_child.hpp"

namespace plot_test {

inline void reset_plot_layer() {
  while (plot::i_save > 0) plot::qp_close_page_basic();
  plot::qp_reset_state_stack();
  plot::pg_allow_flush = true;
}

// Standard output of a shell command.
inline std::string shell_output(const std::string& cmd) {
  std::string out;
  if (std::FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

inline std::string slurp_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class plot_page_test : public ::testing::Test {
 protected:
  std::string dir;

  void SetUp() override {
    reset_plot_layer();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::string(MORVELIN_BINARY_DIR) + "/tmp/plot_" + info->test_suite_name() + "_" + info->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { reset_plot_layer(); }

  std::string path(const std::string& name) const { return dir + "/" + name; }

  // A PostScript page of the given size in inches (default 8 by 6).
  void open_ps(const std::string& name = "page.ps", double w = 8, double h = 6) {
    plot::qp_open_page("PS", nullptr, w, h, "INCH", path(name));
  }
};

}  // namespace plot_test
