// The sysop's dialogue that writes SETUP.FIL, and the file's layout.
//
// SETUP.FIL is CR LF text: labels on the odd lines up to 13, the LORD
// directory on line 2, the chat directory on line 4, the bulletin directory
// on line 6, and from line 15 on the BBS drop file of each node, node 0
// first (an empty line 15 when the BBS has no node 0).
#pragma once

#include <string>
#include <vector>

#include "frame/outcome.h"

namespace wray {

inline constexpr const char* kSetupFileName = "SETUP.FIL";
inline constexpr const char* kSetupLordLabel = "Line 2: Path name to LORD directory for use as IGM:";
inline constexpr const char* kSetupChatLabel =
    "Line 4: Path name to ZUZODUZE directory, must have trailing /:";
inline constexpr const char* kSetupBulletinLabel =
    "Line 6: Path to BULLETINS or blank. Creates wraybull.ans & wraybull.asc.";
inline constexpr const char* kSetupReserved = "Reserved for future use.";
inline constexpr int kSetupReservedLines = 6;
inline constexpr const char* kSetupNodesLabel =
    "Line 15 & On: Drop File Paths & Names for EACH Node, start with node 0.";
inline constexpr const char* kSetupNodesNote =
    "Blank if no node 0. If you add nodes, add an additional line for each node.";

// What the dialogue gathers. Directories end with the separator when set:
// the sysop may type them with or without it.
struct SetupAnswers {
  std::string lord_dir;      // empty: not used as a LORD in-game module
  std::string chat_dir;
  std::string bulletin_dir;  // empty: no score bulletins
  bool node_zero = false;    // the BBS has a node 0
  std::vector<std::string> drop_files;  // one per node, in node order
};

// The file's lines, without line ends.
inline std::vector<std::string> setup_file_lines(const SetupAnswers& a) {
  std::vector<std::string> lines = {kSetupLordLabel,     a.lord_dir,       kSetupChatLabel,
                                    a.chat_dir,          kSetupBulletinLabel, a.bulletin_dir};
  for (int i = 0; i < kSetupReservedLines; ++i) lines.push_back(kSetupReserved);
  lines.push_back(kSetupNodesLabel);
  lines.push_back(kSetupNodesNote);
  if (!a.node_zero) lines.push_back("");
  for (const std::string& path : a.drop_files) lines.push_back(path);
  return lines;
}

// The interactive dialogue (the install menu's first choice): asks for the
// LORD directory (three tries to find LORD's program there), the chat and
// bulletin directories (created when missing) and each node's drop file,
// then writes SETUP.FIL in the game directory. The file is replaced only
// when the dialogue completes, so a sysop who gives up keeps the old one;
// one who finds no LORD in three tries stops the run (exit code 0).
Outcome create_setup_file();

}  // namespace wray
