// Time limits, inactivity, paging, screen files, the log and the
// configuration file, all on the fake clock.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>

#include "platform/door/door_config.h"
#include "platform/door/door_testing.h"
#include "platform/door/signals.h"
#include "platform/os/file_io.h"
#include "platform/os/shared_fs.h"
#include "support/tempdir.h"

namespace wray::door {
namespace {

// Positions of each needle in order; npos marks one missing or out of order.
bool appear_in_order(const std::string& hay, const std::vector<std::string>& needles) {
  // The search resumes behind each match, so needles cannot overlap and a needle listed twice must
  // occur twice, as "Door started" does for the two visits in the log test.
  std::size_t at = 0;
  for (const auto& n : needles) {
    at = hay.find(n, at);
    if (at == std::string::npos) return false;
    at += n.size();
  }
  return true;
}

TEST(DoorTime, WarnsAtFiveThreeTwoOneMinutesThenEnds) {
  HarnessOptions o;
  // One minute above the first warning, so that the step from 6 to 5 is seen as well.
  o.time_left = 6;
  DoorHarness door(o);
  // Zero turns the idle limit off. Its default of 300 seconds would otherwise end this keyless
  // visit before the 360 seconds of time are used up.
  door.control().inactivity_seconds = 0;
  int calls = 0;
  door.control().before_exit = [&] { ++calls; };
  door.line().hold_open();
  std::int64_t start = door.clock().now_ms();
  EXPECT_EQ(door.run([] { door_get_key(true); }), kExitTimeUp);
  EXPECT_EQ(calls, 1);
  std::int64_t took = door.clock().now_ms() - start;
  // The door may end up to two seconds late but not early: between 360000 and 362000 ms on the
  // fake clock.
  EXPECT_GE(took, 6 * 60000);
  EXPECT_LT(took, 6 * 60000 + 2000);
  EXPECT_TRUE(appear_in_order(door.sent(), {"5 minutes left", "3 minutes left",
                                            "2 minutes left", "1 minute left", "time is up"}));
  EXPECT_EQ(door.sent().find("4 minutes"), std::string::npos);
  EXPECT_EQ(door.control().time_left, 0);
}

TEST(DoorTime, ALimitSetAfterStartIsHonoured) {
  DoorHarness door;  // 60 minutes
  door.control().inactivity_seconds = 0;
  // The limit is written straight into the control block of a running door, so the door has to
  // take up the new value instead of the 60 minutes it started with.
  door.control().time_left = 2;  // as the LORD form sets it after door_init
  door.line().hold_open();
  std::int64_t start = door.clock().now_ms();
  EXPECT_EQ(door.run([] { door_get_key(true); }), kExitTimeUp);
  EXPECT_LT(door.clock().now_ms() - start, 2 * 60000 + 2000);
}

TEST(DoorTime, KeysAreServedWhileTimeRemains) {
  HarnessOptions o;
  o.time_left = 3;
  DoorHarness door(o);
  // The key comes after 90 of 180 seconds. The minute and a half that remains is reported as 2, so
  // a started minute still counts as left.
  door.line().pause_ms(90000).keys("a").hold_open();
  EXPECT_EQ(door_get_key(true), 'a');
  EXPECT_EQ(door.control().time_left, 2);  // one whole minute and a half gone
}

TEST(DoorIdle, WarnsFirstThenEndsAfterTheTimeout) {
  // The warning comes a minute before the end, or at half the timeout when that is short: 300
  // gives 240 seconds and 60 gives 30. A key at 200 seconds moves both, to 440 for the warning and
  // 500 for the end.
  struct Case {
    const char* name;
    int timeout_s;
    std::int64_t key_after_ms;  // a key before the end restarts the count (0: none)
    std::int64_t end_ms;
    std::int64_t warn_ms;
  } const cases[] = {
      {"default five minutes", 300, 0, 300000, 240000},
      {"a key restarts the count", 300, 200000, 500000, 440000},
      {"short timeout warns at half", 60, 0, 60000, 30000},
  };
  for (const Case& c : cases) {
    DoorHarness door;
    door.control().inactivity_seconds = c.timeout_s;
    int calls = 0;
    door.control().before_exit = [&] { ++calls; };
    if (c.key_after_ms) door.line().pause_ms(c.key_after_ms).keys("k");
    door.line().hold_open();
    std::int64_t start = door.clock().now_ms();
    std::int64_t warned_at = -1;
    // Reads that do not wait, with the clock moved by hand in steps of 500 ms, let the test note
    // when the warning appears. The loop has no exit of its own; the door's ending breaks out of
    // it.
    auto level = door.run([&] {
      for (;;) {
        door_get_key(false);
        if (warned_at < 0 && door.sent().find("Are you there?") != std::string::npos)
          warned_at = door.clock().now_ms() - start;
        door.clock().advance_ms(500);
      }
    });
    EXPECT_EQ(level, kExitInactive) << c.name;
    EXPECT_EQ(calls, 1) << c.name;
    std::int64_t took = door.clock().now_ms() - start;
    EXPECT_GE(took, c.end_ms) << c.name;
    EXPECT_LT(took, c.end_ms + 2000) << c.name;
    EXPECT_GE(warned_at, c.warn_ms) << c.name;
    EXPECT_LT(warned_at, c.warn_ms + 2000) << c.name;
  }
}

// The idle table above sets its 300 seconds itself, so the default is pinned here.
TEST(DoorIdle, TheDefaultIsFiveMinutes) { EXPECT_EQ(DoorControl{}.inactivity_seconds, 300); }

TEST(DoorPage, PagesOnlyWithinThePagingHours) {
  // Paging 2 follows the hours, 1 ignores them and 0 refuses at any hour. The default hours run
  // from 8:00 up to but not including 22:00, so 7:59 and 22:00 are both outside. When the start is
  // later than the end the span crosses midnight: 20:00 to 02:00 includes 1:30 but not 3:00.
  struct Case {
    const char* name;
    int hour, minute;
    int paging;
    std::string hours;  // configuration line
    const char* shows;
  } const cases[] = {
      {"inside default hours", 12, 0, 2, "", "The sysop did not answer."},
      {"before default hours", 7, 59, 2, "", "not available"},
      {"at the end, exclusive", 22, 0, 2, "", "not available"},
      {"hours across midnight", 1, 30, 2, "PagingHours 20:00 02:00", "did not answer"},
      {"outside across midnight", 3, 0, 2, "PagingHours 20:00 02:00", "not available"},
      {"paging always", 3, 0, 1, "", "did not answer"},
      {"paging never", 12, 0, 0, "", "not available"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    dir.write("CONFIG.CFG", c.hours + "\r\n");
    HarnessOptions o;
    o.hour = c.hour;
    o.minute = c.minute;
    // The start is held back because the configuration file is read then; its name and the paging
    // mode have to be in place first.
    o.start = false;
    DoorHarness door(o);
    door.control().config_reader = true;
    door.control().config_file = dir.file("CONFIG.CFG");
    door.control().paging = c.paging;
    door.start();
    door.line().hold_open();
    std::int64_t start = door.clock().now_ms();
    EXPECT_EQ(door.run([] { door_page(); }), std::nullopt) << c.name;
    EXPECT_NE(door.sent().find(c.shows), std::string::npos) << c.name << "\n" << door.sent();
    // Whether the sysop was really paged follows from the expected text: both forms of "did not
    // answer" contain "answer", and "not available" does not.
    bool paged = std::string(c.shows).find("answer") != std::string::npos;
    const std::int64_t took = door.clock().now_ms() - start;
    EXPECT_EQ(took >= 10000, paged) << c.name;
    // A page that goes unanswered takes at least 10 seconds plus 3 for reading the message, 13000
    // ms in all; a refused one takes just the 3000.
    EXPECT_GE(took, (paged ? 10000 : 0) + 3000) << c.name << ": the last word is left to be read";
  }
}

// A clock that gives up when it is asked the time over and over while no
// time passes: a wait loop that never blocks would spin for ever on a fake
// clock, so a test of it fails here instead of hanging.
class SpinGuardClock : public os::Clock {
 public:
  // A type of its own, so that the test can tell a spinning loop from the door's normal endings.
  struct Spinning {};
  explicit SpinGuardClock(os::Clock& inner) : inner_(inner) {}
  std::int64_t now_ms() override {
    std::int64_t now = inner_.now_ms();
    // A new time resets the count, so a long wait that sleeps between looks can go on without
    // limit. The throw comes at the 100001st repeat of one and the same time.
    if (now != last_) {
      last_ = now;
      same_ = 0;
    } else if (++same_ > 100000) {
      throw Spinning{};
    }
    return now;
  }
  void sleep_ms(int ms) override { inner_.sleep_ms(ms); }

 private:
  // Borrowed, not owned: the wrapped clock must outlive the guard, which is why the harness is
  // declared before it.
  os::Clock& inner_;
  std::int64_t last_ = -1;
  long same_ = 0;
};

TEST(DoorWaits, NoWaitLoopSpinsWithoutLettingTimePass) {
  // Each script sets up a wait that could return at once without sleeping: a key that lies unread
  // in the queue, or a time limit that has already run out when the callback starts to wait.
  struct Case {
    const char* name;
    std::function<void(DoorHarness&)> script;
    std::function<void()> action;
    std::optional<int> ends;  // the errorlevel, nullopt when the action returns
    const char* shows;
  } const cases[] = {
      {"a page while a key waits unread",
       [](DoorHarness& d) {
         d.line().keys("x").hold_open();
         door_kernel();  // the key is read and queued
       },
       [] { door_page(); }, std::nullopt, "did not answer"},
      {"the before-exit callback waits for a key that comes later",
       [](DoorHarness& d) {
         d.control().time_left = 1;
         d.control().before_exit = [] { door_get_key(true); };
         // The limit runs out at 60 seconds and the key comes at 66, so it reaches the wait inside
         // the callback, not the one that was cut off.
         d.line().pause_ms(61000).pause_ms(5000).keys("k").hold_open();
       },
       [] { door_get_key(true); }, kExitTimeUp, "time is up"},
      {"the before-exit callback waits for a caller who never comes back",
       [](DoorHarness& d) {
         d.control().time_left = 1;
         d.control().before_exit = [] { door_get_key(true); };
         d.line().hold_open();
       },
       [] { door_get_key(true); }, kExitTimeUp, "time is up"},
  };
  for (const Case& c : cases) {
    DoorHarness door;
    SpinGuardClock guard(door.clock());
    // Set after the harness is built, so that the door's waits go through the guard, which passes
    // time on to the harness's own clock.
    os::set_clock(&guard);
    c.script(door);
    std::optional<int> level;
    bool spun = false;
    try {
      level = door.run(c.action);
    } catch (const SpinGuardClock::Spinning&) {
      spun = true;
    }
    // The guard is destroyed before the harness, so the harness's clock goes back in first;
    // otherwise the door's teardown could ask a clock that no longer exists.
    os::set_clock(&door.clock());
    EXPECT_FALSE(spun) << c.name;
    EXPECT_EQ(level, c.ends) << c.name;
    EXPECT_NE(door.sent().find(c.shows), std::string::npos) << c.name;
  }
}

TEST(DoorPage, TheSysopsAnswerStartsTheChat) {
  DoorHarness door;
  door.line().hold_open();
  bool chatted = false;
  door.control().before_chat = [&] {
    chatted = true;
    // Clearing the flag tells the door that the chat has been held. Left set, the kit's own line
    // chat would follow.
    door.control().chat_active = false;  // the program's own chat ran
  };
  // The signal comes before the page, so the door has to remember the answer until door_page looks
  // for it. By default SIGUSR1 ends a process, hence a started door first.
  std::raise(SIGUSR1);
  door_page();
  EXPECT_TRUE(chatted);
  EXPECT_EQ(door.sent().find("did not answer"), std::string::npos);
}

TEST(DoorChat, TheKitsOwnLineChatEchoesUntilTheSysopEndsIt) {
  DoorHarness door;
  door.control().chat_start_text = "The sysop is here!\r\n";
  bool after = false;
  door.control().after_chat = [&] { after = true; };
  // The delete takes back the last e and the E replaces it, which gives "therE". The literal is
  // split because E is a hex digit and would otherwise become part of the \x7f escape.
  door.line().keys("hello\rthere\x7f" "E").hang_up();
  EXPECT_EQ(door.run([] { door_chat(); }), kExitCarrierLost);
  EXPECT_EQ(door.row(2), "The sysop is here!");
  EXPECT_EQ(door.row(3), "hello");
  EXPECT_EQ(door.row(4), "therE");

  DoorHarness again;
  again.line().hold_open();
  std::raise(SIGUSR1);  // the sysop ends the chat the way it began
  // This time run gives no level: the sysop's signal ends the chat and the visit goes on, where
  // the hang-up above ended the door.
  EXPECT_EQ(again.run([] { door_chat(); }), std::nullopt);
  EXPECT_NE(again.sent().find("Chat ended."), std::string::npos);
  EXPECT_FALSE(again.control().chat_active);
}

TEST(DoorChat, TheProgramsChatReplacesTheKitsWhenItClearsTheFlag) {
  DoorHarness door;
  door.line().hold_open();
  int program_chats = 0;
  door.control().before_chat = [&] {
    ++program_chats;
    door.control().chat_active = false;
  };
  std::raise(SIGUSR1);  // the sysop asks for a chat while the caller plays
  // No page is running here; the door's regular upkeep call is what notices the signal and starts
  // the chat.
  door_kernel();
  EXPECT_EQ(program_chats, 1);
  EXPECT_EQ(door.sent().find("Chat ended."), std::string::npos);
}

std::string numbered_lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s;
}

TEST(DoorSendFile, PausesAfterEachScreenfulWhenOn) {
  // A screenful is 23 lines, so 60 lines can stop at 23 and 46. Enter goes on and n then stops at
  // 46 after two prompts. The = key shows the rest after one prompt; y goes on for one screen,
  // while Y at the second prompt shows all that is left.
  struct Case {
    const char* name;
    bool pausing;
    std::string keys;
    int prompts;
    int last_line;  // last line shown
  } const cases[] = {
      {"pausing, go on then stop", true, "\rn", 2, 46},
      {"pausing, non-stop", true, "=", 1, 60},
      {"pausing, yes to all", true, "yY", 2, 60},
      {"no pausing", false, "", 0, 60},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    dir.write("HELP.TXT", numbered_lines(60));
    DoorHarness door;
    door.control().page_pausing = c.pausing;
    door.line().keys(c.keys).hold_open();
    // The file was written as HELP.TXT and is asked for in lower case, so the lookup must ignore
    // case. A file the caller stops halfway still counts as shown and returns 1.
    EXPECT_EQ(door_send_file(dir.file("help.txt")), 1) << c.name;
    const std::string& out = door.sent();
    int prompts = 0;
    // Stepping one past each hit keeps the search from finding the same prompt again.
    for (std::size_t at = 0; (at = out.find("Continue?", at)) != std::string::npos; ++at)
      ++prompts;
    EXPECT_EQ(prompts, c.prompts) << c.name;
    std::string last = "line " + std::to_string(c.last_line) + "\r\n";
    std::string next = "line " + std::to_string(c.last_line + 1) + "\r\n";
    EXPECT_NE(out.find(last), std::string::npos) << c.name;
    EXPECT_EQ(out.find(next), std::string::npos) << c.name;
  }
}

TEST(DoorSendFile, ShowsFilesUnchangedAndChoosesByTerminal) {
  test::TempDir dir;
  // The byte 0x1A ends the picture. What follows it is a record about the file and must not reach
  // the caller.
  dir.write("ART.ANS", "\x1b[1;31mred\x1b[0m\x1a" "SAUCE00");
  dir.write("ART.ASC", "plain");
  // A name without an extension picks .ANS for an ANSI caller and .ASC for a plain one. A full
  // name is taken as it is, and a plain caller then gets the file with its escape sequences
  // removed.
  struct Case {
    const char* name;
    bool ansi;
    std::string file;
    int result;
    std::string sent;
  } const cases[] = {
      {"with extension", true, "art.ans", 1, "\x1b[1;31mred\x1b[0m"},
      {"chosen for ansi", true, "ART", 1, "\x1b[1;31mred\x1b[0m"},
      {"chosen for ascii", false, "ART", 1, "plain"},
      {"an ANSI file to a plain-text caller: its text alone", false, "art.ans", 1, "red"},
      {"missing", true, "NONE.TXT", 0, ""},
  };
  for (const Case& c : cases) {
    HarnessOptions o;
    o.ansi = c.ansi;
    DoorHarness door(o);
    EXPECT_EQ(door_send_file(dir.file(c.file)), c.result) << c.name;
    EXPECT_NE(door.sent().find(c.sent), std::string::npos) << c.name << door.sent();
    EXPECT_EQ(door.sent().find("SAUCE"), std::string::npos) << c.name;
    if (!c.ansi) {
      // This covers the whole visit, so the door's own start must not send a colour reset to a
      // plain caller either.
      EXPECT_EQ(door.sent().find('\x1b'), std::string::npos) << c.name;
    }
  }
}

TEST(DoorLog, LinesCarryATimeStampAndAccumulate) {
  test::TempDir dir;
  // Two complete visits write to one file, which shows that a start appends and does not empty the
  // log.
  for (int visit = 0; visit < 2; ++visit) {
    HarnessOptions o;
    o.start = false;
    DoorHarness door(o);
    door.control().log_writer = true;
    door.control().log_file = dir.file("GAME3.LOG");
    door.start();
    EXPECT_TRUE(door_log_write("Entering the dungeon."));
    EXPECT_EQ(door.run([] { door_exit(0, false); }), 0);
  }
  std::string log = dir.read("GAME3.LOG");
  EXPECT_TRUE(appear_in_order(log, {"2024-06-15 12:00:00 Door started", "Entering the dungeon.\r\n",
                                    "Exiting with errorlevel 0", "Door started",
                                    "Entering the dungeon."}));
}

TEST(DoorLog, DisabledLogReportsSuccessAndWritesNothing) {
  test::TempDir dir;
  HarnessOptions o;
  o.start = false;
  DoorHarness door(o);
  door.control().log_writer = true;
  // The disabled flag wins over the writer being on. A write still returns true, so callers need
  // not treat a log that was switched off as a failure.
  door.control().log_disabled = true;
  door.control().log_file = dir.file("GAME0.LOG");
  door.start();
  EXPECT_TRUE(door_log_write("nothing"));
  EXPECT_EQ(dir.read("GAME0.LOG"), "");
}

TEST(DoorLog, AnUnwritableLogReportsFailure) {
  HarnessOptions o;
  o.start = false;
  DoorHarness door(o);
  door.control().log_writer = true;
  door.control().log_file = "/nonexistent-dir/GAME1.LOG";
  // The start itself survives a log it cannot open; the failure shows in the result of the write.
  door.start();
  EXPECT_FALSE(door_log_write("lost"));
}

TEST(DoorConfig, KeywordsCommentsAndBadValues) {
  // Times become minutes after midnight: 09:30 is 9 * 60 + 30 = 570, the colon may be left out,
  // and 24:00 is valid as an end, 1440. Keywords ignore case and values lose their outer blanks. A
  // bad value is reported and leaves the setting alone, so 25:00 keeps the default start of 480.
  struct Case {
    std::string line;
    std::function<bool(const DoorControl&, const DoorSettings&)> holds;
    bool problem;
  } const cases[] = {
      {"SysopName Sam the Sysop", [](auto& c, auto&) { return c.sysop_name == "Sam the Sysop"; }, false},
      {"bbsname   The Murk  ", [](auto& c, auto&) { return c.bbs_name == "The Murk"; }, false},
      {"PagingHours 09:30 17:00",
       [](auto&, auto& s) { return s.page_start_minute == 570 && s.page_end_minute == 1020; }, false},
      {"PageStart 0600", [](auto&, auto& s) { return s.page_start_minute == 360; }, false},
      {"PageEnd 24:00", [](auto&, auto& s) { return s.page_end_minute == 1440; }, false},
      {"PagingHours 25:00 17:00", [](auto&, auto& s) { return s.page_start_minute == 480; }, true},
      {"InactivityTimeout 120", [](auto& c, auto&) { return c.inactivity_seconds == 120; }, false},
      {"InactivityTimeout soon", [](auto& c, auto&) { return c.inactivity_seconds == 300; }, true},
      {"UTF8Output yes", [](auto& c, auto&) { return c.utf8_remote; }, false},
      {"UserNameLine alias", [](auto&, auto& s) { return s.use_alias; }, false},
      {"UserNameLine maybe", [](auto&, auto& s) { return !s.use_alias; }, true},
      {"SharedFiles yes", [](auto&, auto&) { return os::shared_files_forced(); }, false},
      {"SharedFiles no", [](auto&, auto&) { return !os::shared_files_forced(); }, false},
      {"SharedFiles often", [](auto&, auto&) { return !os::shared_files_forced(); }, true},
      {"NoFossil", [](auto&, auto&) { return true; }, false},
      {"; NoFossil", [](auto&, auto&) { return true; }, false},
      {"; Add semicolon if you wish to run with a fossil.", [](auto&, auto&) { return true; }, false},
      {"   ", [](auto&, auto&) { return true; }, false},
      {"FossilPort 1", [](auto&, auto&) { return true; }, true},
  };
  for (const Case& c : cases) {
    // New objects for each line, so a value left alone shows its default. The shared-files switch
    // is global instead and carries over from row to row, which makes the order of its three rows
    // matter.
    DoorControl control;
    DoorSettings settings;
    std::vector<std::string> problems;
    apply_config_line(c.line, control, settings, problems);
    EXPECT_TRUE(c.holds(control, settings)) << c.line;
    EXPECT_EQ(!problems.empty(), c.problem) << c.line;
  }
  // The switch outlives this test, so it is cleared for those that follow.
  os::clear_forced_shared_files();
}

}  // namespace
}  // namespace wray::door

namespace wray::door {
namespace {

// A table lock waited for without limit gives up when the visit ends: the
// caller hung up (SIGTERM, SIGHUP) or the time limit ran out. Otherwise it
// waits on.
TEST(DoorLockWaits, EndWhenTheCallerIsGoneOrTheTimeIsUp) {
  // A count of -1 means waiting without limit, so just a cancel can end it. With 5 tries and
  // nothing happening the wait runs out and reports a refusal.
  struct Case {
    const char* what;
    std::function<void(DoorHarness&)> happen;
    int tries;
    os::LockWait end;
  };
  const Case cases[] = {
      {"nothing happens", [](DoorHarness&) {}, 5, os::LockWait::kRefused},
      {"SIGTERM", [](DoorHarness&) { std::raise(SIGTERM); }, -1, os::LockWait::kCancelled},
      {"SIGHUP", [](DoorHarness&) { std::raise(SIGHUP); }, -1, os::LockWait::kCancelled},
      {"the time limit", [](DoorHarness& d) { d.clock().advance_ms(61 * 60 * 1000); }, -1, os::LockWait::kCancelled},
  };
  for (const Case& c : cases) {
    DoorHarness door;
    // The event comes before the wait begins, so the wait has to notice a signal or a limit that
    // is already pending. The clock is moved 61 minutes, one past the 60 a default visit has.
    c.happen(door);
    errno = 0;
    const os::LockWait end = os::wait_for_lock(
        [] {
          // EAGAIN marks the lock as held by someone else, which makes the attempt worth
          // repeating.
          errno = EAGAIN;
          return false;
        },
        c.tries);
    EXPECT_EQ(end, c.end) << c.what;
    // The signal flags belong to the process, not to the door, so a SIGTERM left set would cancel
    // the next case too.
    reset_signal_flags();
  }
}

}  // namespace
}  // namespace wray::door
