// The generator run on a small content folder: the talk and quest tables it
// writes read back through the table layer, the converted art and help
// files, the demo SETUP.FIL, and a broken source that stops everything.
#include <gtest/gtest.h>

#include <cstdio>

#include "generate.h"
#include "platform/os/dosfs.h"
#include "platform/table/table.h"
#include "support/tempdir.h"

namespace wray::gen {
namespace {

// Each fixture has its own source and output folders, and run() can be repeated on the same pair
// to see what a second build does to existing output.
struct ContentFixture {
  test::TempDir content, game;
  ContentFixture() {
    // The numbers are deliberately out of order within and across the talk files (20, 10, then 5),
    // so reading them back as 5, 10, 20 proves the ordering. Text 20 also has a blank line in its
    // middle.
    content.write("talk/10-a.txt", "A note.\n@20  second\nB1 ☺\n\nB3\n@10\n`b w`A1 100%\n");
    content.write("talk/20-b.txt", "@5\nFive\n");
    content.write("maps/91.map", "number: 91\nname: Gate\nmap:\n┌─┐\n└─┘\n");
    // The links grid has only two rows, both shorter than the map's four columns, so the quest
    // test can see them filled out to the map's size.
    content.write("maps/02.map",
                  "number: 2\nname: Nest\nart: 3\nmap:\n┌──┐\n│☼♥│\n└──┘\nzones:\n0000\n0110\n0000\nlinks:\n\n 1\n");
    content.write("art/GAME.ANS", "\x1b[1;31m╔═╗\n║ ║\n");
    content.write("help/HELP.TXT", "Move with the arrows.\nNo line break at the end");
  }
  // Returns the generator's result and replaces messages with this run's report, so text from an
  // earlier run does not linger.
  int run(bool demo = true) {
    GenerateOptions o{content.path(), game.path(), demo};
    std::FILE* report = std::tmpfile();
    int rc = generate(o, report);
    // The stream was just written, so it has to be repositioned before it can be read, and reading
    // must start at its beginning.
    std::rewind(report);
    char buffer[4096];
    // At most the first 4096 bytes of the report reach messages.
    std::size_t n = std::fread(buffer, 1, sizeof buffer, report);
    messages.assign(buffer, n);
    std::fclose(report);
    return rc;
  }
  std::string messages;
};

struct Reader {
  TableSettings settings;
  Table* t = nullptr;
  explicit Reader(const std::string& path) {
    // The order matters: the library sets up the settings first, then the two flags are put on
    // top, and table_open gets the finished settings.
    table_lib_init(settings);
    settings.report_failed_open = false;
    settings.open_read_only = true;
    t = table_open(settings, path);
  }
  // Closes what was opened through these settings, so t must not be used once the Reader is gone.
  ~Reader() { table_lib_close_all(settings); }
  std::string text(const char* field) {
    // Character fields are padded with blanks to their full width. Stripping them lets a field be
    // compared with the source line, and an empty line comes back as "".
    std::string s = field_str(table_field(t, field));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

TEST(GeneratorOutput, TalkTableHoldsEveryLineInNumberOrder) {
  ContentFixture f;
  ASSERT_EQ(f.run(), 0) << f.messages;
  Reader r(f.game.file("talk"));
  ASSERT_NE(r.t, nullptr);
  EXPECT_EQ(table_check(r.t), "");
  // Every source line is a record of its own that repeats its text's number, so text 20 fills
  // three records, the blank one included. The ☺ is stored as byte 1.
  const std::vector<std::pair<long, std::string>> want = {
      {5, "Five"}, {10, "`b w`A1 100%"}, {20, "B1 \x01"}, {20, ""}, {20, "B3"}};
  // Without the tag selected the walk would not be tied to the number order that want expects.
  table_select_tag(r.t, table_tag(r.t, "t_number"));
  std::vector<std::pair<long, std::string>> got;
  for (table_top(r.t); !table_eof(r.t); table_skip(r.t, 1)) {
    got.emplace_back(field_long(table_field(r.t, "t_number")), r.text("t_talk"));
  }
  EXPECT_EQ(got, want);
  // A result of 0 means the number was found. The check below shows that the seek lands on the
  // first of text 20's three records, from where the others can be read in turn.
  EXPECT_EQ(table_seek_number(r.t, 20), 0);
  EXPECT_EQ(r.text("t_talk"), "B1 \x01");
}

TEST(GeneratorOutput, QuestTableHoldsTheMapTexts) {
  ContentFixture f;
  ASSERT_EQ(f.run(), 0) << f.messages;
  Reader r(f.game.file("quest"));
  ASSERT_NE(r.t, nullptr);
  EXPECT_EQ(table_check(r.t), "");
  table_select_tag(r.t, table_tag(r.t, "d_questnum"));
  ASSERT_EQ(table_seek_number(r.t, 2), 0);
  EXPECT_EQ(r.text("d_qname"), "Nest");
  EXPECT_EQ(field_long(table_field(r.t, "d_art")), 3);
  // The rows are joined by CR LF with no break after the last one; an X directly behind it marks
  // the end. ☼ and ♥ become the control bytes 0x0F and 0x03, which the memo has to carry
  // unchanged.
  EXPECT_EQ(field_memo(table_field(r.t, "d_item")), "\xDA\xC4\xC4\xBF\r\n\xB3\x0F\x03\xB3\r\n\xC0\xC4\xC4\xD9X");
  EXPECT_EQ(field_memo(table_field(r.t, "d_quest")), "0000\r\n0110\r\n0000X");
  // The source rows "" and " 1" are padded to four columns, and the third row, absent from the
  // source, is all blanks.
  EXPECT_EQ(field_memo(table_field(r.t, "d_zap")), "    \r\n 1  \r\n    X");
  ASSERT_EQ(table_seek_number(r.t, 91), 0);
  EXPECT_EQ(field_memo(table_field(r.t, "d_item")), "\xDA\xC4\xBF\r\n\xC0\xC4\xD9X");
  // A map without a zones grid stores an empty memo, without even the X marker.
  EXPECT_EQ(field_memo(table_field(r.t, "d_quest")), "");
  // Record 2 is drawn by the fixture, so the list goes from 1 to 3. Missing maps are only
  // reported; the run above still returned 0.
  EXPECT_NE(f.messages.find("no map yet for quest records 1 3 4"), std::string::npos) << f.messages;
}

// Reads a table with a second, independent xBase reader, so a mistake shared by the generator and
// the table layer would still show. Error output is merged in so that it appears in the failing
// test's message.
std::string perl_reads(const std::string& dbf) {
  std::string out;
  std::string command = "/usr/bin/perl " WRAY_SOURCE_DIR "/tests/data/xbase_schema.pl '" + dbf + "' 2>&1";
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    // A nonzero exit leaves a marker in the text, which the caller can search for even when part
    // of the output looks right.
    if (::pclose(p) != 0) out += "\n(perl failed)";
  }
  return out;
}

TEST(GeneratorOutput, PerlsXBaseReadsTheTablesAndTheirMemos) {
  ContentFixture f;
  ASSERT_EQ(f.run(), 0) << f.messages;
  const std::string talk = perl_reads(f.game.file("talk.dbf"));
  // The field is 95 wide, the same as the longest line the talk parser accepts.
  EXPECT_NE(talk.find("field T_TALK C 95 0"), std::string::npos) << talk;
  EXPECT_NE(talk.find("records 5"), std::string::npos) << talk;
  EXPECT_NE(talk.find(" 20|B1 \x01\n"), std::string::npos) << talk;
  const std::string quest = perl_reads(f.game.file("quest.dbf"));
  EXPECT_NE(quest.find("field D_ITEM M 10 0"), std::string::npos) << quest;
  EXPECT_NE(quest.find("2|Nest|3|\xDA\xC4\xC4\xBF\r\n\xB3\x0F\x03\xB3\r\n\xC0\xC4\xC4\xD9X|0000\r\n0110\r\n0000X|"),
            std::string::npos)
      << quest;
  EXPECT_EQ(quest.find("(perl failed)"), std::string::npos);
}

TEST(GeneratorOutput, ArtAndHelpBecomeCodePage437WithCrLf) {
  ContentFixture f;
  ASSERT_EQ(f.run(), 0) << f.messages;
  // Each LF becomes CR LF and the box characters become single bytes, while the escape sequence
  // passes through unchanged.
  EXPECT_EQ(f.game.read("GAME.ANS"), "\x1b[1;31m\xC9\xCD\xBB\r\n\xBA \xBA\r\n");
  // The source has no final line break, and none is added.
  EXPECT_EQ(f.game.read("HELP.TXT"), "Move with the arrows.\r\nNo line break at the end");
}

TEST(GeneratorOutput, DemoSetupNamesItsOwnFoldersAndIsWrittenOnce) {
  ContentFixture f;
  ASSERT_EQ(f.run(), 0) << f.messages;
  const std::string g = f.game.path();
  std::vector<std::string> lines;
  ASSERT_TRUE(os::read_text_lines(f.game.file("SETUP.FIL"), lines));
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[1], "");
  // The folder lines are built from the game folder given to the run, so they carry its full path
  // and a closing slash.
  EXPECT_EQ(lines[3], g + "/ZUZODUZE/");
  EXPECT_EQ(lines[5], g + "/BULLETIN/");
  EXPECT_EQ(lines[14], "");
  EXPECT_TRUE(os::dir_exists(g + "/ZUZODUZE"));
  EXPECT_TRUE(os::dir_exists(g + "/BULLETIN"));
  // The raw bytes are searched because the lines compared above do not show which line break the
  // file uses.
  EXPECT_NE(f.game.read("SETUP.FIL").find("\r\n"), std::string::npos);
  // A setup file that is already there must survive a later build untouched, and its presence is
  // no error.
  f.game.write("SETUP.FIL", "the sysop's own\r\n");
  ASSERT_EQ(f.run(), 0);
  EXPECT_EQ(f.game.read("SETUP.FIL"), "the sysop's own\r\n");
}

TEST(GeneratorOutput, ABrokenSourceStopsTheBuildAndWritesNothing) {
  ContentFixture f;
  f.content.write("maps/03.map", "number: 3\nname: Bad\nart: 1\nmap:\n┌─X┐\nzones:\n0000\nlinks:\n");
  // Text 5 is already in 20-b.txt. With the broken map this makes two faults in different kinds of
  // source, and the one run has to report both.
  f.content.write("talk/30-c.txt", "@5\nFive again\n");
  EXPECT_EQ(f.run(), 1);
  EXPECT_NE(f.messages.find(f.content.file("maps/03.map") + ":5:3: an X ends the map text"), std::string::npos)
      << f.messages;
  EXPECT_NE(f.messages.find(f.content.file("talk/30-c.txt") + ":1:1: text 5 is already written at"),
            std::string::npos)
      << f.messages;
  EXPECT_NE(f.messages.find("nothing written"), std::string::npos);
  // The fixture's other sources are good, so missing output shows that nothing is written until
  // every source has been accepted.
  EXPECT_FALSE(os::file_exists(f.game.file("talk.dbf")));
  EXPECT_FALSE(os::file_exists(f.game.file("GAME.ANS")));
}

}  // namespace
}  // namespace wray::gen
