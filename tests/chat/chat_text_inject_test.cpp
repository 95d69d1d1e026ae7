// A chat text sent with each of its system calls failed in turn: the lines
// already in the phone table never change; the text's lines are there in
// order from its first, all of them when the table shows no error, and a
// failure names the phone table; the table stays consistent.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "chat_fixture.h"
#include "platform/os/system_calls.h"
#include "support/fault_cases.h"

namespace wray::test {
namespace {

struct Line {
  std::string from, comment;
  int line, lines;
  bool operator==(const Line& o) const {
    return from == o.from && comment == o.comment && line == o.line && lines == o.lines;
  }
};

void PrintTo(const Line& l, std::ostream* os) { *os << l.from << ": " << l.comment << " " << l.line << "/" << l.lines; }

// The phone table as its files hold it, read by a handle of its own.
std::vector<Line> phone_on_disk(const std::string& chat, std::string& check) {
  TableSettings s;
  table_lib_init(s);
  s.report_failed_open = false;
  std::vector<Line> rows;
  Table* t = table_open(s, chat + "phone");
  if (!t) {
    check = "cannot be opened";
    return rows;
  }
  check = table_check(t);
  Field *from = table_field(t, "C_FROM"), *comment = table_field(t, "C_COMMENT"), *line = table_field(t, "C_LINENUM"),
        *lines = table_field(t, "C_NUMLINES");
  for (std::int32_t r = 1; r <= table_record_count(t); ++r) {
    table_go(t, r);
    rows.push_back({trimmed(from), trimmed(comment), static_cast<int>(field_long(line)),
                    static_cast<int>(field_long(lines))});
  }
  table_lib_close_all(s);
  return rows;
}

TEST(InjectedFaults, AChatTextFailedAtEachCall) {
  const Line earlier = {"Bo", "anyone about?", 1, 1};
  const std::vector<std::string> text_lines = {"the gate is open", "bring a lamp", "and the key"};
  int cases = 0;
  for (const test::FaultCase& fault : test::kFaultCases) {
    for (int call = 1;; ++call) {
      ChatFixture f;
      f.phone_record(earlier.from, "ALL", "", 1, 1, earlier.comment);
      chat::PhoneText text;
      text.from_alias = kCaller;
      text.from_name = kCaller;
      text.to_alias = "ALL";
      text.lines = text_lines;
      const std::string where = std::string(fault.name) + " at call " + std::to_string(call);
      bool reached = false;
      {
        os::FaultInjection injection({call, fault.kind, fault.err});
        chat::append_phone_text(text);
        reached = injection.injected();
      }
      const TableResult result = table_result(f.phone().table);
      data::reset_tables();
      std::string check;
      const std::vector<Line> rows = phone_on_disk(f.chat, check);
      ASSERT_GE(rows.size(), 1u) << where;
      EXPECT_EQ(rows[0], earlier) << where;
      const std::size_t sent = rows.size() - 1;
      EXPECT_LE(sent, text_lines.size()) << where;
      for (std::size_t i = 0; i < sent && i < text_lines.size(); ++i)
        EXPECT_EQ(rows[1 + i], (Line{kCaller, text_lines[i], static_cast<int>(i + 1), 3})) << where;
      if (!result.failed()) {
        EXPECT_EQ(sent, text_lines.size()) << where << ": no error, yet not sent whole";
      } else {
        EXPECT_NE(result.file.find("phone"), std::string::npos) << where << ": " << result.file;
      }
      if (fault.retried()) {
        EXPECT_FALSE(result.failed()) << where << ": not retried";
      }
      EXPECT_EQ(check, "") << where;
      if (!reached) break;
      ++cases;
      if (testing::Test::HasFailure()) break;
    }
  }
  std::printf("chat text: %d injected cases\n", cases);
  EXPECT_GT(cases, 0);
}

}  // namespace
}  // namespace wray::test
