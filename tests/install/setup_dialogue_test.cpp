// The sysop's SETUP.FIL dialogue driven by scripted keys: the file it writes,
// byte for byte, for each way through it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/data_fixture.h"
#include "data/tables.h"
#include "frame/modules.h"
#include "frame/screen.h"
#include "install/setup_dialogue.h"
#include "platform/os/dosfs.h"

namespace wray {
namespace {

const char* const kLabels[] = {
    "Line 2: Path name to LORD directory for use as IGM:",
    "Line 4: Path name to ZUZODUZE directory, must have trailing /:",
    "Line 6: Path to BULLETINS or blank. Creates wraybull.ans & wraybull.asc.",
    "Line 15 & On: Drop File Paths & Names for EACH Node, start with node 0.",
    "Blank if no node 0. If you add nodes, add an additional line for each node."};

// SETUP.FIL as the dialogue must leave it.
std::string setup_bytes(const std::string& lord, const std::string& chat, const std::string& bulletin,
                        const std::vector<std::string>& node_lines) {
  std::string s = std::string(kLabels[0]) + "\r\n" + lord + "\r\n" + kLabels[1] + "\r\n" + chat + "\r\n" +
                  kLabels[2] + "\r\n" + bulletin + "\r\n";
  for (int i = 0; i < 6; ++i) s += "Reserved for future use.\r\n";
  s += std::string(kLabels[3]) + "\r\n" + kLabels[4] + "\r\n";
  for (const std::string& line : node_lines) s += line + "\r\n";
  return s;
}

struct SetupFixture : test::GameFixture {
  SetupFixture() {
    install_colour_names();
    EXPECT_FALSE(data::open_run_tables(2).failed());  // the console's tables: the texts to show
  }
  std::optional<int> run_dialogue(const std::string& keys) {
    door->line().keys(keys);
    return door->run([] { end_run_on_failure(create_setup_file()); });
  }
  std::string setup() const { return dir.read("SETUP.FIL"); }
};

struct DialogueCase {
  const char* what;
  bool igm;
  bool native_lord;
  bool node_zero;
  int nodes;
  std::vector<std::string> node_lines;  // lines 15 on
};

const DialogueCase kCases[] = {
    {"plain door, node 0 used, two nodes", false, false, true, 2, {"/bbs/DOOR.SYS0", "/bbs/DOOR.SYS1"}},
    {"plain door, no node 0, two nodes", false, false, false, 2, {"", "/bbs/DOOR.SYS1", "/bbs/DOOR.SYS2"}},
    {"plain door, no node 0, no nodes", false, false, false, 0, {""}},
    {"plain door, node 0 used, no nodes", false, false, true, 0, {}},
    {"LORD module with LORD.EXE, node 0 used, one node", true, false, true, 1, {"/bbs/DOOR.SYS0"}},
    {"LORD module with a native lord, no node 0, one node", true, true, false, 1, {"", "/bbs/DOOR.SYS1"}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in DialogueCase's
// namespace. Without it a failing case would be shown as raw bytes.
void PrintTo(const DialogueCase& c, std::ostream* os) { *os << c.what; }

class SetupDialogue : public testing::TestWithParam<DialogueCase> {};

TEST_P(SetupDialogue, WritesTheFileByteForByte) {
  const DialogueCase& c = GetParam();
  SetupFixture f;
  const std::string lord = f.game + "LORD";
  f.dir.write(std::string("LORD/") + (c.native_lord ? "lord" : "LORD.EXE"), "program");
  std::string keys;
  if (c.igm) {
    keys += "\r" + lord + "\r";  // Enter means yes
  } else {
    keys += "n";
  }
  keys += f.game + "CHATS\r" + f.game + "BULL\r";
  keys += c.node_zero ? "y" : "n";
  keys += std::to_string(c.nodes) + "\r";
  // The first node's path typed; each later field starts from it, and the
  // last digit is changed.
  for (int i = 0; i < c.nodes; ++i) {
    keys += i == 0 ? "/bbs/DOOR.SYS" + std::to_string(c.node_zero ? 0 : 1) + "\r"
                   : "\b" + std::to_string(c.node_zero ? i : i + 1) + "\r";
  }
  EXPECT_EQ(f.run_dialogue(keys), std::nullopt);
  EXPECT_EQ(f.setup(), setup_bytes(c.igm ? lord + "/" : "", f.game + "CHATS/", f.game + "BULL/", c.node_lines));
  EXPECT_TRUE(os::dir_exists(f.game + "CHATS"));
  EXPECT_TRUE(os::dir_exists(f.game + "BULL"));
  EXPECT_EQ(path_settings().lord_dir, c.igm ? lord + "/" : "");
  EXPECT_EQ(os::file_exists(lord + "/3RDPARTY.DAT"), c.igm) << "the game joins LORD's module list";
  EXPECT_FALSE(os::file_exists(f.game + "SETUP.FIL.new"));
  if (c.nodes > 0) {
    const int last_prompt_row = 4 + 2 * (c.nodes - 1);
    const std::string prompt = f.door->row(last_prompt_row);
    const std::string number = std::to_string(c.node_zero ? c.nodes - 1 : c.nodes) + "?";
    EXPECT_EQ(prompt.substr(prompt.size() - number.size()), number) << prompt;
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, SetupDialogue, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DialogueCase>& info) {
                           // Test names may hold just letters, digits and underscores, and must be
                           // unique, so the texts in kCases have to differ after this mapping too.
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

TEST(SetupDialogue, MoreNodesThanAScreenHoldsGoOnOnAFreshScreen) {
  SetupFixture f;
  std::string keys = "n" + f.game + "CHATS\r\r" + "n12\r";
  std::vector<std::string> node_lines = {""};
  std::string previous;  // each field starts from the previous node's path
  for (int node = 1; node <= 12; ++node) {
    const std::string path = "/bbs/n" + std::to_string(node);
    keys += std::string(previous.size(), '\b') + path + "\r";
    node_lines.push_back(previous = path);
  }
  EXPECT_EQ(f.run_dialogue(keys), std::nullopt);
  EXPECT_EQ(f.setup(), setup_bytes("", f.game + "CHATS/", "", node_lines));
  // Nodes 11 and 12 were asked on rows 4 and 6 of the second screen, below
  // the lines that say how the fields start.
  EXPECT_EQ(f.door->row(4).substr(f.door->row(4).size() - 3), "11?");
  EXPECT_EQ(f.door->row(6).substr(f.door->row(6).size() - 3), "12?");
  EXPECT_EQ(f.door->row(8), "");
  EXPECT_NE(f.door->row(3).find("starts with the previous node's path"), std::string::npos) << f.door->row(3);
}

// One rule for the trailing separator: the sysop may type it or not, and
// SETUP.FIL holds the directory with one '/' at the end, the form the game
// appends file names to.
TEST(SetupDialogue, TakesADirectoryWithOrWithoutTheSeparatorAndRefusesAnEmptyChatFolder) {
  const std::pair<const char*, const char*> forms[] = {
      {"CHATS", "BULL"}, {"CHATS/", "BULL/"}, {"CHATS//", "BULL\\"},
  };
  for (const auto& [chat, bulletin] : forms) {
    SCOPED_TRACE(std::string(chat) + " " + bulletin);
    SetupFixture f;
    const std::string lord = f.game + "LORD";
    f.dir.write("LORD/LORD.EXE", "program");
    std::string keys = "\r" + lord + "/\r";  // a LORD module; LORD's directory with its '/'
    keys += "\r ";                           // an empty chat directory: refused, any key
    keys += f.game + chat + "\r";
    keys += f.game + bulletin + "\r";
    keys += "y0\r";
    EXPECT_EQ(f.run_dialogue(keys), std::nullopt);
    EXPECT_EQ(f.setup(), setup_bytes(lord + "/", f.game + "CHATS/", f.game + "BULL/", {}));
    EXPECT_TRUE(os::dir_exists(f.game + "CHATS"));
    EXPECT_TRUE(os::dir_exists(f.game + "BULL"));
    EXPECT_EQ(path_settings().lord_dir, lord + "/");
  }
}

TEST(SetupDialogue, ThreeFailedLordDirectoriesEndTheRunAndKeepTheOldFile) {
  SetupFixture f;
  const std::string old = setup_bytes("/old/lord/", "/old/chat/", "", {""});
  f.dir.write("SETUP.FIL", old);
  const std::string nowhere = f.game + "NOLORD";
  // Yes; the first entry; ready; Enter twice more on the kept entry; any key.
  testing::internal::CaptureStderr();
  std::optional<int> end = f.run_dialogue("y" + nowhere + "\ry\r\r\r ");
  const std::string console = testing::internal::GetCapturedStderr();
  // Errorlevel 0 in place of nullopt shows that the dialogue ended the run and did not return.
  EXPECT_EQ(end, 0);
  EXPECT_EQ(f.setup(), old) << "a dialogue given up leaves the sysop's file as it was";
  EXPECT_NE(console.find("ALERT ALERT! 2 more Tries!"), std::string::npos) << console;
  EXPECT_NE(console.find("ALERT ALERT! 1 more Tries!"), std::string::npos) << console;
  EXPECT_EQ(f.door->sent().find("ALERT"), std::string::npos) << "the alert is the sysop's alone";
  // The later tries started from the first entry with its separator added.
  EXPECT_EQ(f.door->row(3), "    " + nowhere + "/") << "the question's words are gone from the field's row";
  EXPECT_NE(f.door->row(4), "");  // the failure notice
  EXPECT_NE(f.door->row(5), "");
  EXPECT_EQ(path_settings().lord_dir, "");

  // With no file before, none is left behind.
  SetupFixture fresh;
  testing::internal::CaptureStderr();
  EXPECT_EQ(fresh.run_dialogue("y" + nowhere + "\ry\r\r\r "), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(os::file_exists(fresh.game + "SETUP.FIL"));
}

TEST(SetupDialogue, PathFieldsTakeTheWholeLine) {
  SetupFixture f;
  // Columns 5 to 78 hold 74 characters; a 75th is not taken.
  ASSERT_LT(f.game.size(), 50u);
  // The assertion above keeps this unsigned subtraction from wrapping and leaves at least 25
  // letters to add.
  const std::string deep = f.game + std::string(74 - f.game.size(), 'd');
  EXPECT_EQ(f.run_dialogue("n" + deep + "e\r\ry0\r"), std::nullopt);
  // The e is dropped as the 75th character, while the separator is added after the field is read,
  // so the stored line has 75 characters.
  EXPECT_EQ(f.setup(), setup_bytes("", deep + "/", "", {}));
  EXPECT_TRUE(os::dir_exists(deep));
}

}  // namespace
}  // namespace wray
