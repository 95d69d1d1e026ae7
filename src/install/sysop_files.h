// File steps of the sysop's console: finding the game's own files by name
// form, and deleting, renaming and moving one file so that the step is
// tried once, said to be done only when it was, and never pulls a table
// away from a process that still has it open.
#pragma once

#include <string>
#include <vector>

namespace wray::install {

// Names in `dir` that match `form` without regard to case, sorted. In a
// form '#' stands for one or more digits (the node number of "GAME#.LOG"),
// '*' for any run of characters; everything else must match as it stands.
// Only regular files, or only sockets when `sockets` is set.
std::vector<std::string> match_name_form(const std::string& dir, const std::string& form,
                                         bool sockets = false);

// The DBF, CDX and FPT files of tables: deleted or moved only while no
// other process has them open.
bool is_table_file(const std::string& name);

enum class FileStep {
  kDone,
  kHeld,    // a table file another process has open: left as it was
  kFailed,  // the system refused; `why` says what
};

// Deletes the file (a table file only while nobody else has it open).
FileStep delete_file(const std::string& path, std::string& why);

// Renames `from` to `to`, replacing `to`. Across file systems the file is
// copied beside `to`, the copy compared with the original, put in place and
// only then the original deleted. Table files only while nobody else has
// them open (the source, and a target being replaced).
FileStep move_file(const std::string& from, const std::string& to, std::string& why);

}  // namespace wray::install
