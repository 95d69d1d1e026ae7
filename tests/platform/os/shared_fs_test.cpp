// Sharing files with other processes and other machines: share modes as
// fcntl locks, directory turns, the shared-file-system test and its forced
// switch, this host's name, fresh reads, and lock waits that end.
#include "platform/os/shared_fs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include "platform/os/clock.h"
#include "platform/os/dosfs.h"
#include "platform/os/file_io.h"
#include "support/tempdir.h"

namespace wray::os {
namespace {

using test::TempDir;

// Whether another description could take a lock of `type` on the byte.
bool byte_free(int fd, std::int64_t offset, short type) {
  struct flock probe {};
  probe.l_type = type;
  probe.l_whence = SEEK_SET;
  probe.l_start = offset;
  probe.l_len = 1;
  EXPECT_EQ(::fcntl(fd, F_OFD_GETLK, &probe), 0);
  return probe.l_type == F_UNLCK;
}

// Two opens of one file in one process, as two nodes' handles are: which
// second open is allowed beside which first one.
TEST(ShareModes, TwoHandlesOfOneProcessExcludeEachOtherAsTwoProcessesDo) {
  struct Case {
    Share first;
    int first_flags;
    Share second;
    int second_flags;
    bool allowed;
  };
  const Case cases[] = {
      {Share::kDenyNone, O_RDWR, Share::kDenyNone, O_RDWR, true},
      {Share::kDenyNone, O_RDONLY, Share::kDenyNone, O_RDWR, true},
      {Share::kDenyNone, O_RDWR, Share::kExclusive, O_RDWR, false},
      {Share::kDenyNone, O_RDONLY, Share::kExclusive, O_RDONLY, false},
      {Share::kExclusive, O_RDWR, Share::kDenyNone, O_RDONLY, false},
      {Share::kExclusive, O_RDWR, Share::kExclusive, O_RDWR, false},
      // Asked for reading only, an exclusive open still keeps others out.
      {Share::kExclusive, O_RDONLY, Share::kDenyNone, O_RDWR, false},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.write("NEWS.DBF", "data");
    const int first = open_shared(d.file("news.dbf"), c.first_flags, c.first);
    ASSERT_GE(first, 0);
    const int second = open_shared(d.file("NEWS.DBF"), c.second_flags, c.second);
    EXPECT_EQ(second >= 0, c.allowed) << static_cast<int>(c.first) << "/" << static_cast<int>(c.second);
    if (second < 0) {
      EXPECT_EQ(errno, EBUSY);
    }
    if (second >= 0) ::close(second);
    ::close(first);
    // With the first closed, the second kind of open is had.
    const int later = open_shared(d.file("NEWS.DBF"), c.second_flags, c.second);
    EXPECT_GE(later, 0);
    ::close(later);
  }
}

// The share mode lives on its one byte, apart from the FoxPro header and
// record lock bytes, and is an fcntl lock other clients of a network file
// system see: never flock.
TEST(ShareModes, HoldOnlyTheirOwnByteAboveTheHeaderLock) {
  TempDir d;
  d.write("NEWS.DBF", "data");
  const int shared = open_shared(d.file("NEWS.DBF"), O_RDWR, Share::kDenyNone);
  ASSERT_GE(shared, 0);
  const int probe = ::open(d.file("NEWS.DBF").c_str(), O_RDWR);
  ASSERT_GE(probe, 0);
  EXPECT_TRUE(byte_free(probe, kShareLockOffset, F_RDLCK));
  EXPECT_FALSE(byte_free(probe, kShareLockOffset, F_WRLCK));
  for (std::int64_t foxpro : {std::int64_t{0x7FFFFFFE}, std::int64_t{0x7FFFFFFD}, std::int64_t{0}})
    EXPECT_TRUE(byte_free(probe, foxpro, F_WRLCK)) << foxpro;
  EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0) << "the share mode is no flock";
  ::close(probe);
  ::close(shared);

  // A read-only descriptor cannot hold a write lock: its exclusive mode is
  // had only while nobody else holds the file.
  const int other = open_shared(d.file("NEWS.DBF"), O_RDONLY, Share::kDenyNone);
  const int reader = ::open(d.file("NEWS.DBF").c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(take_share_mode(reader, Share::kExclusive));
  EXPECT_EQ(errno, EBUSY);
  ::close(other);
  EXPECT_TRUE(take_share_mode(reader, Share::kExclusive));
  EXPECT_LT(open_shared(d.file("NEWS.DBF"), O_RDWR, Share::kExclusive), 0);
  ::close(reader);
}

// A turn on a directory is a lock on its lock file: a second process waits
// until the first ends its turn, and a cancelled wait gives up.
TEST(DirectoryTurns, ProcessesTakeTurnsAndACancelledWaitGivesUp) {
  TempDir d;
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    DirectoryTurn turn(d.path());
    char c = turn.held() ? 'h' : 'x';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(go[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'h');
  EXPECT_TRUE(file_exists(d.file(kTurnFileName)));
  {
    bool cancel = false;
    int checks = 0;
    set_wait_cancel([&] { return cancel = ++checks > 3; });
    DirectoryTurn waited(d.path());
    set_wait_cancel(nullptr);
    EXPECT_FALSE(waited.held());
    EXPECT_TRUE(cancel);
  }
  // The holder ends its turn while this process waits for it.
  const auto asked = std::chrono::steady_clock::now();
  const pid_t releaser = ::fork();
  if (releaser == 0) {
    ::usleep(200 * 1000);
    (void)!::write(go[1], "g", 1);
    ::_exit(0);
  }
  DirectoryTurn mine(d.path());
  EXPECT_TRUE(mine.held());
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(150));
  mine.release();
  EXPECT_FALSE(file_exists(d.file(kTurnFileName))) << "the directory keeps no lock file";
  ::waitpid(holder, nullptr, 0);
  ::waitpid(releaser, nullptr, 0);
}

TEST(HostName, FitsIntoAFileName) {
  const std::string& name = host_name();
  ASSERT_FALSE(name.empty());
  for (char ch : name) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_') << name;
  char raw[256] = {};
  ASSERT_EQ(::gethostname(raw, sizeof raw - 1), 0);
  if (std::isalnum(static_cast<unsigned char>(raw[0]))) {
    EXPECT_EQ(name[0], raw[0]);
  }
}

// A local directory is local unless the sysop (or a test) forces the shared
// mode: by the environment, or by a call that overrides it.
TEST(SharedFileSystems, ALocalDiskIsSharedOnlyWhenForced) {
  TempDir d;
  d.write("a", "x");
  const int fd = ::open(d.file("a").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct Case {
    const char* env;  // nullptr: unset
    int call;         // -1: no call, 0/1: force_shared_files
    bool shared;
  };
  const Case cases[] = {
      {nullptr, -1, false}, {"1", -1, true},  {"yes", -1, true}, {"0", -1, false},
      {"", -1, false},      {"1", 0, false},  {nullptr, 1, true},
  };
  const char* saved = std::getenv("WRAY_SHARED_FILES");
  const std::string kept = saved ? saved : "";
  for (const Case& c : cases) {
    if (c.env) ::setenv("WRAY_SHARED_FILES", c.env, 1);
    else ::unsetenv("WRAY_SHARED_FILES");
    if (c.call >= 0) force_shared_files(c.call == 1);
    const FileSystem fs = file_system_of(fd);
    EXPECT_EQ(fs.shared, c.shared) << (c.env ? c.env : "unset") << " " << c.call;
    if (fs.shared) {
      EXPECT_STREQ(fs.name, "forced");
    }
    EXPECT_FALSE(fs.direct_io);
    clear_forced_shared_files();
  }
  if (saved) ::setenv("WRAY_SHARED_FILES", kept.c_str(), 1);
  else ::unsetenv("WRAY_SHARED_FILES");
  ::close(fd);
}

// The notice that the door logs comes once per directory, only for a
// shared one.
TEST(SharedFileSystems, EachSharedDirectoryIsReportedOnce) {
  std::vector<std::string> seen;
  set_shared_directory_notice([&](const std::string& dir, const FileSystem&) { seen.push_back(dir); });
  FileSystem shared;
  shared.shared = true;
  note_shared_directory("/bbs/game", shared);
  note_shared_directory("/bbs/game", shared);
  note_shared_directory("/bbs/local", FileSystem{});
  note_shared_directory("/bbs/lord", shared);
  set_shared_directory_notice(nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"/bbs/game", "/bbs/lord"}));
}

// Pages of fd's file that this machine has cached (mincore on a mapping).
std::vector<bool> cached_pages(int fd, std::size_t pages) {
  const long page = ::sysconf(_SC_PAGESIZE);
  void* map = ::mmap(nullptr, pages * page, PROT_READ, MAP_SHARED, fd, 0);
  EXPECT_NE(map, MAP_FAILED);
  std::vector<unsigned char> v(pages);
  EXPECT_EQ(::mincore(map, pages * page, v.data()), 0);
  ::munmap(map, pages * page);
  std::vector<bool> out;
  for (unsigned char b : v) out.push_back(b & 1);
  return out;
}

// A descriptor given fresh access on a shared file system without direct
// I/O reads around this machine's cache: before a read, even of a few
// bytes in the middle of a large cached folio, the file's clean pages are
// dropped. On a local disk forced into the shared mode nothing is dropped.
TEST(FreshAccess, AReadDropsTheCachedPagesItCoversFirst) {
  TempDir d;
  const long page = ::sysconf(_SC_PAGESIZE);
  d.write("t.dbf", std::string(static_cast<std::size_t>(4 * page), 'r'));
  struct statfs sfs;
  ASSERT_EQ(::statfs(d.path().c_str(), &sfs), 0);
  if (sfs.f_type == 0x01021994) GTEST_SKIP() << "tmpfs keeps every page: nothing to drop";
  const int fd = ::open(d.file("t.dbf").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::fdatasync(fd), 0);  // dirty pages are never dropped
  std::string all(static_cast<std::size_t>(4 * page), '\0');
  ASSERT_TRUE(read_at(fd, all.data(), all.size(), 0));  // every page cached
  ASSERT_EQ(cached_pages(fd, 4), (std::vector<bool>{true, true, true, true}));

  force_shared_files(true);
  EXPECT_EQ(use_fresh_access(fd), Access::kLocal);
  clear_forced_shared_files();
  drop_cached_range(fd, 2 * page - 10, 20);
  EXPECT_EQ(cached_pages(fd, 4), (std::vector<bool>{true, true, true, true}));
  FileSystem no_direct_io;
  no_direct_io.shared = true;
  no_direct_io.name = "9p";
  EXPECT_EQ(use_fresh_access(fd, no_direct_io), Access::kSharedDropCache);
  // What read_at drops before a read of page 1's last bytes and page 2's
  // first ones.
  drop_cached_range(fd, 2 * page - 10, 20);
  EXPECT_EQ(cached_pages(fd, 4), (std::vector<bool>{false, false, false, false}));
  // The read itself: another description's write is what it returns.
  const int writer = ::open(d.file("t.dbf").c_str(), O_RDWR);
  ASSERT_TRUE(write_at(writer, "NEW", 3, page + 5));
  char got[3];
  ASSERT_TRUE(read_at(fd, got, 3, page + 5));
  EXPECT_EQ(std::string(got, 3), "NEW");
  ::close(writer);
  EXPECT_EQ(close_file(fd), 0);
  EXPECT_EQ(access_of(fd), Access::kLocal);
}

// A wait retries only a refused lock, asks the cancel check at each retry,
// and fails at once on any other error.
TEST(LockWaits, RetryOnlyARefusalAndEndWhenCancelled) {
  FakeClock fake(1'000'000);
  set_clock(&fake);
  struct Case {
    const char* what;
    int refusals;     // attempts refused before one succeeds (-1: all)
    int error;        // errno of a refusal or failure
    int tries;
    bool cancel;
    LockWait end;
    bool waited;
  };
  const Case cases[] = {
      {"refused, then had", 3, EAGAIN, -1, false, LockWait::kHeld, true},
      {"EACCES is a refusal too", 2, EACCES, -1, false, LockWait::kHeld, true},
      {"refused for every try", -1, EAGAIN, 3, false, LockWait::kRefused, true},
      {"stale file handle", -1, ESTALE, -1, false, LockWait::kFailed, false},
      {"no locks", -1, ENOLCK, -1, false, LockWait::kFailed, false},
      {"cancelled", -1, EAGAIN, -1, true, LockWait::kCancelled, true},
  };
  for (const Case& c : cases) {
    int attempts = 0;
    bool cancel = c.cancel;
    set_wait_cancel([&] { return cancel; });
    const std::int64_t slept = fake.slept_ms();
    const LockWait end = wait_for_lock(
        [&] {
          ++attempts;
          if (c.refusals >= 0 && attempts > c.refusals) return true;
          errno = c.error;
          return false;
        },
        c.tries);
    EXPECT_EQ(end, c.end) << c.what;
    if (end == LockWait::kFailed) {
      EXPECT_EQ(errno, c.error) << c.what;
    }
    EXPECT_EQ(fake.slept_ms() > slept, c.waited) << c.what;
    // A cancelled wait keeps trying for half a second, not longer.
    if (c.cancel) {
      EXPECT_LE(fake.slept_ms() - slept, 520) << c.what;
    }
  }
  set_wait_cancel(nullptr);
  set_clock(nullptr);
}

volatile std::sig_atomic_t g_terminated = 0;
void on_term(int) { g_terminated = 1; }

// A process waiting without limit for a lock another process holds ends
// its wait within a second of SIGTERM, as the door's cancel check has it.
TEST(LockWaits, AWaitWithoutLimitEndsWithinASecondOfSigterm) {
  TempDir d;
  d.write("T.DBF", "data");
  const int holder = ::open(d.file("T.DBF").c_str(), O_RDWR);
  ASSERT_TRUE(try_region_lock(holder, 0x7FFFFFFE, 1, LockKind::kExclusive));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t waiter = ::fork();
  if (waiter == 0) {
    struct sigaction sa {};
    sa.sa_handler = on_term;
    ::sigaction(SIGTERM, &sa, nullptr);
    set_wait_cancel([] { return g_terminated != 0; });
    const int fd = ::open(d.file("T.DBF").c_str(), O_RDWR);
    (void)!::write(ready[1], "r", 1);
    const LockWait end = wait_for_lock([&] { return try_region_lock(fd, 0x7FFFFFFE, 1, LockKind::kExclusive); }, -1);
    ::_exit(end == LockWait::kCancelled ? 0 : 1);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::usleep(100 * 1000);  // waiting by now
  const auto sent = std::chrono::steady_clock::now();
  ::kill(waiter, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(waiter, &status, 0), waiter);
  const auto took = std::chrono::steady_clock::now() - sent;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_LT(took, std::chrono::seconds(1));
  ::close(holder);
}

}  // namespace
}  // namespace wray::os
