// libFuzzer entry for feed_telnet (tests/platform/door/door_feeds.h).
#include <cstdlib>

#include "door_feeds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!wray::door::feed_telnet(data, size)) std::abort();
  return 0;
}
