/*
 * Tests whether the process may write a table's files and words the reason when it may not.
 * refuse_unwritable_table probes with first_unwritable_file, phrases the cause with
 * unwritable_message and returns a stopping Outcome; table_failure_text phrases errors that have
 * already happened. Both wordings read errno straight after an access check, so no other call may
 * slip in between.
 */
#include "data/table_access.h"

#include <unistd.h>

#include <cerrno>

#include "data/table_schemas.h"
#include "frame/local_console.h"
#include "platform/door/door.h"
#include "platform/os/dosfs.h"
#include "platform/os/file_owner.h"

namespace wray::data {
namespace {

bool writable(const std::string& file) { return os::can_access(file, W_OK); }

}  // namespace

std::string first_unwritable_file(const std::string& path, bool directory) {
  for (const char* ext : {".dbf", ".cdx", ".fpt"}) {
    const std::string file = os::resolve_path(path + ext);
    if (os::file_exists(file) && !writable(file)) return file;
  }
  const std::string dir = os::dir_name(os::resolve_path(path + ".dbf"));
  if (directory && !writable(dir)) return dir;
  return "";
}

std::string unwritable_message(const std::string& file) {
  // Asks again because errno from the first probe may be gone by now; if the file has become
  // writable meanwhile, EACCES is reported.
  const int why = os::can_access(file, W_OK) ? 0 : errno;
  return os::file_failure(file, "write", why == 0 ? EACCES : why);
}

std::string table_failure_text(const TableResult& r) {
  if (r.code == kTableErrReadOnly && !r.file.empty() && !writable(r.file))
    return os::file_failure(r.file, "write", errno);
  std::string text = table_result_text(r);
  const std::string detail = os::permission_detail(r.file, r.sys_errno);
  if (!detail.empty()) text += " (" + detail + ")";
  return text;
}

Outcome refuse_unwritable_table(const TableSchema& schema, const std::string& path) {
  constexpr const TableSchema* kWritten[] = {&kPlayersTable, &kNewsTable,  &kChatTable,
                                             &kZuzoduzeTable, &kPhoneTable, &kMessageTable};
  bool written = false;
  // Compared by address, so `schema` must be the catalogue's own object; a copy would pass
  // unchecked.
  for (const TableSchema* w : kWritten) written = written || w == &schema;
  if (!written) return Outcome::done();
  const std::string file = first_unwritable_file(path, false);
  if (file.empty()) return Outcome::done();
  const std::string why = unwritable_message(file);
  door_printf("%s", kNotAvailableLine);
  console_printf("The game cannot run: %s.\n", why.c_str());
  door_log_write("The game cannot run: " + why + ".");
  TableResult cause;
  cause.code = kTableErrReadOnly;
  cause.file = file;
  cause.operation = "write";
  return Outcome::stop(kExitNoAccess, cause);
}

}  // namespace wray::data
