// Whether this run may write a table's files, asked before it changes
// anything: a table the BBS's user cannot write (left by a test run as root)
// is otherwise opened read-only and fails at its first change, naming no
// file. The answer names the file, what was asked and the system's reason,
// with the file's owner and the user the game runs as.
#pragma once

#include <string>

#include "frame/outcome.h"
#include "platform/table/table.h"

namespace wray::data {

// Exit codes of a run that ended on a file (documented in the README):
constexpr int kExitNoAccess = 7;     // a table, log or shared file the run needs cannot be opened or written
constexpr int kExitTableError = 8;   // a table operation failed (the message names the file and the cause)

// The first file of the table at `path` (without ".dbf") this process
// cannot write: the data file, its index and memo files when they are
// there, and with `directory` also the directory a pack or create puts its
// new files in. "" when every one is writable.
std::string first_unwritable_file(const std::string& path, bool directory);

// The console's and the log's line for it: "cannot write FILE: Permission
// denied (owned by root:root, mode 0644; the game runs as bbs:bbs)".
std::string unwritable_message(const std::string& file);

struct TableSchema;

// A table a door run writes (players, news, the chatter board and the shared
// chat tables) whose files this user cannot write ends the run before it
// changes anything: the caller gets kNotAvailableLine, the console and the
// log the file and the cause; the Outcome stops the run with exit code
// kExitNoAccess. Other tables pass.
Outcome refuse_unwritable_table(const TableSchema& schema, const std::string& path);

// A table error in words, with the owner and the running user when the
// system refused the file; a change refused because the table could only
// be opened read-only names the file and why it is not writable.
std::string table_failure_text(const TableResult& r);

// The line the caller gets when the game's files fail it.
inline constexpr const char kNotAvailableLine[] =
    "\n\rThe game is not available right now. Please tell the sysop.\n\r";

}  // namespace wray::data
