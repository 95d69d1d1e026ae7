/*
 * Turns a SharedFs kind into two mount paths, or a reason why there are none, and makes a scratch
 * directory on them for one test. mounts_of looks below WRAY_MM_STATE_ROOT: the file "ready"
 * decides whether the paths are filled in, and "skip" can supply the reason otherwise. A caller
 * looks at missing first, then builds a SharedDir from the pair and checks made() before using its
 * paths.
 */
#include "multimachine/mounts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

namespace wray::test {
namespace {

struct Layout {
  const char* fixture;  // the fixture's directory below the state root
  const char* a;        // its two mounts below mnt/
  const char* b;
};

Layout layout_of(SharedFs fs) {
  switch (fs) {
    case SharedFs::kGlusterStrict: return {"gluster", "strict_a", "strict_b"};
    case SharedFs::kGlusterDefault: return {"gluster", "default_a", "default_b"};
    case SharedFs::kCeph: return {"ceph", "a", "b"};
    case SharedFs::kCephNoPageCache: return {"ceph", "c", "d"};
    case SharedFs::kLocalShared: break;
  }
  // kLocalShared ends here, but mounts_of answers that kind before it asks for a layout.
  return {"", "", ""};
}

std::string first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

const char* shared_fs_name(SharedFs fs) {
  switch (fs) {
    case SharedFs::kGlusterStrict: return "GlusterStrict";
    case SharedFs::kGlusterDefault: return "GlusterDefault";
    case SharedFs::kCeph: return "Ceph";
    case SharedFs::kCephNoPageCache: return "CephNoPageCache";
    case SharedFs::kLocalShared: return "LocalShared";
  }
  return "?";
}

MountPair mounts_of(SharedFs fs) {
  if (fs == SharedFs::kLocalShared) return {"/tmp", "/tmp", ""};
  const Layout l = layout_of(fs);
  const std::string state = std::string(WRAY_MM_STATE_ROOT) + "/" + l.fixture;
  MountPair m;
  if (::access((state + "/ready").c_str(), F_OK) != 0) {
    // An absent or empty skip file both give "", which selects the general message below.
    std::string why = first_line(state + "/skip");
    m.missing = why.empty() ? std::string("the ") + l.fixture +
                                  " fixture is not up (ctest starts it: run this test through ctest)"
                            : why;
    return m;
  }
  m.a = state + "/mnt/" + l.a;
  m.b = state + "/mnt/" + l.b;
  return m;
}

SharedDir::SharedDir(const MountPair& mounts, const std::string& name) {
  // The process id keeps two test processes using the same name apart.
  const std::string leaf = name + "-" + std::to_string(::getpid());
  a_ = mounts.a + "/" + leaf;
  b_ = mounts.b + "/" + leaf;
  // mkdir also fails on an existing directory, so made() means this object created it.
  if (::mkdir(a_.c_str(), 0775) != 0) return;
  // The other client sees a new directory at its next lookup; a client
  // that caches entries may take a moment.
  for (int i = 0; i < 200 && !made_; ++i) {
    struct stat st;
    // At most 200 tries 25 ms apart, about 5 seconds.
    made_ = ::stat(b_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!made_) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

SharedDir::~SharedDir() {
  // The error_code overload reports a failed removal without throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(a_, ignored);
}

}  // namespace wray::test
