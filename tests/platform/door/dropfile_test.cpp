// Drop files of each format and their variants, read by door_init into the
// control block; broken ones end the start with a message and exit code 1.
#include "platform/door/dropfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/door/door_testing.h"
#include "support/tempdir.h"

namespace wray::door {
namespace {

// Every line gets its CR LF, the last one included, and an empty list gives an empty string.
std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

std::vector<std::string> door32(const std::string& type, const std::string& handle,
                                const std::string& minutes, const std::string& emu) {
  return {type, handle, "38400", "Mystic 1.12", "7", "Jane Doe", "Nightowl", "30",
          minutes, emu, "3"};
}

// Cuts its own copy of the list. Cutting a DOOR32 file to 10 lines removes just the node line. A
// count above the list's size would add empty lines instead of failing.
std::vector<std::string> first_lines(std::vector<std::string> l, std::size_t n) {
  l.resize(n);
  return l;
}

std::vector<std::string> door_sys(const std::string& port, const std::string& secs,
                                  const std::string& mins, const std::string& gr, int lines) {
  std::vector<std::string> l = {port, "19200", "8", "4", "19200", "Y", "N", "Y", "Y",
                                "JOHN SMITH", "Springfield", "555-1234", "555-5678", "",
                                "100", "12", "01/02/24", secs, mins, gr, "24", "N", "1", "1",
                                "12/31/99", "5", "Z", "0", "0", "0", "9999"};
  for (int n = 32; n <= lines; ++n) {
    if (n == 35) l.push_back("Sam Sysop");
    else if (n == 36) l.push_back("Jsmith");
    else l.push_back("x");
  }
  // Changes nothing for 31 lines or more, since the loop has already reached the count; a smaller
  // count cuts the literal list here.
  l.resize(static_cast<std::size_t>(lines));
  return l;
}

std::vector<std::string> dorinfo(const std::string& port, const std::string& graphics) {
  return {"The Murky BBS", "SAM", "SYSOP", port, "38400 BAUD,N,8,1", "0", "BOB",
          "ROBERTS", "Nowhere, NV", graphics, "50", "45", "-1"};
}

// Values the control block must hold after the start. The descriptor is -1 unless the door is on
// telnet, and a local door has baud 0 even though the file names a speed. The user is the name in
// effect, which may be the alias; "Sysop" is expected where the file names no sysop.
struct Expect {
  CommType comm;
  int fd;
  std::uint32_t baud;
  int node;
  std::string user, alias, sysop;
  int minutes;
  bool ansi, avatar, rip;
};

TEST(DropFiles, ControlBlockAfterReadingEachFormat) {
  struct Case {
    const char* name;
    std::string file_name;
    std::vector<std::string> lines;
    // Asks, through a config file, for the alias as the user name. Rows that set it on a file
    // without an alias expect the real name to stay, not an empty one.
    bool use_alias;
    Expect e;
  } const cases[] = {
      {"door32 telnet ansi", "DOOR32.SYS", door32("2", "5", "45", "1"), false,
       {CommType::kTelnet, 5, 38400, 3, "Jane Doe", "Nightowl", "Sysop", 45, true, false, false}},
      {"door32 lower-case name, alias line", "door32.sys", door32("2", "7", "45", "1"), true,
       {CommType::kTelnet, 7, 38400, 3, "Nightowl", "Nightowl", "Sysop", 45, true, false, false}},
      {"door32 local ascii", "Door32.Sys", door32("0", "0", "20", "0"), false,
       {CommType::kLocal, -1, 0, 3, "Jane Doe", "Nightowl", "Sysop", 20, false, false, false}},
      {"door32 avatar", "DOOR32.SYS", door32("2", "5", "45", "2"), false,
       {CommType::kTelnet, 5, 38400, 3, "Jane Doe", "Nightowl", "Sysop", 45, false, true, false}},
      {"door32 rip", "DOOR32.SYS", door32("2", "5", "45", "3"), false,
       {CommType::kTelnet, 5, 38400, 3, "Jane Doe", "Nightowl", "Sysop", 45, true, false, true}},
      {"door32 max graphics as ansi", "DOOR32.SYS", door32("1", "0", "45", "4"), false,
       {CommType::kStdio, -1, 38400, 3, "Jane Doe", "Nightowl", "Sysop", 45, true, false, false}},
      {"door32 unlimited time clamped", "DOOR32.SYS", door32("2", "5", "99999999999999", "1"),
       false,
       {CommType::kTelnet, 5, 38400, 3, "Jane Doe", "Nightowl", "Sysop", kMaxMinutes, true,
        false, false}},
      {"door32 negative time", "DOOR32.SYS", door32("2", "5", "-5", "1"), false,
       {CommType::kTelnet, 5, 38400, 3, "Jane Doe", "Nightowl", "Sysop", 0, true, false, false}},
      {"door32 without node line", "DOOR32.SYS",
       first_lines(door32("2", "5", "45", "1"), 10),
       false,
       {CommType::kTelnet, 5, 38400, 0, "Jane Doe", "Nightowl", "Sysop", 45, true, false, false}},
      {"door.sys 52 lines, seconds win", "DOOR.SYS", door_sys("COM1:", "1800", "99", "GR", 52),
       false,
       {CommType::kStdio, -1, 19200, 4, "JOHN SMITH", "Jsmith", "Sam Sysop", 30, true, false,
        false}},
      {"door.sys alias line", "door.sys", door_sys("COM1:", "1800", "99", "GR", 52), true,
       {CommType::kStdio, -1, 19200, 4, "Jsmith", "Jsmith", "Sam Sysop", 30, true, false,
        false}},
      {"door.sys 31 lines: no alias, real name kept", "DOOR.SYS",
       door_sys("COM1:", "0", "25", "NG", 31), true,
       {CommType::kStdio, -1, 19200, 4, "JOHN SMITH", "", "Sysop", 25, false, false, false}},
      {"door.sys local, 7E caller", "DOOR.SYS", door_sys("COM0:", "600", "10", "7E", 31), false,
       {CommType::kLocal, -1, 0, 4, "JOHN SMITH", "", "Sysop", 10, false, false, false}},
      {"door.sys rip", "DOOR.SYS", door_sys("COM2:", "600", "10", "RIP", 31), false,
       {CommType::kStdio, -1, 19200, 4, "JOHN SMITH", "", "Sysop", 10, true, false, true}},
      {"dorinfo1 rbbs graphics 2", "DORINFO1.DEF", dorinfo("COM1", "2"), false,
       {CommType::kStdio, -1, 38400, 0, "BOB ROBERTS", "", "SAM SYSOP", 45, true, false,
        false}},
      {"dorinfo3 quickbbs graphics 1", "dorinfo3.def", dorinfo("COM2", "1"), true,
       {CommType::kStdio, -1, 38400, 0, "BOB ROBERTS", "", "SAM SYSOP", 45, true, false,
        false}},
      {"dorinfo local no graphics", "DORINFO1.DEF", dorinfo("COM0", "0"), false,
       {CommType::kLocal, -1, 0, 0, "BOB ROBERTS", "", "SAM SYSOP", 45, false, false, false}},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    dir.write(c.file_name, crlf(c.lines));
    HarnessOptions o;
    o.drop_path = dir.file(c.file_name);
    // The start is held back so that the config file can be put into the control block first;
    // setting it after door.start() would be too late to affect the name.
    o.start = false;
    DoorHarness door(o);
    if (c.use_alias) {
      dir.write("CONFIG.CFG", "; names\r\nUserNameLine alias\r\n");
      door.control().config_reader = true;
      door.control().config_file = dir.file("CONFIG.CFG");
    }
    // No value means the start returned without ending the program. The fields are worth comparing
    // only then, so a failure here stops the whole table.
    ASSERT_EQ(door.run([&] { door.start(); }), std::nullopt) << c.name;
    const DoorControl& k = door.control();
    EXPECT_EQ(k.comm_type, c.e.comm) << c.name;
    EXPECT_EQ(k.socket_fd, c.e.fd) << c.name;
    EXPECT_EQ(k.baud, c.e.baud) << c.name;
    EXPECT_EQ(k.node, c.e.node) << c.name;
    EXPECT_EQ(k.user_name, c.e.user) << c.name;
    EXPECT_EQ(k.user_alias, c.e.alias) << c.name;
    EXPECT_EQ(k.sysop_name, c.e.sysop) << c.name;
    EXPECT_EQ(k.time_left, c.e.minutes) << c.name;
    EXPECT_EQ(k.ansi, c.e.ansi) << c.name;
    EXPECT_EQ(k.avatar, c.e.avatar) << c.name;
    EXPECT_EQ(k.rip, c.e.rip) << c.name;
  }
}

// The file says node 3. The 6 is already in the control block when the start reads the file, and
// must survive it.
TEST(DropFiles, CommandLineNodeWinsOverTheFile) {
  test::TempDir dir;
  dir.write("DOOR32.SYS", crlf(door32("2", "5", "45", "1")));
  HarnessOptions o;
  o.drop_path = dir.file("DOOR32.SYS");
  o.start = false;
  DoorHarness door(o);
  door.control().node = 6;
  door.start();
  EXPECT_EQ(door.control().node, 6);
}

TEST(DropFiles, LongValuesAreCut) {
  auto lines = door32("2", "5", "45", "1");
  lines[5] = std::string(500, 'N');
  std::vector<std::string> l = lines;
  DropInfo info;
  DropFileError err;
  ASSERT_TRUE(parse_drop_file(DropFormat::kDoor32, l, info, err));
  EXPECT_EQ(info.real_name, std::string(kMaxNameLength, 'N'));
}

// The loader is given a directory here and has to pick the file itself. With both door.sys and
// door32.sys present, DOOR32 must win.
TEST(DropFiles, ADirectoryIsSearchedWhateverTheCase) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    int node;
    DropFormat format;
  } const cases[] = {
      {"door32 first", {"door.sys", "door32.sys"}, 1, DropFormat::kDoor32},
      {"mixed-case door.sys", {"Door.Sys"}, 1, DropFormat::kDoorSys},
      {"node's dorinfo", {"DORINFO1.DEF", "dorinfo4.def"}, 4, DropFormat::kDorinfo},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    for (const auto& f : c.files) {
      // Contents follow the file's name, so each file is valid for its format and a wrong pick
      // shows up as the wrong format, not as a parse error.
      DropFormat fmt = drop_format_of(f);
      dir.write(f, crlf(fmt == DropFormat::kDoor32    ? door32("0", "0", "9", "1")
                        : fmt == DropFormat::kDoorSys ? door_sys("COM0:", "0", "9", "GR", 31)
                                                      : dorinfo("COM0", "1")));
    }
    DropInfo info;
    DropFileError err;
    ASSERT_TRUE(load_drop_file(dir.path(), c.node, info, err)) << c.name << err.message;
    EXPECT_EQ(info.format, c.format) << c.name;
  }
}

TEST(DropFiles, BrokenFilesStopTheStartWithAMessage) {
  struct Case {
    const char* name;
    // Empty means that no file is written, which differs from the row with a name and no bytes:
    // that file exists and is reported as having 0 lines.
    std::string file_name;
    std::string bytes;
    const char* message_part;
  } const cases[] = {
      {"missing file", "", "", "cannot read"},
      {"door32 short", "DOOR32.SYS", crlf({"2", "5", "38400"}), "at least 10"},
      {"door32 telnet handle -1", "DOOR32.SYS", crlf(door32("2", "-1", "45", "1")),
       "socket handle"},
      {"door32 unknown comm type", "DOOR32.SYS", crlf(door32("9", "5", "45", "1")),
       "comm type"},
      {"door.sys short", "DOOR.SYS", crlf({"COM1:", "19200"}), "at least 20"},
      {"dorinfo short", "DORINFO1.DEF", crlf({"BBS"}), "at least 12"},
      {"empty file", "DOOR.SYS", "", "has 0 lines"},
      {"not a drop file name", "CHAIN.TXT", crlf({"1"}), "not a drop file"},
      {"binary garbage", "DOOR32.SYS", std::string("\xff\xfe\x00\x01", 4), "at least 10"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    // A missing file still needs a name to ask for, because the message must contain the path in
    // every row.
    std::string path = dir.file(c.file_name.empty() ? "DOOR32.SYS" : c.file_name);
    if (!c.file_name.empty()) dir.write(c.file_name, c.bytes);
    HarnessOptions o;
    o.drop_path = path;
    o.start = false;
    DoorHarness door(o);
    bool ran = false;
    door.control().before_exit = [&] { ran = true; };
    testing::internal::CaptureStderr();
    auto level = door.run([&] { door.start(); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(level, kExitStartFailure) << c.name;
    EXPECT_NE(err.find(c.message_part), std::string::npos) << c.name << ": " << err;
    EXPECT_NE(err.find(path), std::string::npos) << c.name;
    EXPECT_FALSE(ran) << c.name;  // the visit never began
  }
}

}  // namespace
}  // namespace wray::door
