// Records the seam's file calls in the order they are made (the real calls
// do the work): which path each descriptor was opened on, the syncs, the
// renames. Tests read the order of durability steps from it.
#pragma once

#include <string>
#include <vector>

#include "platform/os/system_calls.h"

namespace wray::test {

struct LoggedCall {
  std::string name;  // "open", "fsync", "fdatasync", "rename", "close"
  std::string path;  // opened, synced or closed (by its descriptor), or the rename's target
};

// Installs the recording table while it lives.
class CallLog {
 public:
  CallLog();
  ~CallLog();
  CallLog(const CallLog&) = delete;
  CallLog& operator=(const CallLog&) = delete;
  const std::vector<LoggedCall>& calls() const;
  // Whether every rename onto a file came after an fsync (or fdatasync) of
  // the renamed file's descriptor and was followed by an fsync of the
  // target's directory; `why` names the first rename that was not.
  bool every_rename_is_durable(std::string& why) const;
};

}  // namespace wray::test
