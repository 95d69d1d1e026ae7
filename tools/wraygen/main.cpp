// wraygen: builds the shipped game files from the text sources in content/.
//
//   wraygen CONTENT_DIR GAME_DIR [--demo-setup]
#include <cstdio>
#include <cstring>

#include "generate.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--demo-setup") != 0)) {
    std::fprintf(stderr, "usage: %s CONTENT_DIR GAME_DIR [--demo-setup]\n", argv[0]);
    return 2;
  }
  wray::gen::GenerateOptions options;
  options.content_dir = argv[1];
  options.game_dir = argv[2];
  options.demo_setup = argc == 4;
  return wray::gen::generate(options, stderr);
}
