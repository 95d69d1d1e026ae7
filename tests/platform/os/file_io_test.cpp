// The operating-system seam: what each kind of file gives a bounded read,
// lock files and links, and region locks between two open descriptions.
#include "platform/os/file_io.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/os/clock.h"
#include "support/tempdir.h"

namespace wray::os {
namespace {

TEST(FileIo, ABoundedReadTakesOnlyRegularFilesWithinTheBound) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    ReadRefusal why;
  };
  // The bound is inclusive: 16 bytes pass and 17 are refused. The FIFO has no writer and /dev/zero
  // never ends, so reading either like an ordinary file could block or run on without end.
  const Case cases[] = {
      {"ten bytes", [&](const std::string& p) { dir.write(std::filesystem::path(p).filename().string(), "0123456789"); },
       ReadRefusal::kNone},
      {"exactly the bound", [&](const std::string& p) { dir.write(std::filesystem::path(p).filename().string(), std::string(16, 'x')); },
       ReadRefusal::kNone},
      {"one past the bound", [&](const std::string& p) { dir.write(std::filesystem::path(p).filename().string(), std::string(17, 'x')); },
       ReadRefusal::kTooLarge},
      {"missing", [](const std::string&) {}, ReadRefusal::kMissing},
      {"a directory", [](const std::string& p) { std::filesystem::create_directory(p); }, ReadRefusal::kDirectory},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, ReadRefusal::kNotRegular},
      {"a device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }, ReadRefusal::kNotRegular},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new name for each case keeps what an earlier one created out of the way.
    const std::string path = dir.file("f" + std::to_string(n++));
    c.make(path);
    // Starts with old text so that a refusal for size has to empty the buffer, not merely leave it
    // alone.
    std::string out = "stale";
    EXPECT_EQ(read_regular_file(path, 16, out), c.why);
    if (c.why == ReadRefusal::kNone) {
      EXPECT_FALSE(out.empty());
    }
    if (c.why == ReadRefusal::kTooLarge) {
      EXPECT_TRUE(out.empty());
    }
  }
}

TEST(FileIo, LockFilesNeverFollowLinks) {
  test::TempDir dir;
  dir.write("target", "keep me");
  // The link leads to an existing file, so an open that followed it would succeed or damage the
  // target. Both calls must fail, and the target's text is read back afterwards.
  std::filesystem::create_symlink(dir.file("target"), dir.file("lock"));
  EXPECT_LT(create_exclusive(dir.file("lock")), 0);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_LT(open_no_follow(dir.file("lock")), 0);
  EXPECT_EQ(dir.read("target"), "keep me");
  const int fd = create_exclusive(dir.file("fresh"));
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(write_all(fd, "abc", 3));
  close(fd);
  // The same call does open a plain file, so the refusal above is due to the link.
  const int again = open_no_follow(dir.file("fresh"));
  ASSERT_GE(again, 0);
  std::string out;
  EXPECT_EQ(read_bounded(again, 100, out), ReadRefusal::kNone);
  EXPECT_EQ(out, "abc");
  close(again);
}

TEST(FileIo, PositionedTransfersAndRegionLocksBetweenTwoDescriptions) {
  test::TempDir dir;
  dir.write("data", std::string(100, '.'));
  // Two separate opens give two open file descriptions. The locks have to conflict between these
  // even inside one process, which ordinary per-process record locks would not do.
  const int a = open(dir.file("data").c_str(), O_RDWR);
  const int b = open(dir.file("data").c_str(), O_RDWR);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_TRUE(write_at(a, "XYZ", 3, 50));
  char got[3];
  EXPECT_TRUE(read_at(b, got, 3, 50));
  EXPECT_EQ(std::string(got, 3), "XYZ");
  // From offset 99 only one of the three bytes exists, and a partial read counts as failure.
  EXPECT_FALSE(read_at(b, got, 3, 99)) << "end of file before the whole buffer";
  EXPECT_EQ(file_length(a), 100);

  FakeClock clock;
  // With a fake clock the waits take no real time and their total can be checked exactly.
  set_clock(&clock);
  // Covers bytes 10 to 14: byte 12 falls inside and byte 15 is the first free one.
  EXPECT_TRUE(try_region_lock(a, 10, 5, LockKind::kExclusive));
  EXPECT_FALSE(try_region_lock(b, 12, 1, LockKind::kShared));
  EXPECT_FALSE(region_lock_with_waits(b, 10, 5, LockKind::kExclusive, 4, 50));
  EXPECT_EQ(clock.slept_ms(), 150) << "four tries, three waits between them";
  EXPECT_TRUE(try_region_lock(b, 15, 5, LockKind::kExclusive)) << "the next bytes are free";
  release_region(a, 10, 5);
  EXPECT_TRUE(region_lock_with_waits(b, 10, 5, LockKind::kShared, 4, 50));
  // The fake clock lives in this test's frame and must be uninstalled before it goes away.
  set_clock(nullptr);
  close(a);
  close(b);
}

}  // namespace
}  // namespace wray::os
