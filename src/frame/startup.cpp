#include "frame/startup.h"

#include <cstdio>

namespace wray::frame {

// Start-up grows here as the frame lands; until then the program says so.
int run_program(int /*argc*/, char** /*argv*/) {
  std::fprintf(stderr, "wray: start-up is not built yet\n");
  return 1;
}

}  // namespace wray::frame
