// wraygen: builds the shipped game files from the text sources in content/.
//
//   wraygen CONTENT_DIR GAME_DIR [--demo-setup]
#include <cstdio>
#include <cstring>

#include "generate.h"
#include "program_info.h"

namespace {
constexpr const char kUsage[] =
    "usage: wraygen CONTENT_DIR GAME_DIR [--demo-setup]\n"
    "       wraygen --help | --version\n"
    "Builds the talk and quest tables, art and help files in GAME_DIR from the\n"
    "text sources in CONTENT_DIR; --demo-setup also writes a SETUP.FIL for the\n"
    "demo directory when there is none.\n";
}

int main(int argc, char** argv) {
  switch (wray::find_standard_option(argc, argv)) {
    case wray::StandardOption::kHelp: std::fputs(kUsage, stdout); return 0;
    case wray::StandardOption::kVersion: wray::print_version("wraygen"); return 0;
    case wray::StandardOption::kNone: break;
  }
  // The argc == 4 test comes before argv[3] is read, so strcmp runs only when that argument
  // exists. A misplaced or misspelt option ends here with exit code 2, apart from the 1 that
  // generate returns for refused sources or failed writes.
  if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--demo-setup") != 0)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  wray::gen::GenerateOptions options;
  options.content_dir = argv[1];
  options.game_dir = argv[2];
  // The check above let a third argument through only if it was --demo-setup, so the count alone
  // decides.
  options.demo_setup = argc == 4;
  return wray::gen::generate(options, stderr);
}
