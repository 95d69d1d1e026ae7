// A fresh game for one fuzz input: game/, lord/ and chat/ folders emptied
// under the scratch directory, every module's state as at program start,
// the directory settings pointing there, the LORD form on node 3, and the
// door layer started on a scripted caller whose keys are given (the caller
// hangs up when they run out, so nothing waits).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/door/door_testing.h"

namespace wray::fuzz {

class Stage {
 public:
  explicit Stage(const std::string& keys = "", bool shipped_tables = false);
  ~Stage();
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  std::string game(const std::string& name) const { return root_ + "/game/" + name; }
  std::string lord(const std::string& name) const { return root_ + "/lord/" + name; }
  std::string chat(const std::string& name) const { return root_ + "/chat/" + name; }
  door::DoorHarness& door() { return *door_; }
  // Runs fn; the errorlevel when it ended the visit, else nullopt.
  std::optional<int> run(const std::function<void()>& fn) { return door_->run(fn); }
  // The cursor is on the 80 by 25 screen.
  bool screen_sane() const;

 private:
  std::string root_;
  std::unique_ptr<door::DoorHarness> door_;
};

}  // namespace wray::fuzz
