// Reading SETUP.FIL, the plain text file that names LORD's directory, the
// shared chat directory, the bulletin directory and each node's BBS drop
// file:
//
//   line 2    LORD directory (empty when not a LORD in-game module)
//   line 4    chat directory
//   line 6    bulletin directory (empty: no bulletins)
//   line 15+n full path of node n's drop file
//
// Other lines are labels and are skipped. Lines end in CR LF (LF alone is
// accepted); trailing blanks are dropped, leading blanks kept. Lines and
// paths are taken whole, however long.
#pragma once

namespace wray {

enum class SetupReadMode : int {
  kDirectoriesAndDropFile = 1,  // also the door layer's drop-file path of this node
  kDirectories = 2,
};

enum class SetupReadResult { kRead, kMissing };

struct SetupReadOptions {
  // The sysop sits at a local console whose keyboard is standard input, so
  // the missing-file notice may wait for Enter. Off when standard input may
  // be the caller's connection.
  bool local_console = true;
  // The door layer has not started yet (start-up): nothing goes to its log,
  // which would start it; start-up logs a missing file once it has.
  bool before_door_init = false;
};

// The trace line for a missing setup file.
extern const char kSetupMissingLogLine[];

// Reads the setup file from the game directory into the directory settings
// (and, in the first mode, the drop-file path of the node in run_values()).
// A missing file leaves every setting as it was and gives kMissing after the
// notice. A file that exists but cannot be opened ends the program with exit
// code 0 (throws DoorExit) after saying so on the console.
SetupReadResult read_setup_file(SetupReadMode mode, const SetupReadOptions& options = {});

}  // namespace wray
