// Broken content sources and the place and reason the generator gives.
#include <gtest/gtest.h>

#include <string>

#include "map_source.h"
#include "source_text.h"
#include "talk_source.h"

namespace wray::gen {
namespace {

enum class Kind { kTalk, kMap };

struct BrokenSource {
  const char* what;
  Kind kind;
  std::string text;
  int line;
  int column;
  const char* reason;  // a part of the reason
};

// A quest record around the given map, zone and link rows.
std::string quest(const std::string& map, const std::string& zones = "00000\n00000\n",
                  const std::string& links = "\n\n", const std::string& head = "number: 3\nname: Vault\nart: 2\n") {
  return head + "map:\n" + map + "zones:\n" + zones + "links:\n" + links;
}
const std::string kMap = "┌───┐\n└───┘\n";  // rows on lines 5 and 6

std::string rows(int count, const std::string& first, const std::string& row) {
  std::string out = first + "\n";
  for (int i = 1; i < count; ++i) out += row + "\n";
  return out;
}

// Columns point at the first character that is wrong. A row that is too long is marked where it
// passes the limit: a 41-letter name after the six characters of "name: " gives column 47. A row
// that is too short is marked just past its end, so four characters where five are needed gives
// column 5. The size case adds up as 20 rows of 51 bytes, 19 line breaks of 2 and the end marker:
// 1020 + 38 + 1 = 1059. It uses an entry map, where the 14-row limit of quest records does not get
// in first.
const BrokenSource kBroken[] = {
    {"character outside code page 437", Kind::kMap, quest("┌─€─┐\n└───┘\n"), 5, 3, "U+20AC is not in code page 437"},
    {"invalid UTF-8", Kind::kMap, quest("┌─\xFF─┐\n└───┘\n"), 5, 3, "not valid UTF-8"},
    {"tab in a map row", Kind::kMap, quest("┌─\t─┐\n└───┘\n"), 5, 3, "control character U+0009"},
    {"rows of unequal width", Kind::kMap, quest("┌───┐\n└────┘\n"), 6, 6, "map row is 6 characters wide, the map 5"},
    {"short row", Kind::kMap, quest("┌───┐\n└──┘\n"), 6, 5, "map row is 4 characters wide"},
    {"more than 14 rows", Kind::kMap, quest(rows(15, "┌───┐", "│   │")), 19, 1, "more than 14 map rows"},
    {"more than 51 columns", Kind::kMap,
     "number: 91\nname: Wide\nmap:\n" + std::string(51, '.') + "┐\n", 4, 52, "more than 51 columns"},
    {"no ┐ ending the first row", Kind::kMap, quest("┌───┬\n└───┘\n"), 5, 5, "must end with ┐"},
    {"blank line before the map's first row", Kind::kMap, quest("\n┌───┐\n└───┘\n"), 5, 1, "must end with ┐"},
    {"X in the map", Kind::kMap, quest("┌───┐\n└─X─┘\n"), 6, 3, "an X ends the map text"},
    {"X in the zones", Kind::kMap, quest(kMap, "00000\n000X0\n"), 9, 4, "an X ends the map text"},
    {"X in the links", Kind::kMap, quest(kMap, "00000\n00000\n", " X\n"), 11, 2, "an X ends the map text"},
    {"over 865 bytes", Kind::kMap, "number: 91\nname: Tall\nmap:\n" + rows(20, std::string(50, '.') + "┐", std::string(51, '.')),
     3, 0, "1059 bytes with its CR LF line breaks and the end marker; at most 865"},
    {"zones without rows", Kind::kMap, quest(kMap, ""), 7, 1, "zones: has no rows"},
    {"zones with fewer rows", Kind::kMap, quest(kMap, "00000\n"), 8, 0, "zones has 1 rows, the map 2"},
    {"zones with more rows", Kind::kMap, quest(kMap, "00000\n00000\n00000\n"), 10, 1, "zones has more rows than the map's 2"},
    {"zones of another width", Kind::kMap, quest(kMap, "00000\n0000\n"), 9, 5, "zones row is 4 characters wide, the map 5"},
    {"links wider than the map", Kind::kMap, quest(kMap, "00000\n00000\n", "     1\n"), 11, 6, "links row is 6 characters wide"},
    {"links with more rows", Kind::kMap, quest(kMap, "00000\n00000\n", "\n\n1\n"), 13, 1, "links has more rows"},
    {"quest record without zones", Kind::kMap, "number: 3\nname: V\nart: 1\nmap:\n┌┐\n", 0, 0, "needs a zones: grid"},
    {"quest record without art", Kind::kMap, quest(kMap, "00000\n00000\n", "\n\n", "number: 3\nname: V\n"), 0, 0,
     "needs art: 1 to 4"},
    {"art out of range", Kind::kMap, quest(kMap, "00000\n00000\n", "\n\n", "number: 3\nname: V\nart: 5\n"), 3, 6,
     "art: is 1 spider1"},
    {"zones on an entry map", Kind::kMap, "number: 91\nname: G\nmap:\n┌┐\nzones:\n00\n", 5, 1,
     "zones: are for quest records 1 to 26 only"},
    {"art on a bonus map", Kind::kMap, "number: 52\nname: G\nart: 1\nmap:\n┌┐\n", 3, 1, "art: is for quest records 1 to 26 only"},
    {"a record the game never plays", Kind::kMap, "number: 30\nname: G\nmap:\n┌┐\n", 1, 1, "plays quest records 1-26, 51-54 and 91-97"},
    {"no number", Kind::kMap, "name: G\nmap:\n┌┐\n", 0, 0, "no number: line"},
    {"number not a number", Kind::kMap, "number: 9a\nname: G\nmap:\n┌┐\n", 1, 9, "number: expects a whole number"},
    {"name too long", Kind::kMap, "number: 91\nname: " + std::string(41, 'n') + "\nmap:\n┌┐\n", 2, 47, "name longer than 40"},
    {"no map", Kind::kMap, "number: 91\nname: G\n", 0, 0, "no map: grid"},
    {"unknown line before the map", Kind::kMap, "number: 91\nnmae: G\nmap:\n┌┐\n", 2, 1, "expected number:, name:"},

    {"talk: character outside code page 437", Kind::kTalk, "@5\nSo long €\n", 2, 9, "not in code page 437"},
    {"talk: tab", Kind::kTalk, "@5\na\tb\n", 2, 2, "control character U+0009"},
    {"talk: line longer than 95", Kind::kTalk, "@5\n" + std::string(96, 'y') + "\n", 2, 96, "longer than the 95 characters"},
    {"talk: @ without a number", Kind::kTalk, "@5\nok\n@ note\n", 3, 2, "expected a text number after \"@\""},
    {"talk: number run into the note", Kind::kTalk, "@12x\nok\n", 1, 4, "expected a blank between the text number"},
    {"talk: number 0", Kind::kTalk, "@0\nok\n", 1, 2, "text numbers start at 1"},
    {"talk: number too large", Kind::kTalk, "@100000\nok\n", 1, 2, "above 99999"},
    {"talk: text with no lines", Kind::kTalk, "@5\n\n\n@6\nok\n", 1, 0, "text 5 has no lines"},
    {"talk: number given twice", Kind::kTalk, "@5\na\n@6\nb\n@5\nc\n", 5, 1, "text 5 is already written at s.src:1"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BrokenSource. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const BrokenSource& b, std::ostream* os) { *os << b.what; }

class Refusal : public testing::TestWithParam<BrokenSource> {};

// Runs one row of the table through decoding and parsing, then looks for the expected error in
// what both steps reported.
TEST_P(Refusal, NamesFileLineColumnAndReason) {
  const BrokenSource& b = GetParam();
  Errors errors;
  // Decoding and parsing add to the same list, so a row need not say which of the two steps
  // refuses its source.
  SourceText text = decode_source("s.src", b.text, false, errors);
  if (b.kind == Kind::kTalk) {
    TalkBook book;
    parse_talk_source(text, book, errors);
  } else {
    // The book is new for each case, so a number used by many rows is not taken for a repeat.
    QuestBook book;
    parse_map_source(text, book, errors);
    EXPECT_TRUE(book.maps.empty()) << "a refused record is not kept";
  }
  // Stops here when nothing was refused, since there would be no error to compare.
  ASSERT_FALSE(errors.empty()) << b.what << ": accepted";
  bool found = false;
  std::string all;
  for (const SourceError& e : errors) {
    all += describe(e) + "\n";
    // File, line, column and reason must all match in one and the same error. One fault may bring
    // further errors with it, so the others are allowed, and |= keeps a match found earlier.
    found |= e.file == "s.src" && e.line == b.line && e.column == b.column &&
             e.reason.find(b.reason) != std::string::npos;
  }
  // The full list is printed because a wrong column or wording is easiest to see next to what was
  // really reported.
  EXPECT_TRUE(found) << b.what << ": wanted " << b.line << ":" << b.column << " " << b.reason << "\ngot\n" << all;
}

// Gives every row a test name of its own, built from its description.
INSTANTIATE_TEST_SUITE_P(BrokenSources, Refusal, testing::ValuesIn(kBroken),
                         [](const testing::TestParamInfo<BrokenSource>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p) {
                             // Test names may hold only letters, digits and underscores. The cast
                             // is needed because isalnum is undefined for negative values, which
                             // the bytes of a character such as ┐ have where char is signed.
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           // The index keeps names unique even if two descriptions come out the
                           // same: "invalid UTF-8", the second row, becomes "invalid_UTF_8_1".
                           return name + "_" + std::to_string(info.index);
                         });

// A table row holds a single source, so repeats across files are tested here, with one book and
// one error list carried from file to file.
TEST(Refusal, ANumberGivenAgainInAnotherFile) {
  Errors errors;
  QuestBook maps;
  parse_map_source(decode_source("a.map", "number: 91\nname: G\nmap:\n┌┐\n", false, errors), maps, errors);
  parse_map_source(decode_source("b.map", "number: 91\nname: H\nmap:\n┌┐\n", false, errors), maps, errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(describe(errors[0]), "b.map:1:1: quest record 91 is already drawn in a.map");
  // The first record wins: the refused one from b.map has not replaced its name.
  EXPECT_EQ(maps.maps[91].name, "G");

  TalkBook texts;
  parse_talk_source(decode_source("a.txt", "@5\na\n", false, errors), texts, errors);
  parse_talk_source(decode_source("b.txt", "@5\nb\n", false, errors), texts, errors);
  // The list still holds the map error from above, so the talk error is the second entry. Its text
  // gives file and line of the first writing, where the map message gives the file alone.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(describe(errors[1]), "b.txt:1:1: text 5 is already written at a.txt:1");
}

}  // namespace
}  // namespace wray::gen
