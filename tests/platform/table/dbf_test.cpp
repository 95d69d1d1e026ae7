// The data file: its bytes on disk, FoxPro-made samples, damaged headers.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/os/dosfs.h"
#include "platform/table/table.h"
#include "table_test_support.h"

namespace wray {
namespace {

using test::TableFixture;

// Checks data files from both sides: a table written here is read back as raw bytes, and sample or
// deliberately damaged files are opened through the table calls. The byte tests close the table
// before they read or patch stock.dbf, so they work on the finished file. The sample tests need
// files in the shared directory and skip when those are absent. The damage cases share one
// parameterised test that builds a good file, alters it and expects the open to fail with a data
// error naming the file.
const FieldSpec kFields[] = {{"NAME", 'C', 10, 0}, {"QTY", 'N', 4, 0}, {"", 0, 0, 0}};
const TagSpec kTag[] = {{"TAG_NAME", "NAME", "", 0, 0}, {"", "", "", 0, 0}};

// Goes through unsigned char so that bytes from 0x80 up don't turn negative, and through at(),
// which throws on a short file instead of reading past it.
unsigned byte(const std::string& s, std::size_t i) { return static_cast<unsigned char>(s.at(i)); }

TEST(Dbf, WrittenFileHasTheFoxProLayout) {
  TableFixture fx;
  fx.clock.set_local(2026, 12, 22, 12, 0, 0);
  Table* t = table_create(fx.settings, fx.path("stock"), kFields, kTag);
  ASSERT_NE(t, nullptr);
  test::append_text(t, table_field(t, "NAME"), "axe");
  table_close(t);
  std::string f = fx.dir.read("stock.dbf");
  // 32 bytes of file header, 32 for each of the two fields and one terminator make 97. A record is
  // a deletion flag plus 10 plus 4, so 15, and with one record and the end mark the file is 113
  // bytes.
  const std::size_t header = 32 + 2 * 32 + 1, record = 1 + 10 + 4;
  ASSERT_EQ(f.size(), header + record + 1);
  EXPECT_EQ(byte(f, 0), 0x03u);                       // no memo
  EXPECT_EQ(byte(f, 1), 26u);                         // year mod 100
  EXPECT_EQ(byte(f, 2), 12u);
  EXPECT_EQ(byte(f, 3), 22u);
  EXPECT_EQ(byte(f, 4), 1u);                          // one record
  // Low byte first; the shift binds tighter than the |, so no parentheses are needed.
  EXPECT_EQ(byte(f, 8) | byte(f, 9) << 8, header);
  EXPECT_EQ(byte(f, 10) | byte(f, 11) << 8, record);
  EXPECT_EQ(byte(f, 28), 0x01u);                      // structural index
  EXPECT_EQ(byte(f, 29), 0x01u);                      // code page 437
  EXPECT_EQ(f.substr(32, 5), std::string("NAME\0", 5));
  EXPECT_EQ(f[32 + 11], 'C');
  EXPECT_EQ(byte(f, 32 + 12), 1u);                    // offset in the record
  EXPECT_EQ(byte(f, 64 + 12), 11u);
  EXPECT_EQ(byte(f, header - 1), 0x0Du);
  // The leading space marks the record as not deleted. Then come "axe" padded to 10 and four
  // spaces for QTY, which was never assigned.
  EXPECT_EQ(f.substr(header, record), " axe           ");
  EXPECT_EQ(byte(f, f.size() - 1), 0x1Au);
  EXPECT_TRUE(os::file_exists(fx.path("stock.cdx")));
  EXPECT_FALSE(os::file_exists(fx.path("stock.fpt")));
}

TEST(Dbf, FoxProTwoSampleReadsAsFoxProWroteIt) {
  std::string path = test::shared_dir() + "/samples/infused-dbf/foxpro2/dbase_f5";
  if (!os::file_exists(path + ".dbf")) GTEST_SKIP() << "samples not present";
  TableFixture fx;
  Table* t = table_open(fx.settings, path);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(table_record_count(t), 975);
  EXPECT_EQ(table_field_count(t), 59);
  EXPECT_EQ(table_tag_count(t), 0);
  Field* nf = table_field(t, "NF");
  Field* nom = table_field(t, "NOM");
  Field* obse = table_field(t, "OBSE");
  ASSERT_TRUE(nf && nom && obse);
  ASSERT_EQ(table_top(t), 0);
  EXPECT_EQ(field_long(nf), 1);
  EXPECT_STREQ(field_str(table_field(t, "SEXE")), "h");
  EXPECT_EQ(std::string(field_str(nom)).substr(0, 10), "joan-ramon");
  ASSERT_EQ(table_go(t, 2), 0);
  std::string memo = field_memo(obse);
  EXPECT_EQ(memo.substr(0, 12), "El meu pare.");
  EXPECT_NE(memo.find("Guerra:"), std::string::npos);
  ASSERT_EQ(table_go(t, 975), 0);
  EXPECT_EQ(field_long(nf), 975);
  EXPECT_EQ(std::string(field_str(nom)).substr(0, 3), "ant");
  EXPECT_EQ(table_check(t), "");
  // The assignment succeeds because it changes only the record in memory; the refusal comes when
  // the flush tries to write.
  EXPECT_EQ(field_assign(nom, "x"), 0);  // the sample is read-only
  EXPECT_EQ(table_flush(t), kTableErrReadOnly);
  EXPECT_EQ(table_result(t).code, kTableErrReadOnly);
  EXPECT_EQ(table_skip(t, 1), kTableErrReadOnly);  // nothing runs in the error state
  // The error stays set until it is cleared here.
  table_error_set(t, 0);
}

TEST(Dbf, VisualFoxProSamplesReadWithTheirIndexes) {
  std::string dir = test::shared_dir() + "/samples/infused-dbf/foxprodb/";
  if (!os::file_exists(dir + "calls.dbf")) GTEST_SKIP() << "samples not present";
  TableFixture fx;
  Table* t = table_open(fx.settings, dir + "calls");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(table_record_count(t), 16);
  ASSERT_EQ(table_tag_count(t), 2);
  EXPECT_EQ(tag_info(table_tag(t, "call_id")).key_length, 4);
  table_select_tag(t, table_tag(t, "CONTACT_ID"));
  std::string keys;
  for (table_top(t); !table_eof(t); table_skip(t, 1)) keys += table_key_text(t);
  // Contacts 1 and 2 hold the first five and the next six keys, so the first 3 is twelfth in tag
  // order.
  EXPECT_EQ(keys, "1111122222233345");
  EXPECT_EQ(table_seek_number(t, 3), 0);
  EXPECT_EQ(table_record_number(t), 12);
  table_go(t, 2);
  EXPECT_EQ(std::string(field_str(table_field(t, "SUBJECT"))).substr(0, 19), "Buy espresso beans.");
  EXPECT_EQ(field_memo(table_field(t, "NOTES")), "Usual monthly order.");
  EXPECT_EQ(table_check(t), "");

  Table* setup = table_open(fx.settings, dir + "setup");
  ASSERT_NE(setup, nullptr);
  table_select_tag(setup, table_tag(setup, "KEY_NAME"));
  EXPECT_EQ(table_seek(setup, "CONTACT"), 0);  // first key that begins with it
  EXPECT_EQ(table_record_number(setup), 2);
  EXPECT_EQ(table_seek(setup, "CONTACT_TYPES"), 0);
  EXPECT_EQ(table_record_number(setup), 3);
  // No key begins with CALM, so the seek stops on the next higher one, CONTACT in record 2. ZEBRA
  // sorts after the last key and leaves the table at end of file.
  EXPECT_EQ(table_seek(setup, "CALM"), kTableAfter);
  EXPECT_EQ(table_record_number(setup), 2);
  EXPECT_EQ(table_seek(setup, "ZEBRA"), kTableEof);
  EXPECT_EQ(table_eof(setup), 1);
}

// Damage to the header: each case is one change to a good file.
struct Damage {
  const char* what;
  std::size_t offset;
  // Built with an explicit length in the cases below, since a plain literal would stop at its
  // first zero byte.
  std::string bytes;
  std::size_t truncate_to;  // 0: keep the size
};

class DamagedHeader : public ::testing::TestWithParam<Damage> {};

// Three records give a good file of 97 + 3 * 15 + 1 = 143 bytes, and the offsets and sizes in the
// cases rely on that layout.
TEST_P(DamagedHeader, OpenFailsWithANegativeError) {
  TableFixture fx;
  Table* t = table_create(fx.settings, fx.path("stock"), kFields, nullptr);
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < 3; ++i) test::append_text(t, table_field(t, "NAME"), "axe");
  table_close(t);
  std::string f = fx.dir.read("stock.dbf");
  const Damage& d = GetParam();
  // Overwrites as many bytes as it inserts, so the size stays the same. The truncation cases have
  // empty bytes and change nothing here.
  f.replace(d.offset, d.bytes.size(), d.bytes);
  if (d.truncate_to) f.resize(d.truncate_to);
  fx.dir.write("stock.dbf", f);
  TableResult why;
  EXPECT_EQ(table_open(fx.settings, fx.path("stock"), &why), nullptr);
  EXPECT_EQ(why.code, kTableErrData);
  EXPECT_EQ(why.file, fx.path("stock.dbf"));
}

// Against the good file, a header length of 16 is less than the 32 fixed bytes and 32767 runs past
// the end. Offset 96 is the terminator, 48 the width of NAME, and a record length of 7 disagrees
// with the fields' 15. A count of 64 would need 960 bytes of records. The last case keeps 127
// bytes, which is two of the three records.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedHeader,
    ::testing::Values(Damage{"short header length", 8, std::string("\x10\x00", 2), 0},
                      Damage{"header past the file", 8, std::string("\xFF\x7F", 2), 0},
                      Damage{"no terminator", 96, "X", 0},
                      Damage{"record length off", 10, std::string("\x07\x00", 2), 0},
                      Damage{"count past the file", 4, std::string("\x40\x00\x00\x00", 4), 0},
                      Damage{"zero-width field", 48, std::string("\x00", 1), 0},
                      Damage{"truncated", 0, "", 20},
                      Damage{"records cut off", 0, "", 97 + 15 * 2}),
    [](const auto& info) {
      std::string n = info.param.what;
      // Test names may hold only letters, digits and underscores, so "no terminator" becomes
      // "no_terminator". Two cases must not end up with the same name.
      for (auto& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return n;
    });

}  // namespace
}  // namespace wray
