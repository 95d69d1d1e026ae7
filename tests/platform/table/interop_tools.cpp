/*
 * Runs outside commands and brings what they print into one text form, so that tests can compare
 * several readers' views of a table. The helpers that run a program build a shell line from quoted
 * paths and pass it to run_command, which collects the output and the exit code. The text helpers
 * then split that output into lines, trim, pad or escape values, and report the first place where
 * two lists part.
 */
#include "interop_tools.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "platform/os/dosfs.h"

namespace wray::test {

CommandResult run_command(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  // The default status of -1 stays, so a shell that could not be started looks like a command that
  // ended abnormally.
  if (!pipe) return result;
  // The output is appended by length and not as a C string, so zero bytes in it survive.
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  int status = ::pclose(pipe);
  if (status != -1 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

std::string shell_quoted(const std::string& path) {
  std::string q = "'";
  for (char c : path) {
    // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
    // quote added and the string reopened: it's becomes 'it'\''s'.
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

std::string wraydbf_path() { return std::string(WRAY_BINARY_DIR) + "/wraydbf"; }

std::string script_path(const std::string& name) {
  return std::string(WRAY_SOURCE_DIR) + "/tests/platform/table/scripts/" + name;
}

std::vector<RowReader> row_readers(const std::string& dbf) {
  // One script serves two readers, chosen by its first argument. It is started by its path alone,
  // so it must be executable.
  std::string rows = shell_quoted(script_path("py_rows.py"));
  return {
      {"Perl XBase", "perl " + shell_quoted(script_path("xbase_rows.pl")) + " " + shell_quoted(dbf), false, true},
      {"python3-dbf", rows + " dbf " + shell_quoted(dbf), false, true},
      {"pgdbf", rows + " pgdbf " + shell_quoted(dbf), true, false},
  };
}

std::vector<std::string> index_dump_keys(const std::string& cdx, const std::string& tag, const char* type,
                                         const std::string& extra, int& status) {
  CommandResult r = run_command("index_dump --type=" + std::string(type) + " " + extra + " " + shell_quoted(cdx) +
                                " " + tag);
  status = r.status;
  std::vector<std::string> lines;
  for (const std::string& line : split_lines(r.out)) {  // "key recno"
    // The last blank is the separator, because a key may hold blanks itself: "Al Bo 12" gives the
    // key "Al Bo" and record 12.
    size_t space = line.rfind(' ');
    if (space == std::string::npos) {
      // A line without a blank stays in the list, so a comparison shows it.
      lines.push_back("unparsed: " + line);
      continue;
    }
    lines.push_back(without_trailing_blanks(line.substr(0, space)) + "\t" + line.substr(space + 1));
  }
  return lines;
}

CommandResult wraydbf(const std::string& args) {
  return run_command(shell_quoted(wraydbf_path()) + " " + args);
}

std::string find_table_file(const std::string& dir, const std::string& base,
                            const std::string& extension) {
  std::vector<std::string> names = os::find_files(dir, base + extension);
  return names.empty() ? "" : os::join_path(dir, names.front());
}

std::string canonical_escape(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string canonical_number(const std::string& field_text) {
  // Without this test a blank field would come out as "0", the same as a stored zero.
  if (field_text.find_first_not_of(' ') == std::string::npos) return "";
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", std::strtod(field_text.c_str(), nullptr));
  return text;
}

std::string without_trailing_blanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string padded_text(const std::string& s, size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line end still counts, while a final line end adds no empty line:
    // "a\n\nb\n" gives "a", "" and "b".
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string first_difference(const std::vector<std::string>& got,
                             const std::vector<std::string>& want) {
  for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
    if (got[i] != want[i]) {
      return "line " + std::to_string(i + 1) + ": got [" + got[i] + "], want [" + want[i] + "]";
    }
  }
  // Reached when one list is the beginning of the other.
  if (got.size() != want.size()) {
    return "got " + std::to_string(got.size()) + " lines, want " + std::to_string(want.size());
  }
  return "";
}

}  // namespace wray::test
