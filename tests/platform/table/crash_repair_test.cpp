// An index that disagrees with its data, as a crash or another program can
// leave it: the table tool's check finds each kind of difference, and both a
// reindex and a pack bring every tag back in line with the records.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "interop_tools.h"
#include "platform/table/table.h"
#include "support/tempdir.h"

namespace wray {
namespace {

// A record is 29 bytes: one flag byte, H_NAME in bytes 1 to 20 and H_SCORE in bytes 21 to 28. The
// damages below write at these offsets by hand, so a change to the widths or the order here must
// be carried into them. The entry with an empty name ends the list.
const FieldSpec kFields[] = {{"H_NAME", 'C', 20, 0}, {"H_SCORE", 'N', 8, 0}, {"", 0, 0, 0}};
// The last value, 1, goes with a tag that runs from the highest score to the lowest, which the
// walk at the end of the repair test relies on.
const TagSpec kTags[] = {{"TAG_H_NAME", "H_NAME", "", 0, 0},
                         {"TAG_H_SCORE", "H_SCORE", "", 0, 1},
                         {"", "", "", 0, 0}};
// Must stay above 40, because the damages rewrite records 17 and 41 in place.
constexpr int kRecords = 300;

void init(TableSettings& s) {
  table_lib_init(s);
  s.report_failed_open = false;
  s.refuse_overwrite = false;
  s.lock_tries = -1;
}

// Names are distinct for i below 1000, since 7 and 1000 share no factor, and they do not arrive in
// key order: i = 142 gives PLAYER 994 and i = 143 gives PLAYER 1.
std::string name_of(int i) { return "PLAYER " + std::to_string((i * 7) % 1000); }

// An ASSERT here returns only from this helper, so callers that must stop on a failure wrap the
// call in ASSERT_NO_FATAL_FAILURE.
void append(Table* t, const std::string& name, long score) {
  ASSERT_EQ(table_append_start(t, 0), 0);
  table_blank(t);
  field_assign(table_field(t, "H_NAME"), name);
  field_assign_long(table_field(t, "H_SCORE"), score);
  ASSERT_EQ(table_append(t), 0);
  ASSERT_EQ(table_flush(t), 0);
  table_unlock(t);
}

// The DBF's header fields needed to reach a record from outside the layer.
struct DbfLayout {
  std::uint32_t count;
  std::uint16_t header_length, record_length;
};

// Reads the little-endian header: the record count at byte 4, the header length at 8, the record
// length at 10. It uses EXPECT because gtest's ASSERT macros need a function that returns void.
DbfLayout layout_of(int fd) {
  unsigned char h[12];
  EXPECT_EQ(::pread(fd, h, sizeof h, 0), 12);
  return {static_cast<std::uint32_t>(h[4] | h[5] << 8 | h[6] << 16 | h[7] << 24),
          static_cast<std::uint16_t>(h[8] | h[9] << 8), static_cast<std::uint16_t>(h[10] | h[11] << 8)};
}

// A damage done behind the table layer's back.
struct Damage {
  const char* what;
  // Returns void so that the damages can use ASSERT. The settings are passed for the damage that
  // has to open the table itself.
  std::function<void(const std::string& dbf, const std::string& cdx, TableSettings& s)> apply;
};

const Damage kDamages[] = {
    {"a character key field rewritten in the data file",
     [](const std::string& dbf, const std::string&, TableSettings&) {
       int fd = ::open(dbf.c_str(), O_RDWR);
       DbfLayout l = layout_of(fd);
       // Record 17 starts 16 record lengths after the header, and the + 1 steps over its flag
       // byte. The 13 characters cover the whole old name, PLAYER 112, so none of it is left
       // behind.
       ASSERT_EQ(::pwrite(fd, "ZZZ REWRITTEN", 13, l.header_length + 16L * l.record_length + 1), 13);
       ::close(fd);
     }},
    {"a numeric key field rewritten in the data file",
     [](const std::string& dbf, const std::string&, TableSettings&) {
       int fd = ::open(dbf.c_str(), O_RDWR);
       DbfLayout l = layout_of(fd);
       // Record 41, byte 21: past the flag byte and the 20 of H_NAME. The number is right-aligned
       // to fill all 8 places, replacing the score 480.
       ASSERT_EQ(::pwrite(fd, "   99999", 8, l.header_length + 40L * l.record_length + 21), 8);
       ::close(fd);
     }},
    {"a record added to the data file without its keys",
     [](const std::string& dbf, const std::string&, TableSettings&) {
       int fd = ::open(dbf.c_str(), O_RDWR);
       DbfLayout l = layout_of(fd);
       // Flag byte, name, score, then the 0x1A end-of-file mark, which makes the string one byte
       // longer than a record. Record 180 already has the score 123, so the repaired score tag
       // must list both.
       std::string record = " " + test::padded_text("BEHIND THE INDEX", 20) + "     123\x1a";
       ASSERT_EQ(record.size(), l.record_length + 1u);
       // Just after the last counted record, at header length + 300 * 29.
       off_t at = l.header_length + static_cast<off_t>(l.count) * l.record_length;
       ASSERT_EQ(::pwrite(fd, record.data(), record.size(), at), static_cast<ssize_t>(record.size()));
       // Without the raised count the new bytes would lie beyond the counted records and would not
       // be a difference to find.
       std::uint32_t count = l.count + 1;
       unsigned char c[4] = {static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
                             static_cast<unsigned char>(count >> 16), static_cast<unsigned char>(count >> 24)};
       ASSERT_EQ(::pwrite(fd, c, 4, 4), 4);
       ::close(fd);
     }},
    {"an older copy of the index put back after more appends",
     [](const std::string& dbf, const std::string& cdx, TableSettings& s) {
       // The copy is taken before the appends, so once it is renamed back the data holds 340
       // records and the index has keys for only the first 300.
       std::filesystem::copy_file(cdx, cdx + ".old");
       Table* t = table_open(s, dbf);
       ASSERT_NE(t, nullptr);
       for (int i = 0; i < 40; ++i) append(t, "LATE " + std::to_string(i), 5000 + i);
       table_close(t);
       std::filesystem::rename(cdx + ".old", cdx);
     }},
};

enum class Repair { kReindexTool, kPack };

class IndexAgainstData : public ::testing::TestWithParam<std::tuple<Damage, Repair>> {};

TEST_P(IndexAgainstData, CheckFindsTheDifferenceAndTheRepairMendsIt) {
  const auto& [damage, repair] = GetParam();
  test::TempDir dir;
  TableSettings s;
  init(s);
  std::string path = dir.file("HISCORE");
  Table* t = table_create(s, path, kFields, kTags);
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < kRecords; ++i) ASSERT_NO_FATAL_FAILURE(append(t, name_of(i), (i * 37) % 500));
  table_close(t);
  std::string dbf = test::find_table_file(dir.path(), "HISCORE", ".dbf");
  std::string cdx = test::find_table_file(dir.path(), "HISCORE", ".cdx");
  // The table must pass before the damage, or a failing check afterwards would prove nothing.
  ASSERT_EQ(test::wraydbf("check " + test::shell_quoted(dbf)).status, 0);

  ASSERT_NO_FATAL_FAILURE(damage.apply(dbf, cdx, s));
  test::CommandResult check = test::wraydbf("check " + test::shell_quoted(dbf) + " 2>&1");
  EXPECT_NE(check.status, 0) << "check missed: " << damage.what;
  EXPECT_NE(check.out, "");

  if (repair == Repair::kReindexTool) {
    ASSERT_EQ(test::wraydbf("reindex " + test::shell_quoted(dbf)).status, 0);
  } else {
    s.open_exclusive = true;
    t = table_open(s, dbf);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(table_pack(t), 0);
    table_close(t);
    // The same settings open the table again below, so the exclusive flag must not stay set.
    s.open_exclusive = false;
  }
  check = test::wraydbf("check " + test::shell_quoted(dbf) + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.out;

  // Each tag lists every record once, in the order of its field.
  t = table_open(s, dbf);
  ASSERT_NE(t, nullptr);
  for (const char* tag : {"TAG_H_NAME", "TAG_H_SCORE"}) {
    SCOPED_TRACE(tag);
    ASSERT_EQ(table_select_tag(t, table_tag(t, tag)), 0);
    int listed = 0;
    std::string last_name;
    long last_score = 0;
    for (table_top(t); !table_eof(t); table_skip(t, 1), ++listed) {
      std::string name = field_str(table_field(t, "H_NAME"));
      long score = field_long(table_field(t, "H_SCORE"));
      // Character 6 is the N of TAG_H_NAME or the S of TAG_H_SCORE. Names must not fall and scores
      // must not rise; equal neighbours are allowed. The first record has nothing before it to
      // compare with.
      if (listed > 0 && tag[6] == 'N') {
        EXPECT_LE(last_name, name);
      } else if (listed > 0) {
        EXPECT_GE(last_score, score);
      }
      last_name = name;
      last_score = score;
    }
    // Order alone would not show a missing or repeated key; the count does.
    EXPECT_EQ(listed, table_record_count(t));
  }
  table_close(t);
}

INSTANTIATE_TEST_SUITE_P(Table, IndexAgainstData,
                         ::testing::Combine(::testing::ValuesIn(kDamages),
                                            ::testing::Values(Repair::kReindexTool, Repair::kPack)),
                         [](const auto& info) {
                           // Combine varies its last argument fastest, so each damage takes two
                           // indexes in a row: index 5 is damage2_Pack. The divisor must match the
                           // number of Repair values.
                           return "damage" + std::to_string(info.index / 2) +
                                  (std::get<1>(info.param) == Repair::kPack ? "_Pack" : "_Reindex");
                         });

// The memo file's header says where the next memo goes. Damaged, or left
// behind by a crash between a memo and its header, it must neither send a
// memo far past the end of the file nor over memos that are in use.
TEST(DamagedMemoHeader, NewMemosGoAfterEverythingInTheFile) {
  const FieldSpec fields[] = {{"M_ID", 'N', 4, 0}, {"M_TEXT", 'M', 10, 0}, {"", 0, 0, 0}};
  // One value too low and one far too high, both counted in blocks.
  for (std::uint32_t next_free : {8u, 0x7FFFFFF0u}) {
    SCOPED_TRACE(next_free);
    test::TempDir dir;
    TableSettings s;
    init(s);
    std::string path = dir.file("MESSAGE");
    Table* t = table_create(s, path, fields, nullptr);
    ASSERT_NE(t, nullptr);
    auto add = [&](int id) {
      ASSERT_EQ(table_append_start(t, 0), 0);
      table_blank(t);
      field_assign_int(table_field(t, "M_ID"), id);
      field_assign(table_field(t, "M_TEXT"), "memo " + std::to_string(id) + std::string(100, '.'));
      ASSERT_EQ(table_append(t), 0);
      ASSERT_EQ(table_flush(t), 0);
      table_unlock(t);
    };
    for (int id = 1; id <= 3; ++id) ASSERT_NO_FATAL_FAILURE(add(id));
    std::string fpt = test::find_table_file(dir.path(), "MESSAGE", ".fpt");
    std::int64_t size = static_cast<std::int64_t>(std::filesystem::file_size(fpt));
    int fd = ::open(fpt.c_str(), O_RDWR);
    // Unlike the DBF header, the memo header stores this number with its high byte first.
    unsigned char be[4] = {static_cast<unsigned char>(next_free >> 24), static_cast<unsigned char>(next_free >> 16),
                           static_cast<unsigned char>(next_free >> 8), static_cast<unsigned char>(next_free)};
    ASSERT_EQ(::pwrite(fd, be, 4, 0), 4);
    ::close(fd);

    // The table has stayed open while its header changed, so this append goes through the same
    // handle that wrote the first three memos.
    ASSERT_NO_FATAL_FAILURE(add(4));
    // The new memo is 106 bytes, so 512 leaves room for rounding up to blocks, while following
    // 0x7FFFFFF0 would stretch the file by gigabytes.
    EXPECT_LE(static_cast<std::int64_t>(std::filesystem::file_size(fpt)), size + 512);
    // Memos 1 to 3 show that nothing in use was overwritten, memo 4 that the new one can be read
    // back.
    for (int id = 1; id <= 4; ++id) {
      ASSERT_EQ(table_go(t, id), 0);
      EXPECT_EQ(field_memo(table_field(t, "M_TEXT")), "memo " + std::to_string(id) + std::string(100, '.'));
    }
    table_close(t);
  }
}

}  // namespace
}  // namespace wray
