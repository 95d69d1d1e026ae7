// Processes of this machine, as the program asks about them.
#pragma once

namespace wray::os {

// This process's number.
int process_id();

// Whether a process with this number runs on this machine (one of another
// user counts: the system refusing to signal it proves it is there).
// Numbers below 1 name no process.
bool process_running(int pid);

}  // namespace wray::os
