// INFO.<node>: what is read from each line, what is written back, and the
// debug log both copy into.
#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "frame/modules.h"
#include "frame/run_values.h"
#include "host/host_link.h"
#include "host/host_state.h"
#include "host/info_file.h"
#include "host_fixture.h"

namespace wray::test {
namespace {

using host::HostInfo;

// Exercises the INFO text first as plain strings, through split_info_lines and parse_host_info,
// then in whole visits where read_info and user_player load the shared host state and
// write_info_for_lord puts it back. Most expectations are copies of this fourteen-line baseline
// with single entries changed, compared byte for byte with INFO.3 or LOG.3. Entry n holds file
// line n+1. Entry 0 selects record 7, and entry 5 must equal the name read_in gives that record,
// or the round trip no longer matches.
const std::vector<std::string> kFullInfo = {
    "7", "3", "RIP NO", "FAIRY YES", "30", "`4Red`0Knight", "John", "Smith",
    "1", "38400", "57600", "FOSSIL", "REGISTERED", "CLEAN MODE OFF"};

// The last line gets its CR LF too, so comparing a file with this text also checks its final line
// end.
std::string crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

HostInfo parse_with(int line, const std::string& text) {
  std::vector<std::string> lines = kFullInfo;
  lines[static_cast<std::size_t>(line - 1)] = text;
  return host::parse_host_info(host::split_info_lines(crlf(lines)));
}

// One row sets a single line and checks a single field. The accessor is a plain function pointer
// returning long, so flags, numbers and text lengths share one table.
struct LineCase {
  int line;
  std::string text;
  long (*value)(const HostInfo&);
  long expected;
};

// Flags widen to 0 or 1, which is how the table states them.
long rip(const HostInfo& i) { return i.rip; }
long fairy(const HostInfo& i) { return i.fairy; }
long clean(const HostInfo& i) { return i.clean_mode; }
long fossil(const HostInfo& i) { return i.fossil; }
long registered(const HostInfo& i) { return i.registered; }
long record(const HostInfo& i) { return i.record_number; }
long graphics(const HostInfo& i) { return i.graphics_mode; }
long minutes(const HostInfo& i) { return i.time_limit; }
long caller_baud(const HostInfo& i) { return i.caller_baud; }
long baud_fix(const HostInfo& i) { return i.baud_fix; }
// The length is enough to show both the cut at 35 characters and the removal of trailing blanks.
long text7_size(const HostInfo& i) { return static_cast<long>(i.text7.size()); }
long text8_size(const HostInfo& i) { return static_cast<long>(i.text8.size()); }

// The flags lean different ways. Only the exact text "RIP NO" or "FAIRY NO" turns its flag off, so
// an empty line counts as yes, while clean mode, FOSSIL and REGISTERED need their exact text to
// turn on. Numbers differ too: record 99999999999 stops at 2147483647, but caller baud 4294967295
// comes out as -1, its value as a signed 32-bit number.
TEST(InfoLines, EachLineIsReadAsLordWritesIt) {
  const LineCase cases[] = {
      {3, "RIP NO", rip, 0},          {3, "RIP YES", rip, 1},
      {3, "YES", rip, 1},             {3, "", rip, 1},
      {3, "rip no", rip, 1},          {4, "FAIRY NO", fairy, 0},
      {4, "FAIRY YES", fairy, 1},     {4, "", fairy, 1},
      {14, "CLEAN MODE ON", clean, 1}, {14, "CLEAN MODE OFF", clean, 0},
      {14, "CLEAN MODE", clean, 0},   {12, "FOSSIL", fossil, 1},
      {12, "fossil", fossil, 0},      {12, "INTERNAL", fossil, 0},
      {13, "REGISTERED", registered, 1}, {13, "UNREGISTERED", registered, 0},
      {1, "7", record, 7},            {1, "  -12abc", record, -12},
      {1, "+5", record, 5},           {1, "none", record, 0},
      // Numbers never wrap: past the file's end stays past it, and minutes
      // are cut to a day as a drop file's are.
      {1, "70000", record, 70000},    {1, "65539", record, 65539},
      {1, "99999999999", record, 2147483647},
      {2, "3", graphics, 3},          {2, "65539", graphics, 65539},
      {5, "99999", minutes, 1440},    {5, "-4", minutes, 0},
      {10, "-1", caller_baud, -1},    {10, "-1", baud_fix, 1},
      {10, "2400", baud_fix, 0},      {10, "4294967295", caller_baud, -1},
      {7, std::string(50, 'A'), text7_size, 35},
      {7, std::string(34, 'A') + "  BB", text7_size, 34},  // the cut ends on a blank, which goes
      {7, "Jo   \t", text7_size, 6},    // a tab is not a blank
      {8, "Smith     ", text8_size, 5},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the message names
  // the row.
  for (const LineCase& c : cases) {
    EXPECT_EQ(c.value(parse_with(c.line, c.text)), c.expected)
        << "line " << c.line << " \"" << c.text << "\"";
  }
}

TEST(InfoLines, AShortFileLeavesTheRestAtTheirDefaults) {
  const HostInfo info = host::parse_host_info(host::split_info_lines("7\r\n3\r\nRIP YES\r\nFAIRY NO\r\n30\r\n"));
  EXPECT_EQ(info.record_number, 7);
  EXPECT_TRUE(info.rip);
  EXPECT_FALSE(info.fairy);
  EXPECT_EQ(info.time_limit, 30);
  EXPECT_EQ(info.comm_port, 0);
  EXPECT_EQ(info.caller_baud, 0);
  EXPECT_FALSE(info.fossil);
  EXPECT_FALSE(info.has_status_line);
  EXPECT_FALSE(info.clean_mode);
  EXPECT_TRUE(info.text7.empty());
}

// The CR goes together with its LF. The final "c" has no line end, yet it is still returned, with
// ended false to tell it from a finished line.
TEST(InfoLines, LinesSplitOnEitherLineEnd) {
  const auto lines = host::split_info_lines("a\r\nb\nc");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "a");
  EXPECT_EQ(lines[1].text, "b");
  EXPECT_EQ(lines[2].text, "c");
  EXPECT_TRUE(lines[1].ended);
  EXPECT_FALSE(lines[2].ended);
}

class InfoFileTest : public HostTest {
 protected:
  // Reads INFO.3 with record 7's name in player.dat, as start-up does.
  void read_in(const std::string& info_text) {
    write_lord("INFO.3", info_text);
    std::vector<host::LordPlayer> records;
    // Records are numbered from 0, so eight of them make 7 the last valid number. The others are
    // all called "Other", so picking a wrong record shows up in the name line.
    for (unsigned i = 0; i < 8; ++i) records.push_back(make_player({i == 7 ? "`4Red`0Knight" : "Other"}, i));
    write_lord("player.dat", player_dat(records));
    // read_info goes first because the record number comes from INFO.3. An empty result means the
    // visit was not ended by either step.
    ASSERT_EQ(run([] {
                end_run_on_failure(host::read_info());
                end_run_on_failure(host::user_player());
              }),
              std::nullopt);
  }
};

TEST_F(InfoFileTest, AFullFileIsWrittenBackAsRead) {
  read_in(crlf(kFullInfo));
  door_control().time_left = 30;
  ASSERT_EQ(run([] { host::write_info_for_lord(); }), std::nullopt);
  EXPECT_EQ(read_lord("INFO.3"), crlf(kFullInfo));
}

TEST_F(InfoFileTest, TheTimeWrittenBackIsWhatTheCallerHasLeft) {
  read_in(crlf(kFullInfo));
  EXPECT_EQ(host_terminal().minutes_left, 30);
  EXPECT_TRUE(host_terminal().ansi);
  door_control().time_left = 18;  // 12 of the 30 minutes spent
  ASSERT_EQ(run([] { host::write_info_for_lord(); }), std::nullopt);
  std::vector<std::string> expected = kFullInfo;
  expected[4] = "18";
  EXPECT_EQ(read_lord("INFO.3"), crlf(expected));
}

TEST_F(InfoFileTest, AFiveLineFileIsWrittenBackWithAllFourteen) {
  read_in("7\r\n1\r\nRIP YES\r\nFAIRY NO\r\n30\r\n");
  EXPECT_FALSE(door_control().ansi);  // graphics mode 1
  door_control().time_left = 25;
  ASSERT_EQ(run([] { host::write_info_for_lord(); }), std::nullopt);
  // Name comes from record 7 and minutes from time_left. The lines that were never there get
  // defaults: empty texts, zeros for port and bauds, and the "off" word of each flag.
  EXPECT_EQ(read_lord("INFO.3"),
            crlf({"7", "1", "RIP YES", "FAIRY NO", "25", "`4Red`0Knight", "", "", "0", "0", "0",
                  "INTERNAL", "UNREGISTERED", "CLEAN MODE OFF"}));
}

TEST_F(InfoFileTest, OverLongLinesAreCutOrIgnored) {
  std::vector<std::string> lines = kFullInfo;
  lines[5] = std::string(300, 'N');                     // the name line is rewritten anyway
  lines[6] = std::string(40, 'F') + "   ";              // cut to 35
  lines[7] = std::string(200, 'L');
  lines.push_back("a fifteenth line");                  // only logged
  read_in(crlf(lines));
  door_control().time_left = 30;
  ASSERT_EQ(run([] { host::write_info_for_lord(); }), std::nullopt);
  std::vector<std::string> expected = kFullInfo;
  expected[6] = std::string(35, 'F');
  expected[7] = std::string(35, 'L');
  EXPECT_EQ(read_lord("INFO.3"), crlf(expected));
  // The log takes the lines as they were read, so the extra one appears there although INFO.3 is
  // written with fourteen.
  EXPECT_NE(dir.read("game/LOG.3").find("a fifteenth line\r\n"), std::string::npos);
}

TEST_F(InfoFileTest, TheLogCopiesWhatWasReadAndWritten) {
  read_in(crlf(kFullInfo));
  door_control().time_left = 30;
  ASSERT_EQ(run([] { host::write_info_for_lord(); }), std::nullopt);
  const std::string bar(55, '_');
  // The date is spelled out, so this whole-file comparison depends on the date the test harness
  // supplies.
  std::string expected = bar + "\r\n" + bar + "\r\nDate: May 27 1996\r\n" +
                         "Writing to via read_info_x: \r\nReading from Info Log:\r\n" + crlf(kFullInfo);
  expected += bar + "\r\nPlayer: `4Red`0Knight\r\nWriting to via write_info_x:\r\nWriting to Info Log:\r\n";
  // Only the log carries these labels on the numeric lines; INFO.3 itself gets the bare values.
  expected += crlf({"7  :Rec #", "3  :Ansi", "RIP NO", "FAIRY YES", "30  :time limit",
                    "`4Red`0Knight", "John", "Smith", "1  :port", "38400  :caller baud rate",
                    "57600  :port baud rate", "FOSSIL", "REGISTERED", "CLEAN MODE OFF"});
  EXPECT_EQ(dir.read("game/LOG.3"), expected);
}

TEST_F(InfoFileTest, ANegativeBaudAlertsAndIsReplacedByTheDoorsOwn) {
  std::vector<std::string> lines = kFullInfo;
  lines[9] = "-1";
  // Queued ahead because the whole visit runs inside read_in, leaving no later moment to supply a
  // key.
  door->line().keys("y");
  read_in(crlf(lines));
  EXPECT_EQ(door->row(1), "Reading from info.* file on entrance! BAUD RATE: -1");
  EXPECT_EQ(door->row(2), "ALERT ALERT! Negative amount on baud rate! -1");
  EXPECT_EQ(door->row(5), "Please let SYSOP know if exits okay with FIX!");
  // Reading keeps the negative value; the replacement happens only when the file is written.
  EXPECT_EQ(host::host_state().info.caller_baud, -1);

  door_control().baud = 2400;
  door_control().time_left = 30;
  ASSERT_EQ(run([] { host::write_info_for_lord(); }), std::nullopt);
  std::vector<std::string> expected = kFullInfo;
  expected[9] = "2400";
  expected[10] = "2400";
  EXPECT_EQ(read_lord("INFO.3"), crlf(expected));
  const std::string log = dir.read("game/LOG.3");
  // The old rate is logged as an unsigned 32-bit number, so -1 appears as 2^32 - 1 = 4294967295.
  EXPECT_NE(log.find("1  :port\r\n4294967295  :baud rate WAS\r\n2400  :REPLACE WITH DOOR KIT BAUD\r\n"
                     "57600  :port baud WAS\r\n2400  :REPLACE WITH DOOR KIT BAUD\r\nFOSSIL\r\n"),
            std::string::npos);
}

TEST_F(InfoFileTest, AMissingInfoFileEndsTheProgramBeforeTheLogIsTouched) {
  testing::internal::CaptureStderr();
  // A result of 0 is the exit status of an ended visit, where a visit that carries on gives an
  // empty result.
  EXPECT_EQ(run([] { end_run_on_failure(host::read_info()); }), 0);
  const std::string console = testing::internal::GetCapturedStderr();
  EXPECT_NE(console.find("Shared open of " + lord_path("INFO.3") + " failed!"), std::string::npos);
  EXPECT_NE(console.find("Notify the sysop!"), std::string::npos);
  EXPECT_NE(door_log().find("Shared open of info_file failed."), std::string::npos);
  EXPECT_EQ(dir.read("game/LOG.3"), "");
}

// A visit that ends before its drop file was read and logged hands nothing
// back: the clean-up neither makes up an INFO file nor touches out.0, which
// may be another player's.
TEST_F(InfoFileTest, AVisitEndedBeforeTheDropFileWasReadLeavesLordsFilesAlone) {
  struct Case {
    const char* what;
    bool info_there;
  };
  for (const Case& c : {Case{"no INFO file", false}, Case{"LOG cannot be opened", true}}) {
    SCOPED_TRACE(c.what);
    // Host state and door are renewed for each case, so nothing loaded in one can reach the
    // clean-up of the next.
    host::reset_host_state();
    restart_door();
    // remove_all accepts a missing path and also removes a directory, which LOG.3 is in the second
    // case.
    std::filesystem::remove_all(lord_path("INFO.3"));
    std::filesystem::remove_all(game_path("LOG.3"));
    if (c.info_there) {
      write_lord("INFO.3", crlf(kFullInfo));
      std::filesystem::create_directories(game_path("LOG.3"));  // a directory: cannot be appended to
    }
    write_lord("out.0", "another player's\r\n");
    door_control().before_exit = [] { host::leave_lord(); };  // as the before-exit clean-up does
    testing::internal::CaptureStderr();
    EXPECT_EQ(run([] { end_run_on_failure(host::read_info()); }), 0);
    testing::internal::GetCapturedStderr();
    // Checks both directions: a missing file must not be created, and an existing one must not be
    // removed.
    EXPECT_EQ(std::filesystem::exists(lord_path("INFO.3")), c.info_there);
    if (c.info_there) {
      EXPECT_EQ(read_lord("INFO.3"), crlf(kFullInfo));
    }
    EXPECT_TRUE(std::filesystem::exists(lord_path("out.0")));
  }
}

// Without the caller's record (its number lay outside player.dat) the name
// line goes back as LORD wrote it.
TEST_F(InfoFileTest, WithoutTheRecordTheNameLineGoesBackAsRead) {
  std::vector<std::string> lines = kFullInfo;
  // player.dat below holds one record, so 0 is the only valid number and 9 ends the visit in
  // user_player, after INFO.3 was read.
  lines[0] = "9";
  // Differs from every name in player.dat, so this text can only have come from INFO.3.
  lines[5] = "`2Somebody";
  write_lord("INFO.3", crlf(lines));
  write_lord("player.dat", player_dat({make_player({"Dan"}, 0)}));
  door_control().before_exit = [] { host::leave_lord(); };
  door_control().time_left = 30;
  testing::internal::CaptureStderr();
  EXPECT_EQ(run([] {
              end_run_on_failure(host::read_info());
              end_run_on_failure(host::user_player());
            }),
            0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_lord("INFO.3"), crlf(lines));
}

TEST_F(InfoFileTest, WriteinfoActsOnlyInTheLordForm) {
  run_values().igm_mode = false;
  ASSERT_EQ(run([] { host::write_info_for_lord(); }), std::nullopt);
  // The test never writes INFO.3 itself, so its presence would mean the call had acted.
  EXPECT_FALSE(std::filesystem::exists(lord_path("INFO.3")));
}

}  // namespace
}  // namespace wray::test
