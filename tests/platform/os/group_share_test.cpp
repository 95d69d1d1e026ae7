#include "platform/os/group_share.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/dosfs.h"
#include "support/tempdir.h"

namespace wray::os {
namespace {

// A file created the way the game creates its files, under the sysop's
// usual umask (022) after the game directory was looked at.
mode_t mode_of_new_file(mode_t dir_mode) {
  test::TempDir dir;
  EXPECT_EQ(::chmod(dir.path().c_str(), dir_mode), 0);
  const mode_t saved = ::umask(022);
  share_new_files_with_group(dir.path());
  const std::string name = dir.file("GAME1.LOG");
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, kCreateMode);
  ::umask(saved);
  EXPECT_GE(fd, 0);
  ::close(fd);
  struct stat st{};
  EXPECT_EQ(::stat(name.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(GroupShare, ASetGroupIdDirectoryGetsGroupWritableFiles) {
  const std::pair<mode_t, mode_t> cases[] = {
      {02775, 0664},  // made by wray-setup for the BBS's group
      {02770, 0664},
      {0775, 0644},   // no group named: the umask holds
      {0755, 0644},
  };
  for (const auto& [dir_mode, file_mode] : cases) {
    SCOPED_TRACE(std::to_string(dir_mode));
    EXPECT_EQ(mode_of_new_file(dir_mode), file_mode);
  }
}

TEST(GroupShare, KeepsTheOthersBitsOfTheUmask) {
  test::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 02775), 0);
  const mode_t saved = ::umask(077);
  EXPECT_TRUE(share_new_files_with_group(dir.path()));
  const mode_t now = ::umask(saved);
  EXPECT_EQ(now, 007u);
  EXPECT_FALSE(share_new_files_with_group(dir.file("missing")));
}

}  // namespace
}  // namespace wray::os
