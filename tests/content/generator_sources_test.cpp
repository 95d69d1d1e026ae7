// The content generator's reading of its sources: code page 437, numbered
// texts and maps as they come out for the shipped tables.
#include <gtest/gtest.h>

#include "platform/os/cp437.h"
#include "map_source.h"
#include "source_text.h"
#include "source_text.h"
#include "talk_source.h"

namespace wray::gen {
namespace {

// Coming back to the same byte also proves that no two of these bytes share a glyph. The counter
// is an int because an unsigned char would wrap from 255 to 0 and the loop would not end.
TEST(Cp437, EveryByteBut0RoundTripsThroughItsGlyph) {
  for (int b = 1; b < 256; ++b) {
    char32_t glyph = os::cp437_glyph(static_cast<unsigned char>(b));
    EXPECT_EQ(os::cp437_byte(glyph), b) << "byte " << b;
  }
}

TEST(Cp437, KnownGlyphsAndRefusals) {
  // Several characters may lead to one byte: ß and β both give 225, and the two forms of mu both
  // give 230. The result -1 lies outside the byte range and means there is no such character;
  // U+007F gets it even though byte 127 exists, because that byte is ⌂.
  struct Case {
    char32_t c;
    int byte;
  } cases[] = {
      {U'A', 65},      {U'☺', 1},    {U'☻', 2},    {U'♥', 3},     {U'♦', 4},   {U'♣', 5},
      {U'♠', 6},       {U'☼', 15},   {U'¶', 20},   {U'§', 21},    {U'▲', 30},  {U'▼', 31},
      {U'⌂', 127},     {U'Ç', 128},  {U'┐', 191},  {U'█', 219},   {U'ß', 225}, {U'β', 225},
      {U'µ', 230},     {U'μ', 230},  {U'■', 254},  {U'\u00A0', 255},
      {U'€', -1},      {U'ł', -1},   {U'\u0009', -1}, {U'\u007F', -1}, {U'\U0001F600', -1},
  };
  for (const Case& c : cases) EXPECT_EQ(os::cp437_byte(c.c), c.byte) << static_cast<unsigned>(c.c);
}

TEST(SourceText, SplitsLinesAndConverts) {
  Errors errors;
  // The input mixes a byte order mark, CR LF, bare LF, an empty line and a last line without a
  // break. The literal is split after the mark because the "a" would otherwise be read as another
  // hex digit of \xBF.
  SourceText t = decode_source("a.txt", "\xEF\xBB\xBF" "a☺┐\r\nb\n\nc", false, errors);
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(t.lines.size(), 4u);
  // The mark is gone, and ☺ and ┐ have become the single bytes 1 and 191.
  EXPECT_EQ(t.lines[0], "a\x01\xBF");
  EXPECT_EQ(t.lines[1], "b");
  EXPECT_EQ(t.lines[2], "");
  EXPECT_EQ(t.lines[3], "c");
  // The list of lines looks the same with or without a final break, so this flag is what tells the
  // two apart.
  EXPECT_FALSE(t.ends_with_newline);
  EXPECT_TRUE(decode_source("a.txt", "x\n", false, errors).ends_with_newline);
}

TEST(SourceText, EscapePassesOnlyInArt) {
  Errors errors;
  // The third argument lets the escape character through; the same character is refused below,
  // where it is false.
  SourceText art = decode_source("GAME.ANS", "\x1b[1;33m╔═╗\n", true, errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(text_file_bytes(art), "\x1b[1;33m\xC9\xCD\xBB\r\n");
  decode_source("t.txt", "a\x1b[0m", false, errors);
  // The art above added nothing, so the single error belongs to the second call.
  ASSERT_EQ(errors.size(), 1u);
  // rfind with position 0 matches only at the start, which leaves the rest of the message free to
  // change.
  EXPECT_EQ(describe(errors[0]).rfind("t.txt:1:2: control character U+001B", 0), 0u) << describe(errors[0]);
}

// Parses the files in the order given into one book with one error list, as repeats and order
// across files can only show that way.
TalkBook read_talk(const std::vector<std::pair<std::string, std::string>>& files, Errors& errors) {
  TalkBook book;
  for (const auto& [name, text] : files) parse_talk_source(decode_source(name, text, false, errors), book, errors);
  return book;
}

TEST(TalkSource, TextsWithNotesEscapesAndBlankLines) {
  Errors errors;
  TalkBook book = read_talk({{"a.txt",
                              "Comment lines come first.\n"
                              "@400  entry menu\n"
                              "`b w`Hello, 100% ☺\n"
                              "\n"
                              "@@ starts with one at\n"
                              "\n\n"
                              "@7\n"
                              "   \n"},
                             {"b.txt", "@12\r\nsecond file\r\n"}},
                            errors);
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : describe(errors[0]));
  ASSERT_EQ(book.texts.size(), 3u);
  EXPECT_EQ(book.texts[0].number, 400);
  // The note after the number is not part of the text, "@@" becomes one "@", the blank line in the
  // middle stays and those before the next header go.
  EXPECT_EQ(book.texts[0].lines, (std::vector<std::string>{"`b w`Hello, 100% \x01", "", "@ starts with one at"}));
  EXPECT_EQ(book.texts[1].number, 7);
  // A line of blanks counts as text, so it is neither trimmed away nor taken for an empty text.
  EXPECT_EQ(book.texts[1].lines, std::vector<std::string>{"   "});
  // Texts stay in the order they were read, 400, 7, 12; the book does not sort them by number.
  EXPECT_EQ(book.texts[2].number, 12);
  EXPECT_EQ(book.texts[2].lines, std::vector<std::string>{"second file"});
}

// The upper limit itself must pass; the refusals test takes the 96th character as the first one
// too many.
TEST(TalkSource, ALineOf95CharactersFits) {
  Errors errors;
  TalkBook book = read_talk({{"a.txt", "@1\n" + std::string(95, 'x') + "\n"}}, errors);
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(book.texts.size(), 1u);
  EXPECT_EQ(book.texts[0].lines[0].size(), 95u);
}

constexpr const char* kQuestMap =
    "# The vault of the weeping\n"
    "number: 3\n"
    "name: The Weeping Vaults\n"
    "art: 2\n"
    "map:\n"
    "┌───┐\n"
    "│☺ ☼│\n"
    "└───┘\n"
    "zones:\n"
    "00000\n"
    "01110\n"
    "00000\n"
    "links:\n"
    "\n"
    " 1\n"
    "\n";

TEST(MapSource, QuestRecordGivesItsThreeTexts) {
  Errors errors;
  QuestBook book;
  parse_map_source(decode_source("03.map", kQuestMap, false, errors), book, errors);
  // The message is evaluated only when the check fails, so errors[0] is read only when there is
  // one.
  ASSERT_TRUE(errors.empty()) << describe(errors[0]);
  ASSERT_EQ(book.maps.count(3), 1u);
  const QuestMap& q = book.maps[3];
  EXPECT_EQ(q.name, "The Weeping Vaults");
  EXPECT_EQ(q.art, 2);
  // Five characters a row become five bytes, the rows are joined by CR LF, and the X follows the
  // last row directly.
  EXPECT_EQ(q.map_text, "\xDA\xC4\xC4\xC4\xBF\r\n\xB3\x01 \x0F\xB3\r\n\xC0\xC4\xC4\xC4\xD9X");
  EXPECT_EQ(q.zone_text, "00000\r\n01110\r\n00000X");
  // Link rows an editor cut short are blank to the map's width.
  EXPECT_EQ(q.link_text, "     \r\n 1   \r\n     X");
}

TEST(MapSource, LinksLeftEmptyAreBlankEverywhere) {
  Errors errors;
  QuestBook book;
  parse_map_source(decode_source("01.map", "number: 1\nname: N\nart: 4\nmap:\n┌┐\n└┘\nzones:\n00\n01\nlinks:\n",
                                 false, errors),
                   book, errors);
  ASSERT_TRUE(errors.empty()) << describe(errors[0]);
  // With no link rows at all the grid still gets the map's size: two rows of two blanks.
  EXPECT_EQ(book.maps[1].link_text, "  \r\n  X");
  EXPECT_EQ(book.maps[1].art, 4);
}

TEST(MapSource, EntryMapHasNoZonesLinksOrArt) {
  Errors errors;
  QuestBook book;
  parse_map_source(decode_source("91.map", "number: 91\nname: The Gate\nmap:\n┌┐\n└┘\n", false, errors), book,
                   errors);
  ASSERT_TRUE(errors.empty()) << describe(errors[0]);
  const QuestMap& q = book.maps[91];
  EXPECT_EQ(q.map_text, "\xDA\xBF\r\n\xC0\xD9X");
  // The parts an entry map lacks come out as 0 and empty strings, and the empty texts have no X
  // marker.
  EXPECT_EQ(q.art, 0);
  EXPECT_EQ(q.zone_text, "");
  EXPECT_EQ(q.link_text, "");
}

TEST(MapSource, LargestMapFits) {
  // The closing ┐ counts towards the width, so 50 dots and the corner make the full 51 columns.
  std::string source = "number: 51\nname: Bonus\nmap:\n" + std::string(50, '.') + "┐\n";
  for (int r = 1; r < kMaxMapRows; ++r) source += std::string(51, '.') + "\n";
  Errors errors;
  QuestBook book;
  parse_map_source(decode_source("51.map", source, false, errors), book, errors);
  ASSERT_TRUE(errors.empty()) << describe(errors[0]);
  // 14 rows of 51 bytes, 13 line breaks of 2 between them and the end marker come to 714 + 26 + 1
  // = 741 bytes, which is within the 865 allowed.
  EXPECT_EQ(book.maps[51].map_text.size(), 14u * 51 + 13 * 2 + 1);
}

}  // namespace
}  // namespace wray::gen
