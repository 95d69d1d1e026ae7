/*
 * Turns an errno from a failed file call into a message naming the owner, the mode and the user
 * the game runs as. access_problem probes the file and words what it finds through file_failure,
 * which adds permission_detail's text when the refusal was about permissions.
 */
#include "platform/os/file_owner.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os/dosfs.h"

namespace wray::os {
namespace {

std::string user_name(uid_t uid) {
  // The entry lives in storage the library reuses, so the name is copied out at once. An id
  // without an entry is shown as its number.
  const passwd* pw = ::getpwuid(uid);
  return pw ? pw->pw_name : std::to_string(uid);
}

std::string group_name(gid_t gid) {
  const group* gr = ::getgrgid(gid);
  return gr ? gr->gr_name : std::to_string(gid);
}

}  // namespace

std::string permission_detail(const std::string& path, int sys_errno) {
  if (sys_errno != EACCES && sys_errno != EPERM) return "";
  std::string subject = path;
  struct stat st {};
  bool known = ::stat(path.c_str(), &st) == 0;
  if (!known) {  // a file to be made: the directory refused it
    subject = dir_name(path);
    if (subject.empty()) subject = ".";
    known = ::stat(subject.c_str(), &st) == 0;
  }
  char mode[8];
  // Masking drops the file type bits: 0100644 becomes "0644". The text is used only when a stat
  // succeeded.
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  std::string text;
  if (known) {
    text = (subject == path ? std::string("owned by ") : "its directory " + subject + " is owned by ") +
           user_name(st.st_uid) + ":" + group_name(st.st_gid) + ", mode " + mode + "; ";
  }
  // Effective ids, because opening a file is judged by those.
  return text + "the game runs as " + user_name(::geteuid()) + ":" + group_name(::getegid());
}

std::string file_failure(const std::string& path, const char* asked, int sys_errno) {
  std::string text = std::string("cannot ") + asked + " " + path + ": " + std::strerror(sys_errno);
  const std::string detail = permission_detail(path, sys_errno);
  if (!detail.empty()) text += " (" + detail + ")";
  return text;
}

std::string access_problem(const std::string& path, bool write) {
  if (::access(path.c_str(), F_OK) == 0) {
    if (::access(path.c_str(), R_OK) != 0) return file_failure(path, "read", errno);
    if (write && ::access(path.c_str(), W_OK) != 0) return file_failure(path, "write", errno);
    return "";
  }
  std::string dir = dir_name(path);
  if (dir.empty()) dir = ".";
  // ENOENT is passed explicitly, so the message carries no ownership detail.
  if (::access(dir.c_str(), F_OK) != 0) return file_failure(path, "open", ENOENT);
  // Making a file needs both write and search permission on its directory.
  if (write && ::access(dir.c_str(), W_OK | X_OK) != 0) return file_failure(path, "create", errno);
  return "";
}

}  // namespace wray::os
