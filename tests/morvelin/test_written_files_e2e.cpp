// Whole runs of the built program about where and how it writes: files named
// after a typed name land in the working or output directory only, a table
// or listing that cannot be written ends the run, naming the file, and a run
// whose standard output cannot be written fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "e2e_util.hpp"
#include "tests/virtual_display.hpp"

namespace fs = std::filesystem;

namespace {

std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> s;
  for (const auto& e : fs::directory_iterator(dir)) s.insert(e.path().filename().string());
  return s;
}

// A TROV_ONLINE tree with the raw pair (2500, 2499) of 2 BPMs, 20 turns.
std::string raw_tree(const std::string& dir) {
  const std::string root = dir + "/online";
  const auto r = e2e::run(e2e::generator(), {"--raw", root, "2500", "2", "20"}, dir, "");
  EXPECT_EQ(r.status, 0) << r.output;
  return root;
}

// Raw file 2500, gain and pedestal correction, bunch 1, no pedestal
// bunch, all turns, no further file, all BPMs.
const std::string all_bpms_run = "T\n0\n2500\n3\n1\n0\n\nn\n-1\n";

}  // namespace

// Input names with a directory part at the turn-by-turn file prompt: such a
// name reads nothing, so the run fits no BPM. It says so and fails, names no
// summary table and makes no plot copy, and writes nothing beside the named
// file nor in the working directory besides its output directory.
TEST(EndToEndNames, TypedNamesWithDirectoriesWriteOnlyInTheRunDirectories) {
  const std::string dir = e2e::fresh_dir();
  const std::string online = raw_tree(dir);
  fs::create_directories(dir + "/elsewhere");
  // The answer field holds 100 characters: the absolute name is a short one.
  char tmp[] = "/tmp/morvelin_names_XXXXXX";
  ASSERT_NE(mkdtemp(tmp), nullptr);
  const std::string abs_dir = tmp;
  for (const std::string& name : {abs_dir + "/RD-003175.dat", std::string("./sub/RD-003175.dat"),
                                  std::string("../elsewhere/RD-003175.dat")}) {
    const std::string wd = dir + "/run";
    fs::remove_all(wd);
    fs::create_directories(wd + "/sub");
    const auto r = e2e::run(e2e::program(), {}, wd, "T\n\n" + name + "\nn\n-1\n", online);
    EXPECT_EQ(r.status, 1) << name << "\n" << r.output;
    EXPECT_NE(r.output.find("\n ERROR: no BPM was fitted: no orbit was read\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Data written to file"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("output written to directory"), std::string::npos) << r.output;
    const fs::path out = e2e::output_dir(wd);
    EXPECT_EQ(files_in(wd), (std::set<std::string>{out.filename().string(), "sub", ".stdin", ".stdout"})) << name;
    EXPECT_EQ(files_in(out), (std::set<std::string>{"file_list.dat", "orbit.dat"})) << name;
    EXPECT_TRUE(files_in(wd + "/sub").empty()) << name;
    EXPECT_TRUE(files_in(dir + "/elsewhere").empty()) << name;
    EXPECT_TRUE(files_in(abs_dir).empty()) << name;
  }
  fs::remove_all(abs_dir);
}

// The listing fort.11 cannot take the run's lines: on a full device the
// failure shows when it is closed at the end of the run, and a directory of
// that name cannot be created at all. Either way the run ends with one line
// naming the file and the system's reason, and never says the output was
// written.
TEST(EndToEndWrites, ListingThatCannotBeWrittenEndsTheRun) {
  const std::string dir = e2e::fresh_dir();
  const std::string online = raw_tree(dir);
  const struct {
    bool full_device;
    const char* shows;
  } cases[] = {
      {true, " ERROR: cannot write file fort.11: No space left on device\n"},
      {false, " ERROR: cannot create file fort.11: Is a directory\n"},
  };
  for (const auto& c : cases) {
    if (c.full_device && !fs::exists("/dev/full")) continue;
    const std::string wd = dir + (c.full_device ? "/full" : "/directory");
    fs::create_directories(wd);
    if (c.full_device) {
      fs::create_symlink("/dev/full", wd + "/fort.11");
    } else {
      fs::create_directory(wd + "/fort.11");
    }
    const auto r = e2e::run(e2e::program(), {}, wd, all_bpms_run, online);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(r.output.ends_with(c.shows)) << r.output;
    EXPECT_EQ(r.output.find("output written to directory"), std::string::npos) << r.output;
  }
}

// A run in a working directory on a small file system that fills: the run
// ends with the file it could not write and the system's reason. Needs a
// private mount (unshare); skipped where none can be made.
TEST(EndToEndWrites, FileSystemThatFillsEndsTheRun) {
  if (std::system("unshare -rm sh -c 'mount -t tmpfs -o size=4k tmpfs /mnt' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no private tmpfs can be mounted here";
  const std::string dir = e2e::fresh_dir();
  const std::string online = raw_tree(dir);
  fs::create_directories(dir + "/run/small");
  // The run's working directory is a 16 kB tmpfs mounted on run/small.
  const auto r = e2e::run(
      "/usr/bin/unshare",
      {"-rm", "sh", "-c", "mount -t tmpfs -o size=16k tmpfs small && cd small && exec \"$0\"", e2e::program()},
      dir + "/run", all_bpms_run, online);
  EXPECT_EQ(r.status, 1) << r.output;
  const auto lines = e2e::lines_of(r.output);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().starts_with(" ERROR: cannot write file ")) << r.output;
  EXPECT_TRUE(lines.back().ends_with(": No space left on device")) << r.output;
  EXPECT_EQ(r.output.find("output written to directory"), std::string::npos) << r.output;
}

// Standard output on a full device: the run does all it does otherwise, but
// says on standard error that its console lines were not written and fails,
// however it ends. A run that fits its BPMs ends where the plot finds no
// window, or, with a window, after the copy question; a run that fits
// nothing keeps its failure.
TEST(EndToEndWrites, ConsoleThatCannotBeWrittenFailsTheRun) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string dir = e2e::fresh_dir();
  const std::string online = raw_tree(dir);
  const std::string on_full = "exec \"$0\" \"$@\" >/dev/full 2>.stderr";
  const struct {
    const char* what;
    std::vector<std::string> args;  // of /bin/sh
    std::string answers;
    bool fitted;
  } cases[] = {
      {"no window", {"-c", "unset DISPLAY; " + on_full, e2e::program()}, all_bpms_run, true},
      {"a window, no copy", {"-c", on_full, test_support::with_virtual_display(), e2e::program()},
       all_bpms_run + "n\n", true},
      {"nothing fitted", {"-c", "unset DISPLAY; " + on_full, e2e::program()}, "T\n\n./sub/RD-003175.dat\nn\n-1\n",
       false},
  };
  for (const auto& c : cases) {
    if (c.args.size() == 4 && !test_support::have_virtual_display()) continue;
    const std::string wd = dir + "/" + c.what;
    fs::create_directories(wd + "/sub");
    const auto r = e2e::run("/bin/sh", c.args, wd, c.answers, online);
    // Standard error holds the line last (giza's own line on the missing
    // window may stand before it).
    const std::string err = e2e::slurp(wd + "/.stderr");
    EXPECT_EQ(r.status, 1) << c.what << "\n" << err;
    const std::string says = " ERROR: cannot write standard output: No space left on device\n";
    EXPECT_TRUE(err == says || err.ends_with("\n" + says)) << c.what << "\n" << err;
    // The tables were written all the same.
    const fs::path out = e2e::output_dir(wd);
    EXPECT_EQ(files_in(out).count("RD-002500.dat_out"), c.fitted ? 1u : 0u) << c.what;
    EXPECT_EQ(files_in(out).count("orbit.dat"), 1u) << c.what;
  }
}

// Standard output on a full device and a run that ends through the error
// exit (the turn-by-turn file index missing): the failure and the error's
// own lines reach standard error, and the run ends with exit status 1.
TEST(EndToEndWrites, ErrorExitWithAConsoleThatCannotBeWrittenSaysWhy) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string dir = e2e::fresh_dir();
  const std::string online = dir + "/online";  // holds no file index
  fs::create_directories(online);
  const auto r = e2e::run("/bin/sh", {"-c", "unset DISPLAY; exec \"$0\" >/dev/full 2>.stderr", e2e::program()}, dir,
                          "T\n\n0\n", online);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(e2e::slurp(dir + "/.stderr"),
            " ERROR: cannot write standard output: No space left on device\n"
            " ERROR IN CALC_FILE_NUMBER: FILE DOES NOT EXIST: \n"
            "       " + online + "/instr/data/tbpmII/raw/file.idx\n"
            "\n"
            " !-------------------------------------------------\n"
            " ERR_EXIT: WILL BOMB PROGRAM TO GIVE TRACEBACK...\n");
}
