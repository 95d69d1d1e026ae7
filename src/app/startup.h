// Program entry: reads the command line, fills the door layer's control
// block, opens the tables and runs one of the run forms: the sysop console,
// maintenance, the numbered-text writer, or play.
#pragma once

namespace wray::app {

// Runs the whole program; the result is the process exit code (a visit's
// errorlevel in the play forms, 0 when a sysop tool is done).
int run_program(int argc, char** argv);

}  // namespace wray::app
