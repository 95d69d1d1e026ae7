// Program entry: reads the command line, picks the run form and runs it.
#pragma once

namespace wray::frame {

// Runs the whole program; the result is the process exit code.
int run_program(int argc, char** argv);

}  // namespace wray::frame
