// libFuzzer entry for feed_drop_file (tests/platform/door/door_feeds.h).
#include <cstdlib>

#include "door_feeds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!wray::door::feed_drop_file(data, size)) std::abort();
  return 0;
}
