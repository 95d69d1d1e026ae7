// Each numbered text must fit where the game prints it: its screen column,
// what the game prints after it on the same row, and the rows it may take.
#include <gtest/gtest.h>

#include "content/content_files.h"

namespace wray::content {
namespace {

const std::map<long, TalkText>& texts() {
  static const std::map<long, TalkText> all = [] {
    std::vector<std::string> errors;
    return parse_talk_sources(files_ending(content_dir() + "/talk", ".txt"), errors);
  }();
  return all;
}

int width_of(long number) {
  int widest = 0;
  for (const auto& line : texts().at(number).lines) widest = std::max(widest, visible_width(line));
  return widest;
}

TEST(TalkFit, EveryTextIsPrintableAsAStoredLine) {
  ASSERT_FALSE(texts().empty());
  for (const auto& [n, text] : texts()) {
    EXPECT_LE(text.lines.size(), 23u) << "text " << n << " is cut after 23 lines";
    for (const auto& line : text.lines) {
      EXPECT_LE(line.size(), 95u) << "text " << n << ": a stored line holds at most 95 characters";
      EXPECT_LE(visible_width(line), 79) << "text " << n << " runs past the screen's edge";
      EXPECT_EQ(std::count(line.begin(), line.end(), U'`') % 2, 0)
          << "text " << n << ": unclosed colour description";
    }
  }
}

// One text at its place: it starts at `column`, the game prints `after`
// more columns behind it (the printer's blank is counted apart), and it may
// take `rows` rows.
struct Place {
  long number;
  int column;
  int after;
  std::size_t rows;
};

const Place kPlaces[] = {
    {1, 1, 36, 1},    {2, 1, 0, 1},     {5, 1, 0, 1},     {6, 1, 0, 1},     {7, 1, 0, 4},
    {70, 1, 0, 4},    {92, 1, 0, 8},    {162, 3, 0, 6},   {94, 1, 0, 1},    {196, 1, 78, 1},
    {228, 1, 2, 1},   {249, 1, 76, 1},  {258, 1, 3, 1},   {322, 8, 69, 1},  {323, 8, 69, 1},
    {400, 1, 0, 1},   {401, 1, 0, 1},   {402, 1, 5, 1},   {403, 1, 0, 1},   {404, 1, 0, 1},
    {405, 1, 0, 1},   {409, 1, 0, 1},   {411, 1, 0, 1},   {414, 1, 4, 1},   {415, 1, 4, 1},
    {417, 1, 4, 1},   {418, 1, 4, 1},   {427, 1, 3, 1},   {428, 1, 4, 1},   {429, 1, 4, 1},
    {430, 1, 31, 1},  {431, 1, 6, 1},   {432, 1, 4, 1},   {445, 1, 4, 1},   {446, 1, 4, 1},
    {451, 1, 41, 1},  {452, 1, 41, 1},  {453, 1, 41, 6},  {454, 1, 41, 3},  {455, 1, 41, 2},
    {456, 1, 41, 1},  {457, 1, 41, 1},  {458, 1, 41, 1},  {477, 1, 41, 1},  {459, 1, 0, 1},
    {462, 1, 0, 1},   {463, 1, 0, 1},   {465, 50, 0, 1},  {469, 50, 0, 1},  {467, 1, 60, 1},
    {474, 55, 1, 1},  {475, 56, 2, 1},  {601, 56, 12, 1}, {479, 40, 0, 1},  {480, 1, 44, 1},
    {481, 1, 44, 1},  {485, 40, 0, 1},  {490, 40, 0, 1},  {495, 40, 0, 1},  {496, 26, 10, 1},
    {521, 26, 0, 1},  {523, 1, 4, 1},   {525, 1, 29, 1},  {526, 1, 0, 1},   {533, 1, 46, 1},
    {534, 35, 0, 1},  {535, 1, 44, 1},  {542, 26, 23, 1}, {550, 1, 0, 13},  {552, 1, 0, 1},
    {560, 28, 0, 1},  {562, 1, 0, 1},   {570, 1, 0, 9},   {573, 1, 0, 7},   {577, 1, 4, 1},
    {589, 1, 0, 1},   {590, 1, 0, 1},   {597, 1, 0, 1},   {600, 1, 0, 1},   {602, 1, 0, 1},
    {616, 1, 0, 1},   {617, 1, 0, 1},
    // Rows of their own: the alias refusals, the chat panel's menu and
    // switches, the message and picker lines of rows 22 and 23.
    {3, 1, 0, 1},     {4, 1, 0, 1},     {253, 1, 0, 2},   {254, 1, 0, 1},   {255, 1, 0, 1},
    {256, 1, 0, 1},   {257, 1, 0, 1},   {464, 1, 0, 1},   {466, 1, 0, 1},   {470, 1, 0, 1},
    {472, 1, 0, 1},   {473, 1, 0, 1},   {478, 1, 0, 1},   {483, 1, 0, 1},   {484, 1, 0, 1},
    {486, 40, 0, 1},  {487, 40, 0, 1},  {488, 40, 0, 1},  {489, 40, 0, 1},  {491, 40, 0, 1},
    {492, 40, 0, 1},  {493, 40, 0, 1},  {494, 40, 0, 1},  {587, 1, 0, 1},   {588, 1, 0, 1},
    {591, 1, 0, 1},
    // The dungeon's message rows 17 to 23, one row per text.
    {406, 1, 0, 1},   {407, 1, 0, 1},   {408, 1, 0, 1},   {410, 1, 0, 1},   {412, 1, 0, 1},
    {413, 1, 0, 1},   {416, 1, 0, 1},   {419, 1, 0, 1},   {421, 1, 0, 1},   {422, 1, 0, 1},
    {423, 1, 0, 1},   {424, 1, 0, 1},   {433, 1, 0, 1},   {434, 1, 0, 1},   {435, 1, 0, 1},
    {436, 1, 0, 1},   {437, 1, 0, 1},   {438, 1, 0, 1},   {439, 1, 0, 1},   {441, 1, 0, 1},
    {442, 1, 0, 1},   {443, 1, 0, 1},   {444, 1, 0, 1},   {447, 1, 0, 1},   {448, 1, 0, 1},
    {449, 1, 0, 1},   {450, 1, 0, 1},   {460, 1, 0, 1},   {461, 1, 0, 1},   {598, 1, 0, 1},
    {599, 1, 0, 1},   {603, 1, 0, 1},   {604, 1, 0, 1},   {605, 1, 0, 1},   {606, 1, 0, 1},
    {607, 1, 0, 1},
    // The visit's fixed rows: introduction, entry menu, new record, no news.
    {520, 1, 0, 1},   {527, 1, 0, 1},   {528, 1, 0, 1},   {531, 1, 0, 1},   {532, 1, 0, 1},
    {536, 1, 0, 1},   {537, 1, 0, 1},
    // The console menu on rows 2 to 8, its questions, the setup dialogue's
    // rows above their entry fields, and the install screen, where the
    // program name and a full stop follow text 579.
    {543, 1, 0, 1},   {544, 1, 0, 1},   {545, 1, 0, 1},   {546, 1, 0, 1},   {547, 1, 0, 1},
    {548, 1, 0, 1},   {549, 1, 0, 1},   {553, 1, 0, 1},   {554, 1, 0, 1},   {557, 1, 0, 1},
    {563, 1, 0, 1},   {564, 1, 0, 1},   {565, 1, 0, 1},   {566, 1, 0, 1},   {567, 1, 0, 1},
    {568, 1, 0, 1},   {569, 1, 0, 1},   {571, 1, 0, 1},   {572, 1, 0, 1},   {574, 1, 0, 2},
    {575, 1, 0, 1},   {576, 1, 0, 2},   {579, 1, 26, 1},  {584, 1, 0, 1},   {582, 1, 0, 1},
    {583, 1, 0, 1},
    // Texts continued on the cursor's row: the mail heading, a message's
    // header words, the pirate's "10 gold coins!"; and the farewells at the
    // entry menu and, from row 18 above the key prompt, for a second visit.
    {524, 1, 0, 1},   {468, 1, 0, 1},   {482, 1, 0, 1},   {595, 1, 14, 1},  {540, 1, 0, 1},
    {541, 1, 0, 5},
};

TEST(TalkFit, EachTextFitsItsPlace) {
  for (const Place& p : kPlaces) {
    ASSERT_TRUE(texts().count(p.number)) << p.number;
    const TalkText& t = texts().at(p.number);
    EXPECT_LE(t.lines.size(), p.rows) << "text " << p.number << " takes too many rows";
    EXPECT_LE(p.column + width_of(p.number) + p.after, 80)
        << "text " << p.number << " (" << width_of(p.number) << " wide) runs off its row";
  }
}

// Texts strung together on one row, each followed by the printer's blank,
// with `extra` columns the game prints between or after them.
struct Row {
  std::vector<long> numbers;
  int extra;
};

const Row kRows[] = {
    {{507, 508, 509}, 0}, {{510, 511, 512}, 0}, {{513, 514, 515}, 0}, {{516, 517}, 0},
    {{505, 506}, 0},      {{518, 519}, 0},      {{608, 609}, 0},      {{610, 611}, 0},
    {{612}, 10},          {{613}, 49},          {{420, 594}, 4},      {{440, 596}, 4},
    {{561, 538}, 0},      {{529, 530}, 4},      {{614, 615}, 0},      {{520}, 0},
};

TEST(TalkFit, TextsSharingARowFitTogether) {
  for (const Row& row : kRows) {
    int used = row.extra;
    for (long n : row.numbers) {
      ASSERT_TRUE(texts().count(n)) << n;
      EXPECT_EQ(texts().at(n).lines.size(), 1u) << "text " << n << " shares a row";
      used += width_of(n) + 1;
    }
    EXPECT_LE(used, 80) << "the row of text " << row.numbers.front() << " is " << used << " wide";
  }
}

TEST(TalkFit, TextsWithASpecialShape) {
  EXPECT_EQ(width_of(196), 1);   // the splat on the player's square
  EXPECT_EQ(width_of(474), 24);  // columns 55 to 78, the panel's frame
  // The farewell is printed where the separator on row 1 ended (column
  // 78), so its first line must be empty to start the words on row 2.
  ASSERT_GE(texts().at(539).lines.size(), 2u);
  EXPECT_EQ(texts().at(539).lines[0].find_first_not_of(U' '), std::u32string::npos);
}

// The game menu's groups stand apart by two blanks: where one text follows
// another on a row, the printer's blank and the text's own leading blank.
TEST(TalkFit, GameMenuGroupsStandApart) {
  const std::vector<std::vector<long>> menu_rows = {{507, 508, 509}, {510, 511, 512}, {513, 514, 515},
                                                    {516, 517},      {505, 506},      {518, 519}};
  for (const auto& row : menu_rows) {
    for (std::size_t i = 1; i < row.size(); ++i) {
      ASSERT_TRUE(texts().count(row[i])) << row[i];
      const std::u32string& line = texts().at(row[i]).lines.at(0);
      ASSERT_FALSE(line.empty()) << row[i];
      EXPECT_EQ(line[0], U' ') << "text " << row[i] << " runs into text " << row[i - 1];
    }
  }
}

}  // namespace
}  // namespace wray::content
