// The whole build step: reads every content source, refuses broken ones
// with their place, and fills a game directory with the shipped files.
#pragma once

#include <cstdio>
#include <string>

namespace wray::gen {

struct GenerateOptions {
  std::string content_dir;  // holds talk/, maps/, art/ and help/
  std::string game_dir;     // where the shipped files go
  // Also write a SETUP.FIL naming chat and bulletin folders inside game_dir
  // (when none is there yet), for a ready demo directory.
  bool demo_setup = false;
};

// 0 when everything was written; 1 after refusals (nothing is written
// then) or a failed write. Refusals and notes go to `report`.
int generate(const GenerateOptions& options, std::FILE* report);

}  // namespace wray::gen
