// The table tool, run as the sysop runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "platform/os/dosfs.h"
#include "platform/table/table.h"
#include "support/tempdir.h"

namespace wray {
namespace {

// Outcome of one tool run. The status is the exit code, or -1 when the tool could not be started
// or did not exit normally; no test expects -1, so either case shows up as a failed check.
struct ToolRun {
  int status;
  std::string out;
};

// Runs build/wraydbf with the arguments (already quoted) and stderr
// folded into the output.
ToolRun wraydbf(const std::string& args) {
  // The string goes through a shell, so a path or value with spaces must arrive already quoted.
  // Folding stderr in lets a test search error messages and normal output alike.
  std::string cmd = std::string(WRAY_BINARY_DIR) + "/wraydbf " + args + " 2>&1";
  ToolRun r{-1, ""};
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // Closing the pipe waits for the command to end, so its file changes are complete before the
  // next run or a direct read of the table.
  int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Gives each test a new directory with an empty three-field table. A skip or a fatal failure in
// SetUp keeps the test body from running.
class Wraydbf : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!os::file_exists(std::string(WRAY_BINARY_DIR) + "/wraydbf")) GTEST_SKIP() << "wraydbf not built";
    // The quotes are part of the string, and the shell joins whatever touches them: table + ".DBF"
    // reaches the tool as one path ending in Chat.DBF.
    table = "'" + dir.file("Chat") + "'";
    ASSERT_EQ(wraydbf("create " + table +
                      " --field WHO:C:12 --field LEVEL:N:4 --field TEXT:M --tag TAG_WHO:WHO --tag "
                      "TAG_LEVEL:LEVEL:desc").status, 0);
  }
  test::TempDir dir;
  std::string table;
};

// The dump says whether the table is read in the shared-file-system mode:
// a local disk is not, unless WRAY_SHARED_FILES forces it.
TEST_F(Wraydbf, DumpSaysWhetherTheTableIsReadAsSharedFiles) {
  const char* saved = std::getenv("WRAY_SHARED_FILES");
  // Copied before the environment changes, since the pointer from getenv may not survive setenv or
  // unsetenv. Afterwards saved only tells whether the variable was set.
  const std::string kept = saved ? saved : "";
  ::unsetenv("WRAY_SHARED_FILES");
  EXPECT_NE(wraydbf("dump " + table).out.find("\nShared files: no\n"), std::string::npos);
  ::setenv("WRAY_SHARED_FILES", "1", 1);
  const ToolRun forced = wraydbf("dump " + table);
  EXPECT_NE(forced.out.find("\nShared files: yes"), std::string::npos) << forced.out;
  EXPECT_EQ(wraydbf("append " + table + " WHO=Dazur").status, 0);
  EXPECT_EQ(wraydbf("check " + table).status, 0);
  // The tool inherits this process's environment, so a leftover value would change the mode of
  // later tests' runs.
  if (saved) ::setenv("WRAY_SHARED_FILES", kept.c_str(), 1);
  else ::unsetenv("WRAY_SHARED_FILES");
}

TEST_F(Wraydbf, AppendsListsKeysChecksDeletesAndPacks) {
  // Only the first = separates field from value; the dump below must show the second one inside
  // the text.
  EXPECT_EQ(wraydbf("append " + table + " WHO=Dazur LEVEL=12 'TEXT=Who is brave = enough?'").status, 0);
  EXPECT_EQ(wraydbf("append " + table + ".DBF WHO=Bat LEVEL=3.5").status, 0);
  EXPECT_EQ(wraydbf("append " + table + " WHO=Wraylen LEVEL=40").status, 0);
  EXPECT_EQ(wraydbf("keys " + table + " TAG_WHO").out, "Bat\t2\nDazur\t1\nWraylen\t3\n");
  // Tag names match in any case, and this tag was created descending, so 40 comes before 12 and
  // 3.5. The number after the tab is the record's.
  EXPECT_EQ(wraydbf("keys " + table + " tag_level").out, "40\t3\n12\t1\n3.5\t2\n");
  ToolRun dump = wraydbf("dump " + table);
  EXPECT_EQ(dump.status, 0);
  EXPECT_NE(dump.out.find("  TEXT: Who is brave = enough?\n"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find("Records: 3\n"), std::string::npos);
  EXPECT_EQ(wraydbf("check " + table).status, 0);

  EXPECT_EQ(wraydbf("delete " + table + " 1").status, 0);
  // Deleting only marks the record; it stays in the dump until the pack.
  EXPECT_NE(wraydbf("dump " + table).out.find("1 *deleted*\n"), std::string::npos);
  EXPECT_EQ(wraydbf("pack " + table).status, 0);
  // Packing drops record 1 and closes the gap, so Bat moves from 2 to 1 and Wraylen from 3 to 2,
  // with the index following.
  EXPECT_EQ(wraydbf("keys " + table + " TAG_WHO").out, "Bat\t1\nWraylen\t2\n");
  EXPECT_EQ(wraydbf("check " + table).status, 0);
}

TEST_F(Wraydbf, CheckFindsADisagreeingIndexAndReindexRepairsIt) {
  EXPECT_EQ(wraydbf("append " + table + " WHO=Dazur LEVEL=12").status, 0);
  EXPECT_EQ(wraydbf("append " + table + " WHO=Bat LEVEL=3").status, 0);
  // Change a key in the data file behind the index's back.
  std::string f = dir.read("Chat.dbf");
  std::size_t at = f.find("Dazur");
  ASSERT_NE(at, std::string::npos);
  // Same length as the old name, so no later byte of the file shifts and only the key differs.
  f.replace(at, 5, "Zzzzz");
  dir.write("Chat.dbf", f);
  ToolRun check = wraydbf("check " + table);
  // Exit code 1 means the check ran and found a disagreement; refused commands give 2.
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("TAG_WHO"), std::string::npos) << check.out;
  EXPECT_EQ(wraydbf("reindex " + table).status, 0);
  EXPECT_EQ(wraydbf("check " + table).status, 0);
  // Reindex takes the data file as the truth: the changed name now sorts last but keeps record
  // number 1.
  EXPECT_EQ(wraydbf("keys " + table + " TAG_WHO").out, "Bat\t2\nZzzzz\t1\n");
}

TEST_F(Wraydbf, ErrorsNameTheFileAndTheReason) {
  struct Case {
    std::string args;
    std::string says;
  };
  // The table holds no records here, so 9 is out of range. 4294967298 is 2^32 + 2: cut to 32 bits
  // it would become 2 and get "no such record" instead of the message expected.
  const Case cases[] = {
      {"dump '" + dir.file("nothere") + "'", "nothere: no such table"},
      {"keys " + table + " TAG_NONE", "no tag TAG_NONE"},
      {"append " + table + " NOSUCH=1", "no field NOSUCH"},
      {"delete " + table + " 9", "no such record"},
      {"delete " + table + " x", "bad record number"},
      {"create " + table + " --field A:C:3", "already exists"},
      {"create '" + dir.file("bad") + "' --field A:Q:3", "bad field"},
      {"frobnicate " + table, "usage:"},
      {"delete " + table + " 4294967298", "bad record number 4294967298"},
      {"delete " + table + " -1", "bad record number -1"},
      {"delete " + table + " 1 2", "unexpected argument '2'"},
      {"check " + table + " TAG_WHO", "unexpected argument 'TAG_WHO'"},
      {"pack " + table + " now", "unexpected argument 'now'"},
      {"keys " + table + " TAG_WHO more", "unexpected argument 'more'"},
      {"create '" + dir.file("long") + "' --field A:C:3 --tag TAG_ABCDEFGH:A", "tag name TAG_ABCDEFGH is longer than 10"},
  };
  for (const auto& c : cases) {
    ToolRun r = wraydbf(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << " said: " << r.out;
  }
}

// Another process's shared open: pack and reindex say the table is in use.
TEST_F(Wraydbf, PackAndReindexBesideANodesOpenSayTheTableIsInUse) {
  TableSettings s;
  table_lib_init(s);
  s.report_failed_open = false;
  // This open belongs to the test process, while each tool run is a separate one, and it must last
  // through the loop.
  Table* node = table_open(s, dir.file("Chat"));
  ASSERT_NE(node, nullptr);
  for (const char* command : {"pack ", "reindex "}) {
    ToolRun r = wraydbf(command + table);
    EXPECT_EQ(r.status, 2) << command;
    EXPECT_NE(r.out.find("in use by another process"), std::string::npos) << r.out;
  }
  table_lib_close_all(s);
  // Succeeds once the table is closed, which shows that the open alone caused the refusal and that
  // the refused runs left the table usable.
  EXPECT_EQ(wraydbf("pack " + table).status, 0);
}

}  // namespace
}  // namespace wray
