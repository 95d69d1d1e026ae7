// A failed open, create or change says what failed, on which file, in
// which step and with which errno.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "platform/os/dosfs.h"
#include "platform/table/table.h"
#include "table_test_support.h"

namespace wray {
namespace {

const FieldSpec kFields[] = {{"WHO", 'C', 20, 0}, {"", 0, 0, 0}};
const TagSpec kTags[] = {{"TAG_WHO", "WHO", "", 0, 0}, {"", "", "", 0, 0}};

struct Expected {
  int code;
  std::string file;
  const char* operation;
  int sys_errno;
};

// Runs step in a child process (as_nobody: as an unprivileged user when
// this one is root, so that permissions hold) and compares the result it
// reports.
void expect_in_child(const char* what, const std::function<TableResult()>& step, const Expected& want,
                     bool as_nobody = true) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (as_nobody && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    const TableResult r = step();
    const std::string text = std::to_string(r.code) + "\n" + r.file + "\n" + r.operation + "\n" +
                             std::to_string(r.sys_errno) + "\n" + table_result_text(r);
    (void)!::write(pipe_fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string got;
  char buf[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what;
  const std::string expected = std::to_string(want.code) + "\n" + want.file + "\n" + want.operation + "\n" +
                               std::to_string(want.sys_errno) + "\n";
  EXPECT_EQ(got.substr(0, expected.size()), expected) << what;
  const std::string text = got.substr(std::min(got.size(), expected.size()));
  EXPECT_NE(text.find(want.file), std::string::npos) << what << ": " << text;
  if (want.sys_errno) {
    EXPECT_NE(text.find(std::strerror(want.sys_errno)), std::string::npos) << what << ": " << text;
  }
}

TEST(TableResults, CarryTheCodeTheFileTheStepAndTheErrno) {
  test::TableFixture fx;
  ASSERT_NE(table_create(fx.settings, fx.path("news"), kFields, kTags), nullptr);
  table_lib_close_all(fx.settings);
  const std::string dbf = fx.path("news.dbf");
  // Readable by its owner only, in a directory the child may search but
  // not write to.
  ASSERT_EQ(::chmod(dbf.c_str(), 0600), 0);
  ASSERT_EQ(::chmod(fx.dir.path().c_str(), 0755), 0);
  TableSettings& s = fx.settings;
  expect_in_child(
      "an open refused by the file's permissions",
      [&] {
        TableResult r;
        table_open(s, fx.path("news"), &r);
        return r;
      },
      {kTableNoOpen, dbf, "open", EACCES});
  expect_in_child(
      "a create in a directory that takes no new file",
      [&] {
        TableResult r;
        table_create(s, fx.path("chat"), kFields, kTags, &r);
        return r;
      },
      {kTableErrCreate, fx.path("chat.dbf"), "create", EACCES});
  expect_in_child(
      "a missing table",
      [&] {
        TableResult r;
        table_open(s, fx.path("nosuch"), &r);
        return r;
      },
      {kTableNoOpen, fx.path("nosuch.dbf"), "open", ENOENT});
  ASSERT_EQ(::chmod(fx.dir.path().c_str(), 0700), 0);
}

// A write the system refuses (here past the process's file size limit)
// leaves the table's error state naming the data file and the errno; a
// damaged header names the file with no errno.
TEST(TableResults, AFailedWriteAndADamagedFileSayWhich) {
  test::TableFixture fx;
  Table* t = table_create(fx.settings, fx.path("news"), kFields, nullptr);
  ASSERT_NE(t, nullptr);
  const std::string dbf = fx.path("news.dbf");
  const std::int64_t size = os::file_size(dbf);
  TableSettings& s = fx.settings;
  expect_in_child(
      "an append past the file size limit",
      [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {static_cast<rlim_t>(size), static_cast<rlim_t>(size)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Table* mine = table_open(s, fx.path("news"));
        if (!mine) return TableResult{};
        test::append_text(mine, table_field(mine, "WHO"), "Dazur");
        return table_result(mine);
      },
      {kTableErrWrite, dbf, "write", EFBIG}, false);
  table_lib_close_all(s);
  std::string bytes = fx.dir.read("news.dbf");
  bytes[10] = '\x01';  // a record length that does not fit the fields
  fx.dir.write("news.dbf", bytes);
  TableResult why;
  EXPECT_EQ(table_open(s, fx.path("news"), &why), nullptr);
  EXPECT_EQ(why.code, kTableErrData);
  EXPECT_EQ(why.file, dbf);
  EXPECT_EQ(why.sys_errno, 0);
  EXPECT_EQ(table_result_text(why), dbf + ": data file damaged");
}

}  // namespace
}  // namespace wray
