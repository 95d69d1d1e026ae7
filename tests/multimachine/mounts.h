// The shared game directories the cross-mount tests run in: one directory
// seen through two mounts (two clients with caches of their own, as two
// machines would have), made by shared_fs.sh as a ctest fixture.
#pragma once

#include <ostream>
#include <string>

namespace wray::test {

enum class SharedFs {
  kGlusterStrict,   // GlusterFS, performance translators off, direct I/O, no timeouts
  kGlusterDefault,  // GlusterFS with the client's default caches
  kCeph,            // CephFS through two ceph-fuse clients with default settings
  kCephNoPageCache, // CephFS through two ceph-fuse clients with fuse_disable_pagecache
  kLocalShared,     // a local directory, both "mounts" the same path, in the shared mode
};

const char* shared_fs_name(SharedFs fs);
// For gtest's names of the parameterised cases.
inline void PrintTo(SharedFs fs, std::ostream* os) { *os << shared_fs_name(fs); }

struct MountPair {
  std::string a, b;     // the same directory through each mount
  std::string missing;  // why there is none ("" when there is)
};

// The fixture's two mounts of `fs`, or why they are not there.
MountPair mounts_of(SharedFs fs);

// A fresh directory of its own on the shared file system for one test,
// seen through both mounts; removed with everything in it at the end.
class SharedDir {
 public:
  SharedDir(const MountPair& mounts, const std::string& name);
  ~SharedDir();
  SharedDir(const SharedDir&) = delete;
  SharedDir& operator=(const SharedDir&) = delete;

  bool made() const { return made_; }
  // A file's path through mount A or B.
  std::string a(const std::string& file) const { return a_ + "/" + file; }
  std::string b(const std::string& file) const { return b_ + "/" + file; }

 private:
  std::string a_, b_;
  bool made_ = false;
};

}  // namespace wray::test
