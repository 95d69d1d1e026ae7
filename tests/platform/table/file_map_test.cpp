// Reads through the shared mapping: what another writer adds is read, a
// file shortened under the mapping fails the read instead of the process,
// and a fault that is not one of these reads still ends the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/table/file_io.h"
#include "platform/table/file_map.h"
#include "platform/table/table.h"
#include "support/tempdir.h"
#include "table_test_support.h"

namespace wray::table {
namespace {

std::string bytes_of(char c, std::size_t n) { return std::string(n, c); }

TEST(FileMap, ReadsWhatAnotherDescriptorWritesAndFailsPastTheEnd) {
  for (bool mapping : {true, false}) {
    SCOPED_TRACE(mapping ? "mapped" : "read from the file");
    set_file_mapping(mapping);
    test::TempDir dir;
    int writer = ::open(dir.file("f").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_TRUE(write_at(writer, bytes_of('a', 600).data(), 600, 0));
    int reader = ::open(dir.file("f").c_str(), O_RDONLY);
    FileMap map;
    map.map(reader);
    EXPECT_EQ(map.mapped(), mapping);
    char got[100];
    ASSERT_TRUE(map.read(got, 100, 500));
    EXPECT_EQ(std::string(got, 100), bytes_of('a', 100));
    EXPECT_FALSE(map.read(got, 100, 550)) << "read past the end";

    // The file grows (past the first memory page) and changes in place.
    ASSERT_TRUE(write_at(writer, bytes_of('b', 9000).data(), 9000, 600));
    ASSERT_TRUE(write_at(writer, "\x01\x02\x03\x04", 4, 8192));
    ASSERT_TRUE(map.read(got, 100, 550));
    EXPECT_EQ(std::string(got, 100), bytes_of('a', 50) + bytes_of('b', 50));
    std::uint32_t word = 0;
    ASSERT_TRUE(map.load32(8192, true, word));
    EXPECT_EQ(word, 0x04030201u);
    EXPECT_FALSE(map.load32(8194, true, word)) << "a word off its 4-byte boundary";

    // Shortened to one byte: the bytes past it fail, the byte stays readable.
    ASSERT_EQ(::ftruncate(writer, 1), 0);
    EXPECT_FALSE(map.read(got, 100, 8000));
    EXPECT_FALSE(map.load32(8192, false, word));
    ASSERT_TRUE(map.read(got, 1, 0));
    EXPECT_EQ(got[0], 'a');
    map.unmap();
    ::close(reader);
    ::close(writer);
  }
  set_file_mapping(true);
}

// A read inside what the map last knew of the file, after another program
// cut the file short: the fault is caught and the read fails; later reads
// there fail on the new length, and the bytes still in the file read.
TEST(FileMap, AFaultOnAShortenedFileFailsTheReadOnly) {
  test::TempDir dir;
  int writer = ::open(dir.file("f").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_TRUE(write_at(writer, bytes_of('c', 3 * 4096).data(), 3 * 4096, 0));
  int reader = ::open(dir.file("f").c_str(), O_RDONLY);
  FileMap map;
  map.map(reader);
  ASSERT_TRUE(map.mapped());
  char got[16];
  ASSERT_TRUE(map.read(got, sizeof got, 3 * 4096 - 16));  // the map knows 3 pages
  ASSERT_EQ(::ftruncate(writer, 100), 0);
  EXPECT_FALSE(map.read(got, sizeof got, 2 * 4096 + 8));  // faults
  EXPECT_FALSE(map.read(got, sizeof got, 2 * 4096 + 8));
  EXPECT_TRUE(map.read(got, sizeof got, 0));
  ::close(reader);
  ::close(writer);
}

TEST(FileMapDeath, AFaultOutsideTheTableReadsStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto touch_past_the_end = [] {
    test::TempDir dir;
    int fd = ::open(dir.file("f").c_str(), O_RDWR | O_CREAT, 0644);
    FileMap map;
    map.map(fd);  // puts the read guard in place
    void* p = ::mmap(nullptr, 8192, PROT_READ, MAP_SHARED, fd, 0);
    volatile const char* bytes = static_cast<const char*>(p);
    std::printf("%d\n", bytes[4096]);  // no page of the file there
    std::exit(0);
  };
  EXPECT_EXIT(touch_past_the_end(), [](int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; },
              "");
}

// A SIGBUS sent to the process is not a fault of the read it lands in: it
// still ends the process.
TEST(FileMapDeath, ASentSigbusDuringAReadStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto sent_during_a_read = [] {
    test::TempDir dir;
    int fd = ::open(dir.file("f").c_str(), O_RDWR | O_CREAT, 0644);
    FileMap map;
    map.map(fd);
    if (!write_at(fd, "abcd", 4, 0) || !map.mapped()) std::exit(0);
    map.look_at(0, 4, [](const unsigned char*) { std::raise(SIGBUS); });
    std::exit(0);
  };
  EXPECT_EXIT(sent_during_a_read(), [](int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; },
              "");
}

// Another program cuts a table's files short while a node has it open:
// the node's next operations fail with a table error, and it goes on.
TEST(FileMap, ATableCutShortUnderAnOpenHandleGivesErrors) {
  test::TableFixture fx;
  const FieldSpec fields[] = {{"NAME", 'C', 30, 0}, {"", 0, 0, 0}};
  const TagSpec tags[] = {{"TAG_NAME", "NAME", "", 0, 0}, {"", "", "", 0, 0}};
  Table* t = table_create(fx.settings, fx.path("cut"), fields, tags);
  ASSERT_NE(t, nullptr);
  Field* name = table_field(t, "NAME");
  table_lock_append(t);
  for (int i = 0; i < 2000; ++i) {
    table_append_start(t, 0);
    table_blank(t);
    field_assign(name, "Name " + std::to_string(100000 + i));
    ASSERT_EQ(table_append(t), 0);
  }
  table_unlock(t);
  table_select_tag(t, table_tag(t, "TAG_NAME"));
  ASSERT_EQ(table_seek(t, "Name 101500"), kTableOk);
  ASSERT_EQ(table_go(t, 2000), kTableOk);

  ASSERT_EQ(::truncate(fx.path("cut.dbf").c_str(), 4096), 0);
  EXPECT_LT(table_go(t, 1999), 0);
  table_error_set(t, 0);
  ASSERT_EQ(::truncate(fx.path("cut.cdx").c_str(), 2048), 0);
  EXPECT_LT(table_seek(t, "Name 101700"), 0);
  table_error_set(t, 0);
  EXPECT_NE(table_check(t), "");
}

}  // namespace
}  // namespace wray::table
