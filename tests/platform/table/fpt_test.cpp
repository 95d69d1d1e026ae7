// The memo file: its bytes on disk, replaced and copied memos, damage.
#include <gtest/gtest.h>

#include "platform/table/table.h"
#include "table_test_support.h"

namespace wray {
namespace {

using test::TableFixture;

// Checks memo storage by writing through the table calls and then looking at the raw bytes of the
// memo and data files, or by patching the memo file and opening it again. MemoTable supplies a
// fresh table with one number and one memo field, plus helpers to add a record and to fetch a memo
// by record number. Both helpers move the table's current record, so tests that depend on the
// position go back to it first. Tests that alter or delete the memo file close the open tables
// beforehand.
const FieldSpec kFields[] = {{"T_NUMBER", 'N', 5, 0}, {"T_TALK", 'M', 10, 0}, {"", 0, 0, 0}};

// Highest byte first, so 00 00 00 0B gives 11. Widening to 32 unsigned bits before the shift keeps
// a top byte of 0x80 or more from overflowing an int.
std::uint32_t be32(const std::string& s, std::size_t at) {
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s.at(at + i))); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// The fixture is declared first, so its settings and directory exist before the table is created
// and outlive the other members.
struct MemoTable {
  TableFixture fx;
  Table* t = nullptr;
  Field* number = nullptr;
  Field* talk = nullptr;
  MemoTable() {
    t = table_create(fx.settings, fx.path("talk"), kFields, nullptr);
    number = table_field(t, "T_NUMBER");
    talk = table_field(t, "T_TALK");
  }
  // The append has to be started before the fields are filled, and table_append then stores the
  // record. Results are ignored, so a failure shows only in the checks that follow.
  void add(int n, const std::string& text) {
    table_append_start(t, 0);
    table_blank(t);
    field_assign_int(number, n);
    field_assign(talk, text);
    table_append(t);
    table_unlock(t);
  }
  std::string memo_of(int record) {
    table_go(t, record);
    return field_memo(talk);
  }
};

TEST(Fpt, MemosAreWholeBlocksAfterABigEndianHeader) {
  MemoTable m;
  ASSERT_NE(m.t, nullptr);
  m.add(1, "Beware the Cyclops!");  // 8 + 19 bytes: one block
  m.add(2, std::string(120, 'x'));  // 8 + 120: two blocks
  m.add(3, "");
  std::string f = m.fx.dir.read("talk.fpt");
  EXPECT_EQ(f.size(), 512u + 3 * 64);
  // The 512-byte header takes up blocks 0 to 7. The first memo is block 8, the second fills 9 and
  // 10 exactly with 128 bytes, and 11 is next.
  EXPECT_EQ(be32(f, 0), 11u);                          // next free block
  EXPECT_EQ(f.substr(6, 2), std::string("\0\x40", 2));  // block size 64
  EXPECT_EQ(be32(f, 512), 1u);                         // text memo
  EXPECT_EQ(be32(f, 516), 19u);
  EXPECT_EQ(f.substr(520, 19), "Beware the Cyclops!");
  EXPECT_EQ(be32(f, 9 * 64 + 4), 120u);
  std::string dbf = m.fx.dir.read("talk.dbf");
  EXPECT_EQ(static_cast<unsigned char>(dbf[0]), 0xF5u);
  const std::size_t first = 32 + 64 + 1;
  // The memo field follows the deletion flag and five digits, hence the 6, and holds the block
  // number as right-aligned text.
  EXPECT_EQ(dbf.substr(first + 6, 10), "         8");
  EXPECT_EQ(dbf.substr(first + 2 * 16 + 6, 10), std::string(10, ' '));  // empty: no block
  EXPECT_EQ(m.memo_of(3), "");
}

TEST(Fpt, ChangedMemosGoToNewBlocksAndCopiesFollowAppendStart) {
  MemoTable m;
  m.add(1, "first");
  table_go(m.t, 1);
  // 144 characters plus the 8-byte memo header need three blocks, so the text can't fit in the
  // single block of "first".
  field_assign(m.talk, "second, longer than the first one and more than one block long: " + std::string(80, 'y'));
  ASSERT_EQ(table_flush(m.t), kTableOk);
  table_unlock(m.t);
  EXPECT_EQ(m.memo_of(1).substr(0, 7), "second,");
  table_go(m.t, 1);
  table_append_start(m.t, 1);  // keep the memo in the new record
  field_assign_int(m.number, 2);
  ASSERT_EQ(table_append(m.t), kTableOk);
  table_unlock(m.t);
  // memo_of returns its own string, so the two calls may run in either order although both move
  // the record.
  EXPECT_EQ(m.memo_of(2), m.memo_of(1));
  // The comparison above moved the table, and the append must start from a record that has a memo
  // to show that 0 drops it.
  table_go(m.t, 1);
  table_append_start(m.t, 0);  // without memos
  ASSERT_EQ(table_append(m.t), kTableOk);
  EXPECT_EQ(m.memo_of(3), "");
  char buf[8];
  table_go(m.t, 1);
  // Seven characters and the closing zero fill the 8-byte buffer; the result counts the characters
  // without the zero.
  EXPECT_EQ(field_memo_copy(m.talk, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "second,");
}

struct MemoDamage {
  const char* what;
  std::size_t offset;  // in the memo file
  std::string bytes;
};

class DamagedMemo : public ::testing::TestWithParam<MemoDamage> {};

TEST_P(DamagedMemo, ReadingItGivesANegativeError) {
  MemoTable m;
  m.add(1, "Who's brave enough to enter the Viper's Lair?");
  table_lib_close_all(m.fx.settings);
  std::string f = m.fx.dir.read("talk.fpt");
  f.replace(GetParam().offset, GetParam().bytes.size(), GetParam().bytes);
  m.fx.dir.write("talk.fpt", f);
  TableResult why;
  Table* t = table_open(m.fx.settings, m.fx.path("talk"), &why);
  // Damage may be noticed at open or only when the memo is read. Both are accepted, provided the
  // error is the memo error and names the memo file.
  if (!t) {
    EXPECT_EQ(why.code, kTableErrMemo);
    EXPECT_EQ(why.file, m.fx.path("talk.fpt"));
    return;
  }
  table_go(t, 1);
  char buf[100];
  EXPECT_EQ(field_memo_copy(table_field(t, "T_TALK"), buf, sizeof buf), kTableErrMemo);
  EXPECT_EQ(table_result(t).code, kTableErrMemo);
  EXPECT_EQ(table_result(t).file, m.fx.path("talk.fpt"));
}

// Offset 516 is the length of the first memo, and 0x7F000000 is far more than the 576-byte file.
// Offset 6 is the block size: with 0x4000, block 8 would start at byte 131072.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedMemo,
                         ::testing::Values(MemoDamage{"length_past_the_file", 516, std::string("\x7F\0\0\0", 4)},
                                           MemoDamage{"block_size_zero", 6, std::string("\0\0", 2)},
                                           MemoDamage{"block_inside_the_header", 6, std::string("\x02\0", 2)},
                                           MemoDamage{"block_past_the_file", 6, std::string("\x40\0", 2)}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(Fpt, AMemoTableWithoutItsMemoFileDoesNotOpen) {
  MemoTable m;
  table_lib_close_all(m.fx.settings);
  std::remove(m.fx.path("talk.fpt").c_str());
  TableResult why;
  EXPECT_EQ(table_open(m.fx.settings, m.fx.path("talk"), &why), nullptr);
  EXPECT_EQ(why.code, kTableErrMemo);
}

}  // namespace
}  // namespace wray
