/*
 * Selects directory entries by a small wildcard form, and deletes or moves single files without
 * disturbing a table another process has open. delete_file and move_file first take an exclusive
 * hold on any table involved and answer kHeld when someone else has it. Other trouble gives
 * kFailed, and in both cases why carries the words for the sysop. A move is a rename where the
 * system allows it, and otherwise a copy that is compared before the original goes. The holds last
 * until the function returns, so they cover that longer route too.
 */
#include "install/sysop_files.h"

#include <fcntl.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os/dosfs.h"
#include "platform/os/file_replace.h"
#include "platform/os/shared_fs.h"

namespace wray::install {
namespace {

// Matches the whole name, ignoring case, by trying each length a wildcard could take and recursing
// on the rest. For "a#b*" and "A12Bx", # first takes 1 and fails on 2 against b, then takes 12; b
// matches B and * takes x.
bool form_matches(const char* form, const char* name) {
  for (; *form; ++form) {
    if (*form == '*') {
      for (const char* rest = name;; ++rest) {
        if (form_matches(form + 1, rest)) return true;
        // The end of the name is tried before giving up, so * may stand for nothing at all.
        if (!*rest) return false;
      }
    }
    if (*form == '#') {  // one digit, then as many more as the rest allows
      if (!std::isdigit(static_cast<unsigned char>(*name))) return false;
      for (const char* rest = name + 1;; ++rest) {
        if (form_matches(form + 1, rest)) return true;
        if (!std::isdigit(static_cast<unsigned char>(*rest))) return false;
      }
    }
    // A name that has run out gives a zero byte here, which equals no character of the form, so
    // name never moves past its end.
    if (std::tolower(static_cast<unsigned char>(*form)) != std::tolower(static_cast<unsigned char>(*name)))
      return false;
    ++name;
  }
  return *name == '\0';
}

// Holds a file exclusively for the length of one step, so that no process
// has it open while it is deleted or moved. A file that is not a table is
// not held.
class ExclusiveHold {
 public:
  explicit ExclusiveHold(const std::string& path) {
    if (!is_table_file(path) || !os::file_exists(path)) return;
    fd_ = os::open_shared(path, O_RDONLY, os::Share::kExclusive);
    // Only EBUSY means another process has the table. After any other failed open the step goes
    // ahead without a hold and reports its own result.
    held_by_other_ = fd_ < 0 && errno == EBUSY;
  }
  ~ExclusiveHold() {
    if (fd_ >= 0) os::close_file(fd_);
  }
  // A copy would close the same descriptor a second time.
  ExclusiveHold(const ExclusiveHold&) = delete;
  ExclusiveHold& operator=(const ExclusiveHold&) = delete;
  bool held_by_other() const { return held_by_other_; }

 private:
  int fd_ = -1;
  bool held_by_other_ = false;
};

// Call it straight after the failing step, before anything else can overwrite errno.
std::string system_reason() { return std::strerror(errno); }

bool same_contents(const std::string& a, const std::string& b) {
  std::string x, y;
  return os::read_file(a, x) && os::read_file(b, y) && x == y;
}

// The cross-file-system half of a move: copy (by the safe replacement of
// the target, which takes the original's mode), compare, put in place,
// delete.
FileStep copy_then_delete(const std::string& from, const std::string& to, std::string& why) {
  std::string bytes;
  // The comma operator stores the reason first and then yields the step to return; the functions
  // below use the same form.
  if (!os::read_file(from, bytes)) return why = "cannot read it: " + system_reason(), FileStep::kFailed;
  const int original = os::open_file(from, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
  os::Replacement copy;
  // Each part runs only if the one before it succeeded. The comparison reads both files again, so
  // it checks what was stored rather than the bytes in memory.
  bool ok = original >= 0 && os::begin_replacement(to, copy, original) &&
            os::write_all(copy.fd, bytes.data(), bytes.size()) && same_contents(from, copy.temp);
  if (original >= 0) os::close_descriptor(original);
  if (!ok) {
    why = "the copy in " + os::dir_name(to) + " could not be written whole";
    os::abandon_replacement(copy);
    return FileStep::kFailed;
  }
  if (!os::commit_replacement(copy)) {
    why = "the copy could not be put in place: " + system_reason();
    os::abandon_replacement(copy);
    return FileStep::kFailed;
  }
  os::abandon_replacement(copy);  // closes it; the copy is in place
  // Deleting comes last, so the original exists until its copy is in place. If the deletion fails,
  // both files remain.
  if (!os::unlink_path(from)) {
    why = "copied, but the original could not be deleted: " + system_reason();
    return FileStep::kFailed;
  }
  return FileStep::kDone;
}

}  // namespace

std::vector<std::string> match_name_form(const std::string& dir, const std::string& form, bool sockets) {
  std::vector<std::string> names;
  const os::EntryKind wanted = sockets ? os::EntryKind::kSocket : os::EntryKind::kRegular;
  for (const os::DirEntry& e : os::list_directory(dir))
    if (e.kind == wanted && form_matches(form.c_str(), e.name.c_str())) names.push_back(e.name);
  // Sorting makes the result independent of the order the directory lists its entries in; capitals
  // come before small letters.
  std::sort(names.begin(), names.end());
  return names;
}

bool is_table_file(const std::string& name) {
  // Only the last part of the path is examined, so a dot in a directory name is not taken for an
  // extension.
  const std::string base = os::base_name(name);
  const std::size_t dot = base.rfind('.');
  if (dot == std::string::npos) return false;
  const char* ext = base.c_str() + dot + 1;
  return strcasecmp(ext, "dbf") == 0 || strcasecmp(ext, "cdx") == 0 || strcasecmp(ext, "fpt") == 0;
}

FileStep delete_file(const std::string& path, std::string& why) {
  ExclusiveHold hold(path);
  if (hold.held_by_other()) return why = "in use by another process", FileStep::kHeld;
  if (!os::unlink_path(path)) return why = system_reason(), FileStep::kFailed;
  return FileStep::kDone;
}

FileStep move_file(const std::string& from, const std::string& to, std::string& why) {
  ExclusiveHold source(from);
  if (source.held_by_other()) return why = "in use by another process", FileStep::kHeld;
  ExclusiveHold target(to);
  if (target.held_by_other()) return why = to + " is in use by another process", FileStep::kHeld;
  if (os::rename_path(from, to)) return FileStep::kDone;
  // Only EXDEV, a target on another file system, leads to the copy; any other refusal is final.
  if (errno != EXDEV) return why = system_reason(), FileStep::kFailed;
  return copy_then_delete(from, to, why);
}

}  // namespace wray::install
