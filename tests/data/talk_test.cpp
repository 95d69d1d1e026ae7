// Numbered texts on the screen model in the four print styles, and the `T`
// form's writes into the talk table.
#include <gtest/gtest.h>

#include "app/talk_writer.h"
#include "data/talk.h"
#include "data_fixture.h"
#include "data/tables.h"
#include "frame/modules.h"
#include "frame/screen.h"
#include "platform/door/door.h"
#include "platform/os/dosfs.h"

namespace wray {
namespace {

// One numbered text of the fixture. Each element of lines becomes a record of its own under the
// same number, in the order given here.
struct Text {
  std::int32_t number;
  std::vector<std::string> lines;
};

// Adding 100 and dropping the first digit pads the number to two digits: i = 7 gives "107", then
// "07", so prefix "L" makes "L07". This holds for counts up to 99.
std::vector<std::string> numbered_lines(const char* prefix, int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back(prefix + std::to_string(100 + i).substr(1));
  return lines;
}

// The digits repeat every ten characters, so the place of a cut can be read from the end: a line
// cut to 95 characters ends in 4.
std::string hundred_characters() {
  std::string s;
  for (int i = 0; i < 100; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

// A game directory whose talk table holds `texts`. Its line field is wider
// than the shipped table's, so that the printer's own 95-character cut shows.
struct TalkFixture : test::GameFixture {
  // The records go in through plain table calls, and that table is closed before open_run_tables
  // opens the same files as the program does. talk_read_only is set before that opening, so
  // writable decides how the talk table is opened for the whole test.
  explicit TalkFixture(const std::vector<Text>& texts, bool writable = false) : GameFixture(false) {
    // 120 characters hold the 100-character line of text 40 whole. The number field is 5 wide, so
    // 99999 is the largest number it takes.
    static constexpr FieldSpec kWideTalk[] = {{"t_number", 'N', 5, 0}, {"t_talk", 'C', 120, 0}, {"", 0, 0, 0}};
    TableSettings s;
    table_lib_init(s);
    s.report_failed_open = false;
    s.refuse_overwrite = false;
    Table* t = table_create(s, game + "talk", kWideTalk, data::kTalkTags);
    EXPECT_NE(t, nullptr);
    Field* number = table_field(t, "t_number");
    Field* talk = table_field(t, "t_talk");
    for (const Text& text : texts) {
      for (const std::string& line : text.lines) {
        // Records are appended strictly in the order of the texts and their lines.
        // TheDeletedRecordLeavesTheTextMarkedDeleted relies on this when it goes to record 2 by
        // its position.
        table_append_start(t, 0);
        table_blank(t);
        field_assign_long(number, text.number);
        field_assign(talk, line);
        table_append(t);
      }
    }
    table_flush(t);
    table_lib_close_all(s);
    run_values().talk_read_only = !writable;
    install_colour_names();
    EXPECT_FALSE(data::open_run_tables(2).failed());
    EXPECT_NE(data::tables().talk.table, nullptr);
  }

  // The lines of text n as the readers find them.
  std::vector<std::string> lines_of(std::int32_t n) {
    data::TalkTable& k = data::tables().talk;
    std::vector<std::string> lines;
    table_top(k.table);
    if (table_seek_number(k.table, n) != 0) return lines;
    for (; !table_eof(k.table) && field_long(k.number) == n; table_skip(k.table, 1)) {
      lines.push_back(test::trimmed(k.talk));
    }
    return lines;
  }
};

// Each text serves one edge: several lines, a single line, more lines than are printed, an
// overlong line, blanks only, percent signs, colour sequences. Numbers 12 to 15 are left free for
// the tests that need a missing text, and 70 must stay the highest number for the write case about
// the last text.
const std::vector<Text> kTexts = {
    {10, {"Line one", "Second"}},
    {11, {"Only line"}},
    {30, numbered_lines("L", 30)},
    {40, {hundred_characters()}},
    {50, {"          "}},
    {60, {"100% sure: %s %d %n %%"}},
    {70, {"`b r`Red"}},
};

// The X marks show afterwards which columns a print style cleared, which it overwrote and which it
// left alone.
void fill_row(int row, int count) {
  door_set_cursor(row, 1);
  door_printf("%s", std::string(count, 'X').c_str());
}

TEST(TalkPrint, RowsStyleClearsFromTheColumnAndAddsOneBlank) {
  TalkFixture f(kTexts);
  fill_row(5, 40);
  fill_row(6, 40);
  fill_row(7, 40);
  talk_rows(10, 5, 3);
  // Columns 1 and 2 lie left of the start column 3 and keep their marks. The other 30 marks behind
  // the 8 characters of text are gone.
  EXPECT_EQ(f.door->row(5), "XXLine one");
  EXPECT_EQ(f.door->row(6), "XXSecond");
  EXPECT_EQ(f.door->row(7), std::string(40, 'X')) << "the row below the text stays";
  EXPECT_EQ(f.door->cursor_row(), 6);
  // "Second" fills columns 3 to 8 and the added blank column 9, which leaves the cursor at column
  // 10.
  EXPECT_EQ(f.door->cursor_col(), 3 + 6 + 1);
}

TEST(TalkPrint, AtStyleOverwritesWithoutClearing) {
  TalkFixture f(kTexts);
  fill_row(5, 40);
  fill_row(6, 40);
  talk_at(11, 5, 3);
  // The 9 characters cover columns 3 to 11, so 40 - 2 - 9 = 29 marks remain behind them.
  EXPECT_EQ(f.door->row(5), "XXOnly line" + std::string(29, 'X'));
  EXPECT_EQ(f.door->row(6), std::string(40, 'X'));
}

TEST(TalkPrint, LinesAndWordsStylesContinueAtTheCursor) {
  TalkFixture f(kTexts);
  door_set_cursor(3, 4);
  // The first line starts where the cursor stands, at column 4. Each line then ends with a move to
  // column 1 of the next row, so two lines from row 3 leave the cursor on row 5.
  talk_lines(10);
  EXPECT_EQ(f.door->row(3), "   Line one");
  EXPECT_EQ(f.door->row(4), "Second");
  EXPECT_EQ(f.door->cursor_row(), 5);
  EXPECT_EQ(f.door->cursor_col(), 1);

  door_set_cursor(12, 1);
  talk_words(11);
  door_printf("%d", 42);
  talk_words(10);
  // In the words style a blank follows each line, which is why "42" stands apart from the text
  // before it, while the next text joins directly onto "42".
  EXPECT_EQ(f.door->row(12), "Only line 42Line one Second");
}

TEST(TalkPrint, ATextIsCutAfter23LinesAndALineAfter95Characters) {
  TalkFixture f(kTexts);
  // Text 30 has 30 lines, so L24 to L30 are the ones dropped and row 24 stays empty.
  talk_at(30, 1, 1);
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(f.door->row(r), "L" + std::to_string(100 + r).substr(1)) << r;
  EXPECT_EQ(f.door->row(24), "");
  clear_rows_from(1);
  talk_at(40, 2, 1);
  EXPECT_EQ(f.door->row(2), hundred_characters().substr(0, 80));
  EXPECT_EQ(f.door->row(3), hundred_characters().substr(80, 15)) << "the line wraps after column 80";
}

TEST(TalkPrint, BlanksPrintAsAnEmptyLineAndPercentSignsAsTheyStand) {
  TalkFixture f(kTexts);
  fill_row(8, 30);
  talk_rows(50, 8, 5);
  EXPECT_EQ(f.door->row(8), "XXXX");
  EXPECT_EQ(f.door->cursor_col(), 6) << "a single blank";
  // The stored line must never serve as a format string: %s and %d would then ask for arguments
  // that are not there, and %% would shrink to one sign.
  talk_at(60, 9, 1);
  EXPECT_EQ(f.door->row(9), "100% sure: %s %d %n %%");
  talk_at(70, 10, 1);
  EXPECT_EQ(f.door->row(10), "Red") << "colour sequences inside a line still work";
  EXPECT_NE(f.door->attr_at(10, 1), f.door->attr_at(9, 1));
}

TEST(TalkPrint, AMissingNumberSaysSoAndWaitsForTheReadyAnswer) {
  TalkFixture f(kTexts);
  f.door->line().keys("y");
  // run gives nullopt when the function returned by itself, so here the queued "y" answered the
  // prompt. Rows 23 and 24 are empty again afterwards.
  EXPECT_EQ(f.door->run([] { talk_words(1234); }), std::nullopt);
  EXPECT_NE(f.door->sent().find("TALK DEFINED WITH NOTHING TO SAY! 1234"), std::string::npos);
  EXPECT_EQ(f.door->row(23), "");
  EXPECT_EQ(f.door->row(24), "");
  // Without an answer the caller is waited for until the line drops.
  EXPECT_NE(f.door->run([] { talk_rows(4321, 3, 1); }), std::nullopt);
  EXPECT_EQ(f.door->row(23), "TALK DEFINED WITH NOTHING TO SAY! 4321");
}

TEST(TalkPrint, WithTheTableClosedNothingIsPrinted) {
  TalkFixture f(kTexts);
  data::close_talk();
  // Text 10 exists, so only the closed table can keep it off the screen. Row 23 shows that the
  // notice for a missing text does not appear either.
  talk_at(10, 1, 1);
  EXPECT_EQ(f.door->row(1), "");
  EXPECT_EQ(f.door->row(23), "");
}

struct WriteCase {
  const char* what;
  std::int32_t number, line;
  std::string text;
  TalkWrite result;
  std::int32_t check;                // the text to look at afterwards
  std::vector<std::string> lines;    // its lines then
};

const WriteCase kWrites[] = {
    {"line 5 of a text of 2 lines becomes line 3", 10, 5, "five", TalkWrite::kAdded, 10, {"Line one", "Second", "five"}},
    {"line 3 of a text of 2 lines is added", 10, 3, "three", TalkWrite::kAdded, 10, {"Line one", "Second", "three"}},
    {"line 1 of a new number creates the text", 12, 1, "new", TalkWrite::kAdded, 12, {"new"}},
    {"line 7 of a new number is its first line", 13, 7, "first", TalkWrite::kAdded, 13, {"first"}},
    {"line 2 of a two-line text is replaced", 10, 2, "SECOND", TalkWrite::kReplaced, 10, {"Line one", "SECOND"}},
    {"line 0 is refused", 10, 0, "ZERO", TalkWrite::kLineRefused, 10, {"Line one", "Second"}},
    {"a negative line is refused", 10, -3, "MINUS", TalkWrite::kLineRefused, 10, {"Line one", "Second"}},
    {"text 40000 is its own text", 40000, 1, "forty", TalkWrite::kAdded, 40000, {"forty"}},
    {"text 99999 is the last that fits", 99999, 1, "top", TalkWrite::kAdded, 99999, {"top"}},
    {"line 99 deletes the last line", 10, 99, "", TalkWrite::kDeleted, 10, {"Line one"}},
    {"line 99 of a one-line text leaves no text", 11, 99, "", TalkWrite::kDeleted, 11, {}},
    {"line 99 of a missing text changes nothing", 14, 99, "x", TalkWrite::kNothingToDelete, 14, {}},
    {"a text longer than 95 characters is cut", 11, 1, hundred_characters(), TalkWrite::kReplaced, 11,
     {hundred_characters().substr(0, 95)}},
    {"text number 0 is refused", 0, 1, "zero", TalkWrite::kRefused, 0, {}},
    {"a text number wider than the number field is refused", 100000, 1, "big", TalkWrite::kRefused, 100000, {}},
    {"the last text of the table grows", 70, 2, "more", TalkWrite::kAdded, 70, {"`b r`Red", "more"}},
};

// GoogleTest finds this overload by its name and prints the description for a failed case, not the
// bytes of the struct.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.what; }

class TalkWriteLine : public testing::TestWithParam<WriteCase> {};

TEST_P(TalkWriteLine, StoresTheLineAsTheFormAsks) {
  const WriteCase& c = GetParam();
  TalkFixture f(kTexts, /*writable=*/true);
  const std::int32_t records = table_record_count(data::tables().talk.table);
  // talk_store_line takes the number and the line as arguments but the text from this shared
  // buffer, so the buffer has to be filled first.
  talk_text_buffer() = c.text;
  EXPECT_EQ(talk_store_line(c.number, c.line), c.result);
  EXPECT_EQ(f.lines_of(c.check), c.lines);
  EXPECT_EQ(f.lines_of(30).size(), 30u) << "other texts untouched";
  // Only an added line changes the record count. A deleted line keeps its record, merely marked,
  // so the count stays the same there too.
  const std::int32_t added = c.result == TalkWrite::kAdded ? 1 : 0;
  EXPECT_EQ(table_record_count(data::tables().talk.table), records + added);
  // What was written is in the files for the next run to read.
  data::close_all_tables();
  EXPECT_FALSE(data::open_run_tables(2).failed());
  EXPECT_EQ(f.lines_of(c.check), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, TalkWriteLine, testing::ValuesIn(kWrites),
                         [](const testing::TestParamInfo<WriteCase>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p) {
                             // GoogleTest accepts only letters, digits and underscores in a case
                             // name, and the names must differ within the suite. The cast is
                             // needed because isalnum is undefined for negative char values.
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

TEST(TalkWriteLine, TheDeletedRecordLeavesTheTextMarkedDeleted) {
  TalkFixture f(kTexts, true);
  talk_store_line(10, kTalkDeleteLine);
  Table* t = data::tables().talk.table;
  table_go(t, 2);  // "Second", the second record written
  EXPECT_TRUE(table_is_deleted(t));
  // The number is emptied along with the text, so a seek for text 10 no longer meets this record
  // even though it is still in the table.
  EXPECT_EQ(field_long(data::tables().talk.number), 0);
  EXPECT_EQ(test::trimmed(data::tables().talk.talk), "");
}

TEST(TalkWriteLine, AReadOnlyTalkFileTakesNoChangeAndSaysSo) {
  TalkFixture f(kTexts);
  data::close_all_tables();
  ASSERT_TRUE(os::set_read_only(f.game + "talk.dbf", true));
  // With the run value allowing writes, the refusal can come only from the read-only file. The
  // tables were closed beforehand so that the reopening meets the changed file.
  run_values().talk_read_only = false;  // the T form, but the file says no
  EXPECT_FALSE(data::open_run_tables(2).failed());
  testing::internal::CaptureStderr();
  talk_write_line(10, 2, "changed");
  const std::string console = testing::internal::GetCapturedStderr();
  EXPECT_NE(console.find("Text 10 could not be written"), std::string::npos) << console;
  // The error code is set back to 0 after the refused write, before lines_of seeks and reads
  // through the same table.
  table_error_set(data::tables().talk.table, 0);
  EXPECT_EQ(f.lines_of(10), (std::vector<std::string>{"Line one", "Second"}));
  os::set_read_only(f.game + "talk.dbf", false);
}

TEST(TalkWriteLine, TheTFormReportsOnTheConsole) {
  TalkFixture f(kTexts, true);
  testing::internal::CaptureStderr();
  talk_write_line(10, 2, "changed");
  talk_write_line(10, 99, "");
  talk_write_line(15, 99, "");
  const std::string console = testing::internal::GetCapturedStderr();
  EXPECT_NE(console.find("Text 10: line 2 replaced."), std::string::npos) << console;
  EXPECT_NE(console.find("Text 10: last line deleted."), std::string::npos) << console;
  EXPECT_NE(console.find("Text 15 has no lines to delete."), std::string::npos) << console;
  EXPECT_EQ(f.lines_of(10), std::vector<std::string>{"Line one"});
}

}  // namespace
}  // namespace wray
