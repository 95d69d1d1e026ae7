// libFuzzer entry for feed_door_input (tests/platform/door/door_feeds.h).
#include <cstdlib>

#include "door_feeds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!wray::door::feed_door_input(data, size)) std::abort();
  return 0;
}
