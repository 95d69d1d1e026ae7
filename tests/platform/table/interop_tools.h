// Helpers for the tests that check the table files from outside: running the
// table tool and the independent xBase readers, and the canonical text form
// in which every reader's view of a table is compared.
#pragma once

#include <string>
#include <vector>

namespace wray::test {

struct CommandResult {
  int status = -1;  // exit code, or -1 when the command did not exit normally
  std::string out;  // standard output, bytes as written
};

// Runs a shell command line; standard error passes through to the test log.
CommandResult run_command(const std::string& command);

// The path quoted for the shell.
std::string shell_quoted(const std::string& path);

// build/wraydbf and the helper scripts beside these tests.
std::string wraydbf_path();
std::string script_path(const std::string& name);

// Runs wraydbf with the given arguments (already quoted as needed).
CommandResult wraydbf(const std::string& args);

// The independent readers of a table's records, each printing them in the
// canonical form through a helper script, and where each one's view differs.
struct RowReader {
  const char* name;
  std::string command;
  bool live_only;             // pgdbf leaves deleted records out
  bool memo_trailing_blanks;  // pgdbf drops a memo's trailing blanks
};
std::vector<RowReader> row_readers(const std::string& dbf);

// Perl XBase's index_dump of one tag (type "char" or "num", `extra` more
// options): each key as "key<TAB>recno" without trailing blanks, like
// wraydbf keys; `status` is its exit code.
std::vector<std::string> index_dump_keys(const std::string& cdx, const std::string& tag, const char* type,
                                         const std::string& extra, int& status);

// The file in dir whose name is base plus one of the extensions, any case
// (the table layer picks the case it creates); "" when none.
std::string find_table_file(const std::string& dir, const std::string& base,
                            const std::string& extension);

// A value in the readers' canonical form: backslash, tab, CR, LF and other
// control bytes escaped as \\ \t \r \n \xHH.
std::string canonical_escape(const std::string& bytes);
// Numbers as %.15g; "" for an empty value.
std::string canonical_number(const std::string& field_text);
std::string without_trailing_blanks(std::string s);
// s cut or blank-padded to width, as a character field holds it.
std::string padded_text(const std::string& s, size_t width);

// The lines of a text, without their line ends.
std::vector<std::string> split_lines(const std::string& text);

// "" when both lists are equal, else where they first differ (for messages).
std::string first_difference(const std::vector<std::string>& got,
                             const std::vector<std::string>& want);

}  // namespace wray::test
