// Invariants the code keeps, checked where asserts are live (the Debug
// build, which the sanitizer half of `make test` is) and compiled out where
// NDEBUG is defined (the normal and the benchmark builds).
//
// WRAY_INVARIANT(fault) takes an expression naming what is broken: a
// null or empty text when all is well. A non-empty one is printed with the
// place that checked it, and the program aborts, as a failed assert does.
// Only what this code itself makes is checked so: damage read from a file
// is an error the caller gets back, never an invariant.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace wray {

[[noreturn]] inline void invariant_broken(const char* fault, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, fault);
  std::abort();
}

inline void check_invariant(const char* fault, const char* file, int line) {
  if (fault && *fault) invariant_broken(fault, file, line);
}
inline void check_invariant(const std::string& fault, const char* file, int line) {
  if (!fault.empty()) invariant_broken(fault.c_str(), file, line);
}

// True where WRAY_INVARIANT checks (for tests that show a check fires).
#ifdef NDEBUG
inline constexpr bool kInvariantsChecked = false;
#define WRAY_INVARIANT(fault) ((void)0)
#else
inline constexpr bool kInvariantsChecked = true;
#define WRAY_INVARIANT(fault) ::wray::check_invariant((fault), __FILE__, __LINE__)
#endif

}  // namespace wray
