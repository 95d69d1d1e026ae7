// LORD's news file and mail, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "frame/modules.h"
#include "host/host_mail.h"
#include "host/host_news.h"
#include "host/host_state.h"
#include "host_fixture.h"

namespace wray::test {
namespace {

// The separator is spelled as the news file stores it, CR LF included, and can be joined straight
// into the expected file contents. The news tests read LOGNOW.TXT back, the MailText tests check
// the message in memory, and the MailTest ones check the mailbox on disk.
const std::string kSeparator = "`.                                `2-`0=`2-`0=`2-`0=`2-\r\n";
// This has no line end of its own because it is used both with LF, in the text from mail_message,
// and with CR LF, in the mailbox.
const std::string kRule =
    "`0-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-`2";

class NewsTest : public HostTest {};

// Mode 1 writes the text alone, 2 writes the separator alone and drops the text, and 3 and 7 write
// the text followed by the separator. The LF in the calls reaches the disk as CR LF.
TEST_F(NewsTest, TheModeSaysWhetherTheSeparatorFollows) {
  EXPECT_EQ(kSeparator.size(), 57u);  // 56 characters with the line end, CR LF on disk
  ASSERT_EQ(run([] {
              host::news_append(1, "`2one\n");
              host::news_append(3, "`2three\n");
              host::news_append(2, "ignored\n");
              host::news_append(7, "`2seven\n");
            }),
            std::nullopt);
  EXPECT_EQ(read_lord("LOGNOW.TXT"), "`2one\r\n`2three\r\n" + kSeparator + kSeparator + "`2seven\r\n" + kSeparator);
}

TEST_F(NewsTest, PrintfCutsTheTextAt245Characters) {
  const std::string name = "`%Zed";
  ASSERT_EQ(run([&] {
              // A precision given as an asterisk is read as an int, so the size must be cast;
              // passing a size_t through the variable arguments would be undefined.
              host::news_printf(1, "%.*s went %s\n", static_cast<int>(name.size()), name.c_str(), "in");
              // Of the 300 characters 245 arrive, and no line end is added to make up for the one
              // the text lacks.
              host::news_printf(1, "%s", std::string(300, 'x').c_str());
            }),
            std::nullopt);
  EXPECT_EQ(read_lord("LOGNOW.TXT"), "`%Zed went in\r\n" + std::string(245, 'x'));
}

TEST_F(NewsTest, TheInstallAnnouncement) {
  ASSERT_EQ(run([] { host::news_install(); }), std::nullopt);
  EXPECT_EQ(read_lord("LOGNOW.TXT"), "`#A mysterious Wraylen emerges from the shadows...\r\n"
                                     "`!The murkdelve...the Murkdelve...the MURKDELVE!\r\n" + kSeparator);
}

TEST(MailText, AMessageAsStored) {
  // The sender's number 7 ends the message as "`-007". Trailing blanks, as in "there  ", are still
  // present in this text; they disappear on the way into the mailbox.
  const std::string text = host::mail_message("`4Red`0Knight", 7, {"hello", "there  ", "bye"}, 0);
  EXPECT_EQ(text, "  `#The Wraylen hands you this from `0`4Red`0Knight`# from the MURKDELVE!\n" + kRule +
                      "\n`%  hello\n`%  there  \n`%  bye\n`% \n`-007\n\n");
  EXPECT_EQ(kRule.size() + 1, 80u);
}

TEST(MailText, AnEmptyMessageCarriesTheFixedLineOfItsNumber) {
  const char* fixed[] = {"`%  `!HELP ME! I'm in the Murkdelve!\n", "`%  `!Beware the Zombies in the Murkdelve!\n",
                         "`%  `!MUMMIES in the Murkdelve! I want my Mommie!\n",
                         "`%  `!Battling the ghouls in the Murkdelve.\n"};
  // The numbers of the fixed lines start at 1, hence the n - 1 for the array. Searching for the
  // rule, the line and the closing "`% " together shows that the fixed line takes the place of the
  // typed ones.
  for (int n = 1; n <= 4; ++n) {
    const std::string text = host::mail_message("Dan", 1, {}, n);
    EXPECT_NE(text.find(kRule + "\n" + fixed[n - 1] + "`% \n"), std::string::npos) << n;
  }
}

TEST(MailText, TheSendersNumberHasAtLeastThreeDigits) {
  // Three is a minimum width, not a limit: 7 is padded to 007, while 1234 keeps its four digits.
  const std::pair<int, const char*> cases[] = {{7, "`-007\n"}, {123, "`-123\n"}, {1234, "`-1234\n"}, {0, "`-000\n"}};
  for (const auto& [number, line] : cases) {
    EXPECT_NE(host::mail_message("Dan", number, {"x"}, 0).find(std::string("`% \n") + line + "\n"),
              std::string::npos)
        << number;
  }
}

// The state is filled in directly, without reading any LORD file: record 7 is the sender and
// record 2 the receiver, so the mail goes to mail2.dat.
class MailTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    host::HostState& host = host::host_state();
    host.info.record_number = 7;
    host.player = make_player({"`4Red`0Knight"}, 7);
    host.player_loaded = true;
    host.other_number = 2;
  }
};

TEST_F(MailTest, ThreeTypedLinesAddEightLinesToTheMailbox) {
  write_lord("mail2.dat", "old mail\r\n");
  // The fourth Return comes on an empty line and ends the typing. The eight lines are the heading,
  // the rule, the three typed ones, the bare "`%", the number and a blank line.
  door->line().keys("first\rsecond line   \rthird\r\r");
  ASSERT_EQ(run([] { host::write_mail(); }), std::nullopt);
  // The older mail stays in front. "second line" has lost its trailing blanks, and so has the "`%
  // " that closes the text.
  EXPECT_EQ(read_lord("mail2.dat"),
            "old mail\r\n  `#The Wraylen hands you this from `0`4Red`0Knight`# from the MURKDELVE!\r\n" + kRule +
                "\r\n`%  first\r\n`%  second line\r\n`%  third\r\n`%\r\n`-007\r\n\r\n");
  EXPECT_FALSE(std::filesystem::exists(lord_path("ale7")));
  EXPECT_FALSE(std::filesystem::exists(lord_path("mail2.daX")));
}

TEST_F(MailTest, EnterAtOnceSendsOneOfTheFixedLines) {
  door->line().keys("\r");
  ASSERT_EQ(run([] { host::write_mail(); }), std::nullopt);
  const std::string box = read_lord("mail2.dat");
  int fixed = 0;
  for (const char* line : {"HELP ME!", "Beware the Zombies", "MUMMIES", "Battling the ghouls"}) {
    // Each hit adds one, so a sum of 1 rules out both a missing line and a second one.
    fixed += box.find(line) != std::string::npos;
  }
  EXPECT_EQ(fixed, 1);
  // With one fixed line instead of three typed ones the count is six: heading, rule, fixed line,
  // "`%", number and blank line.
  EXPECT_EQ(std::count(box.begin(), box.end(), '\n'), 6);
}

// The fixed line is drawn from a generator seeded with the clock's whole
// seconds: over a run of seconds each of the four turns up.
TEST_F(MailTest, EachFixedLineOccursForItsDraw) {
  const char* fixed[] = {"HELP ME!", "Beware the Zombies", "MUMMIES", "Battling the ghouls"};
  std::set<int> seen;
  // The loop stops as soon as the four lines have been seen; 40 seconds is the limit that keeps a
  // missing line from running it for ever.
  for (int second = 0; second < 40 && seen.size() < 4; ++second) {
    // Mail is appended, so the box must go before each round or lines from earlier rounds would be
    // found again.
    std::filesystem::remove(lord_path("mail2.dat"));
    door->clock().set_ms(1'000'000'000'000 + 1000LL * second);
    door->line().keys("\r");
    ASSERT_EQ(run([] { host::write_mail(); }), std::nullopt);
    const std::string box = read_lord("mail2.dat");
    for (int n = 0; n < 4; ++n) {
      if (box.find(fixed[n]) != std::string::npos) seen.insert(n);
    }
  }
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(MailTest, ANameLongerThanItsFieldIsCutInTheMail) {
  // The name set up has 13 characters, so with this length byte the reading runs on to the end of
  // the field and stops at 20. The mail must carry the same cut name as record_name.
  host::host_state().player.bytes[0] = 250;  // a length byte past the name's 20 characters
  door->line().keys("x\r\r");
  ASSERT_EQ(run([] { host::write_mail(); }), std::nullopt);
  const std::string name = host::record_name(host::host_state().player);
  ASSERT_EQ(name.size(), 20u);
  EXPECT_NE(read_lord("mail2.dat").find("from `0" + name + "`# from"), std::string::npos);
}

TEST_F(MailTest, AnUnopenableMailboxEndsTheVisitThroughTheDoorExit) {
  std::filesystem::create_directories(lord_path("mail2.dat"));  // a directory: cannot be opened
  bool cleaned_up = false;
  // The hook shows that the failure leaves by the door's ordinary exit, which gives the test a
  // chance to see the clean-up run; run then returns 0 instead of nullopt.
  door_control().before_exit = [&] { cleaned_up = true; };
  door->line().keys("x\r\r");
  testing::internal::CaptureStderr();
  EXPECT_EQ(run([] { host::write_mail(); }), 0);
  const std::string console = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(cleaned_up);
  EXPECT_NE(console.find("Shared open of " + lord_path("mail2.dat") + " failed!"), std::string::npos);
  EXPECT_NE(door_log().find("Shared open of alefile failed."), std::string::npos);
  // The side file made for the mailbox must be gone although the open failed.
  EXPECT_FALSE(std::filesystem::exists(lord_path("mail2.daX")));
}

}  // namespace
}  // namespace wray::test
