// Field values as the game reads and writes them through the record buffer.
#include <gtest/gtest.h>

#include "platform/table/table.h"
#include "table_test_support.h"

namespace wray {
namespace {

using test::TableFixture;

const FieldSpec kFields[] = {{"WHO", 'C', 6, 0}, {"LEVEL", 'N', 6, 0}, {"", 0, 0, 0}};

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
