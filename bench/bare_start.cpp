// The lower bound of the start-up benchmark: a C++ program that starts,
// writes one line and ends.
#include <cstdio>

int main() {
  std::fputs("ready\n", stdout);
  return 0;
}
