// The one safe replacement of a file: synced before its rename and its
// directory after, the old file's mode kept, and a replacement that fails
// at any of its calls leaves the old file whole and no temporary.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/os/dosfs.h"
#include "platform/os/file_replace.h"
#include "platform/os/system_calls.h"
#include "support/call_log.h"
#include "support/fault_cases.h"
#include "support/tempdir.h"

namespace wray {
namespace {

std::vector<std::string> temporaries(const test::TempDir& dir) {
  return os::find_files(dir.path(), "*.new");
}

TEST(FileReplace, TheNewFileIsSyncedBeforeItsRenameAndTheDirectoryAfter) {
  test::TempDir dir;
  dir.write("SETUP.FIL", "old\r\n");
  ::chmod(dir.file("SETUP.FIL").c_str(), 0640);
  std::string why;
  {
    // The log lives only in this block, so the reads and checks after it are not recorded.
    test::CallLog log;
    ASSERT_TRUE(os::replace_file(dir.file("SETUP.FIL"), "new\r\n"));
    EXPECT_TRUE(log.every_rename_is_durable(why)) << why;
  }
  EXPECT_EQ(dir.read("SETUP.FIL"), "new\r\n");
  EXPECT_EQ(os::path_info(dir.file("SETUP.FIL")).mode, 0640u);
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

TEST(InjectedFaults, AFileReplacementFailedAtEachCallLeavesTheOldFileOrTheWholeNewOne) {
  test::TempDir dir;
  int cases = 0;
  for (const test::FaultCase& fault : test::kFaultCases) {
    for (int call = 1;; ++call) {
      // Each round starts from the old content and mode again, since the round before may have
      // replaced the file.
      dir.write("3RDPARTY.DAT", "old list\r\n");
      ::chmod(dir.file("3RDPARTY.DAT").c_str(), 0660);
      const std::string where = std::string(fault.name) + " at call " + std::to_string(call);
      bool replaced = false, reached = false;
      {
        // The injection ends with this block, before the checks make file calls of their own;
        // injected() has to be asked while it still exists.
        os::FaultInjection injection({call, fault.kind, fault.err});
        replaced = os::replace_file(dir.file("3RDPARTY.DAT"), "the new list\r\n");
        reached = injection.injected();
      }
      const std::string now = dir.read("3RDPARTY.DAT");
      if (replaced) {
        EXPECT_EQ(now, "the new list\r\n") << where << ": reported replaced";
        EXPECT_EQ(os::path_info(dir.file("3RDPARTY.DAT")).mode, 0660u) << where;
      } else {
        EXPECT_EQ(now, "old list\r\n") << where;
      }
      // A fault of the retried kind must not surface at all: the replacement has to succeed
      // despite it.
      if (fault.retried()) {
        EXPECT_TRUE(replaced) << where << ": not retried";
      }
      EXPECT_EQ(temporaries(dir), std::vector<std::string>{}) << where;
      // If a replacement makes 8 calls, round 9 injects nothing, passes the same checks as a plain
      // run and ends this fault's rounds uncounted.
      if (!reached) break;
      ++cases;
      if (testing::Test::HasFailure()) break;
    }
  }
  std::printf("file replacement: %d injected cases\n", cases);
  // Without this, a run in which no fault was ever injected would pass.
  EXPECT_GT(cases, 0);
}

}  // namespace
}  // namespace wray
