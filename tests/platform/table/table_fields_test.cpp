// Field values as the game reads and writes them through the record buffer.
#include <gtest/gtest.h>

#include "platform/os/dosfs.h"
#include "platform/table/table.h"
#include "table_test_support.h"

namespace wray {
namespace {

using test::TableFixture;

// A row with an empty name ends the list. LEVEL is six characters wide with no decimals, so
// "-99999" fills it exactly and shorter text leaves blanks to show.
const FieldSpec kFields[] = {{"WHO", 'C', 6, 0}, {"LEVEL", 'N', 6, 0}, {"", 0, 0, 0}};

// Each text goes through a newly appended record. The stored form and both integer readings are
// then checked on the same handle.
TEST(TableFields, NumbersReadFromOddOrBlankTextStayInRange) {
  TableFixture fx;
  Table* t = table_create(fx.settings, fx.path("odd"), kFields, nullptr);
  ASSERT_NE(t, nullptr);
  Field* level = table_field(t, "LEVEL");
  struct Case {
    const char* text;
    const char* stored;
    std::int32_t as_long;
    std::int16_t as_int;
  };
  // The field keeps the text as given, without outer blanks and pushed to the right, and only the
  // reading interprets it. " 12.7 " is stored as "  12.7" and reads as 12, and "-12.7" reads as
  // -12, so the fraction is dropped toward zero. 99999 fits the long reading but is held at 32767
  // by the 16-bit one. Text that is no number, "nan" included, reads as 0.
  const Case cases[] = {
      {"", "      ", 0, 0},          {"12", "    12", 12, 12},      {" 12.7 ", "  12.7", 12, 12},
      {"-12.7", " -12.7", -12, -12}, {"99999", " 99999", 99999, 32767}, {"-99999", "-99999", -99999, -32768},
      {"abc", "   abc", 0, 0},       {"nan", "   nan", 0, 0},         {"-nan", "  -nan", 0, 0},
      {"inf", "   inf", INT32_MAX, INT16_MAX}, {"-inf", "  -inf", INT32_MIN, INT16_MIN},
      {"1e300", " 1e300", INT32_MAX, INT16_MAX},
  };
  for (const auto& c : cases) {
    table_append_start(t, 0);
    table_blank(t);
    ASSERT_EQ(field_assign(level, c.text), kTableOk);
    ASSERT_EQ(table_append(t), kTableOk);
    EXPECT_STREQ(field_str(level), c.stored) << c.text;
    EXPECT_EQ(field_long(level), c.as_long) << c.text;
    EXPECT_EQ(field_int(level), c.as_int) << c.text;
  }
}

}  // namespace
}  // namespace wray

namespace wray {
namespace {

// An index or memo file with the read-only attribute keeps the whole table
// from being changed; the table still reads and seeks.
TEST(TableSharing, AReadOnlyCompanionFileMakesTheTableReadOnly) {
  const FieldSpec fields[] = {{"WHO", 'C', 6, 0}, {"NOTE", 'M', 10, 0}, {"", 0, 0, 0}};
  const TagSpec tags[] = {{"TAG_WHO", "WHO", "", 0, 0}, {"", "", "", 0, 0}};
  for (const char* companion : {"talk.cdx", "talk.fpt"}) {
    test::TableFixture fx;
    Table* t = table_create(fx.settings, fx.path("talk"), fields, tags);
    ASSERT_NE(t, nullptr);
    test::append_text(t, table_field(t, "WHO"), "Dazur");
    table_close(t);
    // Taken after the close, so it is the settled size that the refused writes below must leave
    // alone.
    const auto before = os::file_size(fx.path(companion));
    ASSERT_TRUE(os::set_read_only(fx.path(companion), true));

    t = table_open(fx.settings, fx.path("talk"));
    ASSERT_NE(t, nullptr) << companion;
    table_select_tag(t, table_tag(t, "TAG_WHO"));
    EXPECT_EQ(table_seek(t, "Dazur"), kTableOk) << companion;
    field_assign(table_field(t, "WHO"), "Bat");
    field_assign(table_field(t, "NOTE"), "a memo");
    EXPECT_EQ(table_flush(t), kTableErrReadOnly) << companion;
    // The refusal stays on the table as its error state. Without this reset the append below would
    // only repeat the old code and prove nothing about itself.
    table_error_set(t, 0);
    table_append_start(t, 0);
    table_blank(t);
    EXPECT_EQ(table_append(t), kTableErrReadOnly) << companion;
    table_error_set(t, 0);
    EXPECT_EQ(table_record_count(t), 1) << companion;
    EXPECT_EQ(os::file_size(fx.path(companion)), before) << companion;
    table_close(t);
    os::set_read_only(fx.path(companion), false);
  }
}

}  // namespace
}  // namespace wray
