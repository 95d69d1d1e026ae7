// Every module's state back as at program start, in one place: the test
// fixtures that run whole visits in one process call it between visits.
// A module with state of its own declares a reset_ function and lists it
// in the registry here (app/resets.cpp); a test holds every reset_ function
// the headers above the platform declare to that list.
#pragma once

#include <span>

namespace wray {

struct ModuleReset {
  const char* name;  // the reset function's name, as its header declares it
  void (*reset)();
};

// The registry, in the order reset_all_modules runs it.
std::span<const ModuleReset> module_resets();

void reset_all_modules();

}  // namespace wray
