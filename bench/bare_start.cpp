// The lower bound of the start-up benchmark: a C++ program with its
// runtime (the C++ library, as the game has it) that starts, writes one
// line and ends.
#include <iostream>
#include <string>

int main() {
  std::string line = "ready";
  std::cout << line << '\n';
  return 0;
}
