#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/os/dosfs.h"
#include "platform/table/table.h"
#include "table_test_support.h"

namespace wray {
namespace {

using test::TableFixture;

const FieldSpec kFields[] = {
    {"NAME", 'C', 12, 0}, {"SCORE", 'N', 6, 0}, {"PRICE", 'N', 8, 2},
    {"BORN", 'D', 8, 0},  {"NOTES", 'M', 10, 0}, {"", 0, 0, 0}};
const TagSpec kTags[] = {{"TAG_NAME", "NAME", "", 0, 0}, {"TAG_SCORE", "SCORE", "", 0, 1}, {"", "", "", 0, 0}};

TEST(TableOps, EveryFieldTypeRoundTripsThroughTheFiles) {
  TableFixture fx;
  Table* t = table_create(fx.settings, fx.path("people"), kFields, kTags);
  ASSERT_NE(t, nullptr) << fx.settings.error;
  Field* name = table_field(t, "NAME");
  Field* score = table_field(t, "score");
  Field* price = table_field(t, "PRICE");
  Field* born = table_field(t, "BORN");
  Field* notes = table_field(t, "NOTES");
  ASSERT_TRUE(name && score && price && born && notes);
  EXPECT_EQ(table_field(t, "NOPE"), nullptr);

  table_append_start(t, 0);
  table_blank(t);
  field_assign(name, "Wraylen the Bold");  // cut to 12
  field_assign_long(score, -4321);
  field_assign_long(price, 17);
  field_assign(born, "19960527");
  std::string memo(3000, 'x');
  memo[0] = '\x82';
  field_assign(notes, memo);
  ASSERT_EQ(table_append(t), 0);
  table_flush(t);
  table_unlock(t);
  table_close(t);

  t = table_open(fx.settings, fx.path("PEOPLE.DBF"));  // any case, with extension
  ASSERT_NE(t, nullptr);
  name = table_field(t, "NAME");
  ASSERT_EQ(table_go(t, 1), 0);
  EXPECT_STREQ(field_str(name), "Wraylen the ");
  EXPECT_EQ(field_long(table_field(t, "SCORE")), -4321);
  EXPECT_STREQ(field_str(table_field(t, "SCORE")), " -4321");
  EXPECT_STREQ(field_str(table_field(t, "PRICE")), "   17.00");
  EXPECT_STREQ(field_str(table_field(t, "BORN")), "19960527");
  char buf[4000];
  EXPECT_EQ(field_memo_copy(table_field(t, "NOTES"), buf, sizeof buf), 3000);
  EXPECT_EQ(std::string(buf), memo);
  EXPECT_EQ(field_memo_copy(table_field(t, "NOTES"), buf, 5), 4);
  char small[5];
  EXPECT_EQ(field_copy(name, small, sizeof small), 4);
  EXPECT_STREQ(small, "Wray");
  EXPECT_EQ(table_record_count(t), 1);
  EXPECT_EQ(table_check(t), "");
}

TEST(TableOps, AppendSkipDeletePackInRecordAndTagOrder) {
  TableFixture fx;
  Table* t = table_create(fx.settings, fx.path("people"), kFields, kTags);
  ASSERT_NE(t, nullptr);
  Field* name = table_field(t, "NAME");
  Field* score = table_field(t, "SCORE");
  const char* names[] = {"Cyclops", "Adder", "Viper", "Bat"};
  int scores[] = {30, 10, 40, 20};
  for (int i = 0; i < 4; ++i) {
    table_append_start(t, 0);
    table_blank(t);
    field_assign(name, names[i]);
    field_assign_int(score, scores[i]);
    ASSERT_EQ(table_append(t), 0);
    table_flush(t);
    table_unlock(t);
  }
  auto order = [&](Tag* tag) {
    table_select_tag(t, tag);
    std::string seen;
    for (table_top(t); !table_eof(t); table_skip(t, 1)) seen += std::to_string(table_record_number(t));
    return seen;
  };
  EXPECT_EQ(order(nullptr), "1234");
  EXPECT_EQ(order(table_tag(t, "tag_name")), "2413");
  EXPECT_EQ(order(table_tag(t, "TAG_SCORE")), "3142");  // descending
  EXPECT_EQ(table_skip(t, 1), kTableEof);
  EXPECT_EQ(table_skip(t, -1), 0);
  EXPECT_EQ(table_record_number(t), 2);

  table_select_tag(t, table_tag(t, "TAG_NAME"));
  ASSERT_EQ(table_seek(t, "Bat"), 0);
  table_delete(t);
  EXPECT_EQ(table_is_deleted(t), 1);
  table_flush(t);
  ASSERT_EQ(table_seek(t, "Viper"), 0);
  field_assign(name, "Asp");
  table_flush(t);
  table_unlock(t);
  EXPECT_EQ(order(table_tag(t, "TAG_NAME")), "2341");
  EXPECT_EQ(table_check(t), "");
  ASSERT_EQ(table_pack(t), 0);
  EXPECT_EQ(table_record_count(t), 3);
  EXPECT_EQ(order(table_tag(t, "TAG_NAME")), "231");
  EXPECT_EQ(order(table_tag(t, "TAG_SCORE")), "312");
  EXPECT_EQ(table_check(t), "");
}

}  // namespace
}  // namespace wray
