// What every program of the game answers to --help and --version: the usage
// on standard output with exit code 0, and one version, the build's (CMake's
// project version, passed in as WRAY_VERSION by the wray_version target).
#pragma once

#include <cstdio>
#include <cstring>

#ifndef WRAY_VERSION
#error "WRAY_VERSION comes from the build: link the wray_version target"
#endif

namespace wray {

inline constexpr char kBuildVersion[] = WRAY_VERSION;

// The exit code of a program given arguments it does not take.
inline constexpr int kExitUsage = 2;

enum class StandardOption { kNone, kHelp, kVersion };

inline StandardOption standard_option(const char* arg) {
  if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) return StandardOption::kHelp;
  if (std::strcmp(arg, "--version") == 0) return StandardOption::kVersion;
  return StandardOption::kNone;
}

// The first --help or --version among the arguments (for tools whose
// arguments are never free text).
inline StandardOption find_standard_option(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const StandardOption option = standard_option(argv[i]);
    if (option != StandardOption::kNone) return option;
  }
  return StandardOption::kNone;
}

inline void print_version(const char* program) {
  std::printf("%s (Wraylen of the Murkdelve) %s\n", program, kBuildVersion);
}

}  // namespace wray
