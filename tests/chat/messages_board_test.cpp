// Private messages read in the panel (delete, reply, next, stop) and the
// chatter board with its ten-line rule.
#include <gtest/gtest.h>

#include "chat_fixture.h"
#include "chat/chat_calls.h"
#include "data/tables.h"

namespace wray {
namespace {

using test::ChatFixture;

// Mail opens the message table straight after registering Ray Caller and Bo, so a test can append
// raw records before any reader runs. The records, not the registry, decide who gets a message.
struct Mail : ChatFixture {
  Mail() {
    set_bg(kBlack);
    register_caller();
    add_person("Bo Other", "Bo", 2);
    EXPECT_FALSE(data::open_message().failed());
  }
  data::MessageTable& m() { return data::tables().message; }

  // One message of several lines, stored line by line as any door might.
  void message(const std::string& from, const std::string& to_name,
               const std::vector<std::string>& lines, int type = 0) {
    // One record is stored per line, and each carries the message's total in numlines but no line
    // number of its own. Every message gets the same alias in `to`, so what tells Ray's mail from
    // other people's in these tests is toname.
    for (const std::string& line : lines) {
      table_append_start(m().table, 0);
      table_blank(m().table);
      field_assign(m().from, from);
      field_assign(m().fromname, from + " Name");
      field_assign(m().to, "someone");
      field_assign(m().toname, to_name);
      field_assign(m().comment, line);
      field_assign_int(m().type, type);
      field_assign_int(m().numlines, static_cast<int>(lines.size()));
      field_assign_int(m().year, 2024);
      field_assign_int(m().month, 6);
      field_assign_int(m().day, 14);
      table_append(m().table);
    }
    // Write the records out and give up the table's locks before the code under test starts on the
    // same table.
    table_flush(m().table);
    table_unlock(m().table);
  }

  // Every record in record order: "to_name|comment" with a leading * when
  // marked deleted.
  std::vector<std::string> records() {
    EXPECT_FALSE(data::open_message().failed());
    std::vector<std::string> out;
    // With no tag selected the walk follows record numbers, so expected lists can be written in
    // the order of appending. Deleted records are only marked and still turn up here.
    table_select_tag(m().table, nullptr);
    for (table_top(m().table); !table_eof(m().table); table_skip(m().table, 1)) {
      out.push_back(std::string(table_is_deleted(m().table) ? "*" : "") + test::trimmed(m().toname) +
                    "|" + test::trimmed(m().comment));
    }
    return out;
  }

  // The keys must carry the reader all the way to its own end: nullopt means it returned normally,
  // whereas a hang-up would give kExitCarrierLost.
  void read(const std::string& keys) {
    door->line().keys(keys);
    EXPECT_EQ(door->run([] { chat::read_waiting_messages(true); }), std::nullopt);
  }
};

// A caller who only chats: entering the chat names the messages waiting and
// /read; /read shows them on the chat screen, oldest first, with the game
// reader's answers; deleted there, they are not shown again, in the chat or
// in the game.
TEST(Messages, WaitingMessagesAreReadOnTheChatScreen) {
  Mail f;
  f.message("Bo", "Ray Caller", {"first of two lines", "second of two lines"});
  f.message("Cy", "Someone Else", {"not for Ray"});
  f.message("Bo", "Ray Caller", {"a later one"});
  // The first /read takes one d per message, not per line. The second /read then finds an empty
  // mailbox, and the pause leaves time for the chat to draw before the line drops.
  f.door->line().keys("/read\r").keys("d").keys("d").keys("/read\r").pause_ms(500).hang_up();
  ASSERT_EQ(f.door->run([] { chat::enter_chat_screen(); }), std::optional<int>(kExitCarrierLost));
  // Messages are counted, not records: Ray has three records here, but the first two form one
  // message.
  EXPECT_EQ(f.door->row(2), "2 messages wait for you: type /read to read them.");
  std::vector<std::string> rows;
  for (int r = 3; r <= 23; ++r)
    if (!f.door->row(r).empty()) rows.push_back(f.door->row(r));
  // The "No messages" line stands twice, once where the first /read runs out of mail and once for
  // the second /read. The entry notice comes after both, below the answers to the keys already
  // typed.
  const std::vector<std::string> expected = {
      "From: Bo  to Ray Caller  6/14/2024",
      "first of two lines",
      "second of two lines",
      "Message deleted. The bats eat the evidence.",
      "From: Bo  to Ray Caller  6/14/2024",
      "a later one",
      "Message deleted. The bats eat the evidence.",
      "No messages for you. The bats brought nothing today.",
      "No messages for you. The bats brought nothing today.",
      "VeskMaster: Ray Caller just entered. Hooray!",
      ">",
  };
  EXPECT_EQ(rows, expected);
  // One d marks both records of the two-line message, and Cy's record between Ray's two messages
  // stays untouched.
  EXPECT_EQ(f.records(), (std::vector<std::string>{"*Ray Caller|first of two lines",
                                                   "*Ray Caller|second of two lines",
                                                   "Someone Else|not for Ray",
                                                   "*Ray Caller|a later one"}));
  // Entering again: nothing waits, and the game's reader finds nothing.
  f.door->line().pause_ms(300).hang_up();
  ASSERT_EQ(f.door->run([] { chat::enter_chat_screen(); }), std::optional<int>(kExitCarrierLost));
  EXPECT_EQ(f.door->row(2), ">");
  // Ray's three records are still in the table, only marked, so the count has to pass over deleted
  // ones.
  EXPECT_EQ(chat::count_waiting_messages(), 0);
}

TEST(Messages, AThreeLineMessageIsShownOnRows18To20AndDeletedWhole) {
  Mail f;
  f.message("Bo", "Ray Caller", {"line one", "line two", "line three"});
  f.message("Bo", "Ray Caller", {"next one"});
  // D shows the deletion notice and waits for a key; then the next message.
  f.read("dxs");
  EXPECT_EQ(f.records(), (std::vector<std::string>{"*Ray Caller|line one", "*Ray Caller|line two",
                                                   "*Ray Caller|line three",
                                                   "Ray Caller|next one"}));
  // Search everything sent rather than the screen, since later output may have replaced the notice
  // by the time the reader ends.
  const std::string sent = f.door->sent();
  EXPECT_NE(sent.find("Message deleted."), std::string::npos);
  EXPECT_NE(sent.find("next one"), std::string::npos);
}

TEST(Messages, TheMessageShowsItsHeaderAndLines) {
  Mail f;
  f.message("Bo", "Ray Caller", {"line one", "line two", "line three"}, 1);
  f.door->line().hang_up();  // the screen stays as the reader left it
  ASSERT_EQ(f.door->run([] { chat::read_waiting_messages(true); }), std::optional<int>(kExitCarrierLost));
  // The header up to the date is 34 characters and "(to ALL)", shown for type 1, adds 8, which
  // makes the 42 compared.
  EXPECT_EQ(f.door->row(17).substr(0, 42), "From: Bo  to Ray Caller  6/14/2024(to ALL)");
  // Offset 49 is column 50, so the 30 characters of the key list fill columns 50 to 79.
  EXPECT_EQ(f.door->row(17).substr(49), "(D)elete (R)eply (N)ext (S)top");
  EXPECT_EQ(f.door->row(18), "line one");
  EXPECT_EQ(f.door->row(19), "line two");
  EXPECT_EQ(f.door->row(20), "line three");
}

TEST(Messages, ALineOfAnotherMessageIsNeverTakenAsTheNextLine) {
  Mail f;
  // A door that wrote line by line let another message fall between.
  f.message("Bo", "Ray Caller", {"first of two"});
  f.message("Cy", "Ray Caller", {"from Cy"});
  // Record 1 now claims two lines while record 2 belongs to Cy. Had the reader trusted numlines
  // alone, the d below would mark Cy's record as well.
  table_go(f.m().table, 1);
  field_assign_int(f.m().numlines, 2);
  table_flush(f.m().table);
  table_unlock(f.m().table);
  f.read("dxs");
  EXPECT_EQ(f.records(), (std::vector<std::string>{"*Ray Caller|first of two",
                                                   "Ray Caller|from Cy"}));
}

TEST(Messages, ReplyWithAndWithoutDeletingTheOriginal) {
  // Answering y to the deletion question needs one more key, the x, because the deletion notice
  // waits for it. After n the reader goes straight on to "again", where s stops it.
  for (bool delete_original : {false, true}) {
    SCOPED_TRACE(delete_original);
    Mail f;
    f.message("Bo", "Ray Caller", {"hello Ray"});
    f.message("Bo", "Ray Caller", {"again"});
    // R, the answer, S(end), the deletion question, then stop at the next.
    f.read(std::string("r") + "thanks Bo\r" + "s" + (delete_original ? "y" + std::string("x") : "n") +
           "s");
    const std::string original = std::string(delete_original ? "*" : "") + "Ray Caller|hello Ray";
    EXPECT_EQ(f.records(), (std::vector<std::string>{original, "Ray Caller|again",
                                                     "Bo Name|thanks Bo"}));
    // Two one-line messages came first, so the reply is record 3. Its addressee is copied from the
    // original's from and fromname: it goes to "Bo Name", not to the registry's "Bo Other".
    table_go(f.m().table, 3);
    EXPECT_EQ(test::trimmed(f.m().from), test::kCaller);
    EXPECT_EQ(test::trimmed(f.m().to), "Bo");
    EXPECT_EQ(field_int(f.m().type), 0);
    EXPECT_NE(f.door->sent().find("again"), std::string::npos);  // the reader went on
  }
}

TEST(Messages, NOnTheLastMessageEndsWithText470AndNoneGives466) {
  {
    Mail f;
    f.message("Bo", "Ray Caller", {"only one"});
    // n finds no further message, and x answers the closing notice.
    f.read("nx");
    EXPECT_NE(f.door->sent().find("That was your last message."), std::string::npos);
  }
  {
    Mail f;
    f.message("Bo", "Ray Caller", {"only one"});
    // Mail for somebody else that follows in the table must not count as a next message.
    f.message("Bo", "Zed Last", {"not for Ray"});
    f.read("nx");
    EXPECT_NE(f.door->sent().find("That was your last message."), std::string::npos);
    EXPECT_EQ(f.door->sent().find("not for Ray"), std::string::npos);
  }
  {
    Mail f;
    // "Ray Callerson" begins with "Ray Caller", so this fails if names are compared only up to the
    // shorter one's length.
    f.message("Bo", "Ray Callerson", {"for somebody longer"});
    f.read("x");
    EXPECT_NE(f.door->sent().find("No messages for you."), std::string::npos);
    EXPECT_EQ(f.door->sent().find("for somebody longer"), std::string::npos);
  }
  {
    Mail f;
    f.door->clear_sent();
    // No keys are queued, so with false the reader must also return without waiting for one.
    ASSERT_EQ(f.door->run([] { chat::read_waiting_messages(false); }), std::nullopt);  // silent
    EXPECT_EQ(f.door->sent().find("No messages"), std::string::npos);
  }
}

// Element r - 1 holds screen row r. Each board entry takes two rows, the author and then the line,
// so twenty rows hold the ten entries the board keeps.
std::vector<std::string> board_rows(ChatFixture& f) {
  std::vector<std::string> rows;
  for (int r = 1; r <= 20; ++r) rows.push_back(f.door->row(r));
  return rows;
}

TEST(ChatterBoard, ANewBoardShowsItsFourFirstLinesAndTakesOnlyCOrN) {
  ChatFixture f;
  // If x or q were taken as an answer to leave, run would return nullopt; the carrier loss shows
  // that the board was still waiting at its prompt.
  f.door->line().keys("xq").hang_up();  // neither answers the prompt
  ASSERT_EQ(f.door->run([] { chat::chatter_board(); }), std::optional<int>(kExitCarrierLost));
  auto rows = board_rows(f);
  EXPECT_EQ(rows[0], "RozaZuda");
  EXPECT_EQ(rows[1], "Where is everybody? Did they get lost in the Murkdelve?");
  EXPECT_EQ(rows[6], "Dazur");
  EXPECT_EQ(rows[7], "Who's brave enough to enter the Viper's Lair?");
  EXPECT_EQ(rows[8], "");
  EXPECT_NE(f.door->row(23).find("arve a line"), std::string::npos);
}

TEST(ChatterBoard, TheSeventhAddedLineMarksTheOldest) {
  ChatFixture f;
  std::string keys;
  // Each round is c to carve, the text with Enter, then s to send. The four first lines and six
  // added ones make ten; the seventh makes eleven, and one must go.
  for (int i = 1; i <= 7; ++i) keys += "c" + std::string("line ") + std::to_string(i) + "\rs";
  keys += "n";
  f.door->line().keys(keys);
  ASSERT_EQ(f.door->run([] { chat::chatter_board(); }), std::nullopt);
  EXPECT_FALSE(data::open_chat().failed());
  data::ChatTable& c = data::tables().chat;
  // Marking removes no record, so the table holds 4 + 7 = 11 although only ten are kept.
  EXPECT_EQ(table_record_count(c.table), 11);
  std::vector<std::string> deleted, kept;
  for (table_top(c.table); !table_eof(c.table); table_skip(c.table, 1)) {
    (table_is_deleted(c.table) ? deleted : kept).push_back(test::trimmed(c.chat));
  }
  EXPECT_EQ(deleted, (std::vector<std::string>{
                         "Where is everybody? Did they get lost in the Murkdelve?"}));
  EXPECT_EQ(kept.size(), 10u);
  EXPECT_EQ(kept.back(), "line 7");
  table_go(c.table, 11);
  EXPECT_EQ(test::trimmed(c.who), test::kCaller);

  // The board shown again: the marked line is gone even before a pack.
  f.door->line().hang_up();
  ASSERT_EQ(f.door->run([] { chat::chatter_board(); }), std::optional<int>(kExitCarrierLost));
  auto rows = board_rows(f);
  // The second entry has moved up to row 1, and the tenth entry's text ends on row 20, element 19.
  EXPECT_EQ(rows[0], "Davuzer");
  EXPECT_EQ(rows[19], "line 7");
}

// Backquotes other callers typed: a lone one, or one around no colour
// names, shows as typed in a message and on the board; a colour code colours.
struct TypedBackquotes {
  const char* typed;
  const char* shown;
  const char* red_word;  // a word the text's `r` code colours red
};
// In the first text `r` is a code and vanishes. The backquote after RED encloses " %s %n ", which
// names no colour, so it shows; the one that ends that stretch is still free to open `b y`, which
// vanishes too. The % signs must come through as plain text.
constexpr TypedBackquotes kTypedBackquotes[] = {
    {"BQA `r`RED` %s %n `b y`YEL ENDA", "BQA RED` %s %n YEL ENDA", "RED"},
    {"50`% off `r`RED` done", "50`% off RED` done", "RED"},
};

// Columns count from 1 and find counts from 0: RED at offset 4 gives column 5. A word that is not
// on the row gives 0, which is no column.
int column_of(ChatFixture& f, int row, const std::string& word) {
  return static_cast<int>(f.door->row(row).find(word)) + 1;
}

TEST(TypedText, BackquotesInMessagesAndBoardLinesShowAsTyped) {
  for (const TypedBackquotes& c : kTypedBackquotes) {
    SCOPED_TRACE(c.typed);
    {
      Mail f;
      f.message("Bo`", "Ray Caller", {c.typed});
      f.door->line().hang_up();
      ASSERT_EQ(f.door->run([] { chat::read_waiting_messages(true); }), std::optional<int>(kExitCarrierLost));
      EXPECT_EQ(f.door->row(17).substr(0, 14), "From: Bo`  to ");
      EXPECT_EQ(f.door->row(18), c.shown);
      // The low four bits of the attribute are the text colour; the mask leaves the background out
      // of the comparison.
      EXPECT_EQ(f.door->attr_at(18, column_of(f, 18, c.red_word)) & 0x0F, kRed);
    }
    {
      ChatFixture f;
      f.door->line().keys("c").keys(c.typed).keys("\rs").hang_up();
      ASSERT_EQ(f.door->run([] { chat::chatter_board(); }), std::optional<int>(kExitCarrierLost));
      // The four first entries fill rows 1 to 8, so the new one has its author on row 9 and its
      // text on row 10.
      EXPECT_EQ(f.door->row(10), c.shown);
      EXPECT_EQ(f.door->attr_at(10, column_of(f, 10, c.red_word)) & 0x0F, kRed);
    }
  }
}

TEST(ChatterBoard, CancelStoresNothing) {
  ChatFixture f;
  // The letter c has two meanings here: first it carves a line, then after Enter it cancels at the
  // send prompt. The n leaves the board.
  f.door->line().keys("cnever mind\rcn");
  ASSERT_EQ(f.door->run([] { chat::chatter_board(); }), std::nullopt);
  EXPECT_FALSE(data::open_chat().failed());
  // Four is the count of first lines alone, so the cancelled text left no record, not even a
  // deleted one.
  EXPECT_EQ(table_record_count(data::tables().chat.table), 4);
}

}  // namespace
}  // namespace wray
