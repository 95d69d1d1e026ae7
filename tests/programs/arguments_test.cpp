// Every program explains itself: --help prints its usage on standard output
// with exit code 0, --version the build's one version; arguments a program
// does not take get the usage on standard error and exit code 2, and
// nothing runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "program_info.h"
#include "support/run_program.h"
#include "support/shipped_files.h"
#include "support/tempdir.h"

namespace wray {
namespace {

namespace fs = std::filesystem;

struct Program {
  const char* name;
  std::string path;
};

const Program kPrograms[] = {
    {"wray", WRAY_PROGRAM},
    {"wraydbf", WRAY_DBF},
    {"wrayspy", WRAY_SPY},
    {"wraygen", WRAY_GEN},
    {"wraydump", WRAY_DUMP},
    {"wray-setup", WRAY_SETUP},
};

test::ProgramOptions in_dir(const std::string& dir) {
  test::ProgramOptions options;
  options.cwd = dir;
  options.seconds = 20;
  return options;
}

std::string show(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out += " '" + a + "'";
  return out;
}

TEST(Programs, HelpGoesToStandardOutputAndVersionIsTheBuilds) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    const test::ProgramRun help = test::run_program(p.path, {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind(std::string("usage: ") + p.name, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    const test::ProgramRun version = test::run_program(p.path, {"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, std::string(p.name) + " (Wraylen of the Murkdelve) " + kBuildVersion + "\n");
    EXPECT_EQ(version.err, "");
  }
  EXPECT_STRNE(kBuildVersion, "");
}

// A game directory with the program, its tables and a SETUP.FIL naming a
// drop file for every node, so that a door or maintenance run would leave
// files behind.
struct GameDir {
  test::TempDir dir;
  std::string program = dir.file("wray");

  GameDir() {
    EXPECT_EQ(symlink(WRAY_PROGRAM, program.c_str()), 0);
    EXPECT_TRUE(test::copy_shipped_tables(dir.path()));
    std::string setup = "Line 2\r\n\r\nLine 4\r\nchat/\r\nLine 6\r\n\r\n";
    for (int i = 7; i <= 14; ++i) setup += "label\r\n";
    for (int node = 0; node <= 3; ++node) setup += dir.file("DOOR32.SYS") + "\r\n";
    dir.write("SETUP.FIL", setup);
    dir.write("DOOR32.SYS", "0\r\n0\r\n38400\r\nTest BBS\r\n1\r\nRay\r\nray\r\n20\r\n45\r\n1\r\n1\r\n");
    dir.write("chat/README", "the chat folder\n");
  }

  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) names.insert(e.path().string());
    return names;
  }
};

TEST(Programs, WrayRefusesArgumentsNoFormTakesAndRunsNothing) {
  const std::vector<std::string> refused[] = {
      {"maint", "Q"},        {"MAINT", "x"},     {"maint", "MR"},   {"maint", "M", "extra"},
      {"--bogus"},           {"-x", "1"},        {"sysop", "x"},    {"sysop", "1", "2"},
  };
  GameDir g;
  const std::set<std::string> before = g.files();
  for (const auto& args : refused) {
    SCOPED_TRACE("wray" + show(args));
    const test::ProgramRun run = test::run_program(g.program, args, in_dir(g.dir.path()));
    EXPECT_EQ(run.exit_code, kExitUsage);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("wray: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("usage: wray"), std::string::npos) << run.err;
    EXPECT_EQ(g.files(), before);  // no table, log or drop file touched
  }
  // -d without its directory is named as such, not as an unknown option.
  const test::ProgramRun bare = test::run_program(g.program, {"-d"}, in_dir(g.dir.path()));
  EXPECT_EQ(bare.exit_code, kExitUsage);
  EXPECT_EQ(bare.err.rfind("wray: -d needs the game directory\n", 0), 0u) << bare.err;
  // --help is no door run for a node named "--help", in any position a BBS
  // could put it first.
  const test::ProgramRun help = test::run_program(g.program, {"--help", "1"}, in_dir(g.dir.path()));
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("usage: wray", 0), 0u);
  EXPECT_EQ(g.files(), before);
}

// A node SETUP.FIL names no drop file for: the sysop learns which node and
// which line of the file to fill in.
TEST(Programs, ADoorOnANodeWithoutADropFileNamesTheNodeAndItsLine) {
  GameDir g;
  const test::ProgramRun run = test::run_program(g.program, {"door", "7"}, in_dir(g.dir.path()));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("node 7: no drop file is named for this node (SETUP.FIL, line 22)"),
            std::string::npos)
      << run.err;
}

TEST(Programs, ToolsRefuseWhatTheyDoNotTake) {
  const std::pair<std::string, std::vector<std::string>> refused[] = {
      {WRAY_DBF, {"frobnicate", "x.dbf"}},
      {WRAY_DBF, {}},
      {WRAY_SPY, {"--bogus"}},
      {WRAY_SPY, {"one"}},
      {WRAY_GEN, {"only-one"}},
  };
  for (const auto& [program, args] : refused) {
    SCOPED_TRACE(program + show(args));
    const test::ProgramRun run = test::run_program(program, args, in_dir(""));
    EXPECT_EQ(run.exit_code, kExitUsage);
    EXPECT_NE(run.err.find("usage: "), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace wray
