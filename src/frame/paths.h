// The four directory settings and the path builder every module uses to name
// its files. A set directory ends with the path separator and a file name is
// appended to it with no separator; an empty directory means the current
// directory, which start-up makes the game directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wray {

enum PathKind : int {
  kLordDir = 1,      // LORD's files (SETUP.FIL line 2)
  kGameDir = 2,      // the program, its tables, art and SETUP.FIL
  kChatDir = 3,      // tables shared with the sibling doors (line 4)
  kBulletinDir = 4,  // score bulletins, empty for none (line 6)
};

struct PathSettings {
  std::string lord_dir;
  std::string game_dir;
  std::string chat_dir;
  std::string bulletin_dir;
  // The program file is the installer copy (`instwray`).
  bool install_copy = false;
  // The directories start-up looked in for SETUP.FIL, in order, for the
  // notice when none holds it.
  std::vector<std::string> searched_dirs;
  // Where build_path writes; callers use the result before the next call.
  std::string path_buffer;
};

PathSettings& path_settings();
void reset_path_settings();

// Directory of the kind (1 to 4) followed by `name`, in path_buffer; an
// unknown kind gives the name alone.
const std::string& build_path(std::string_view name, int kind);

// Sets game_dir to the directory of the program file at `program_path`
// (absolute, ending with the separator) and install_copy when the file is
// the installer copy. A bare name (found through PATH) is looked up as the
// running program's own file.
void derive_game_dir(const std::string& program_path);

// Chooses game_dir: the directory the sysop named (`-d DIR`), else the
// first of the program's own directory and the working directory that
// holds SETUP.FIL (a packaged program lives apart from its games); with
// neither, the program's directory when it holds the talk table, else the
// working directory. Sets install_copy as derive_game_dir does and
// searched_dirs to the places looked in.
void choose_game_dir(const std::string& program_path, const std::string& named_dir);

}  // namespace wray
