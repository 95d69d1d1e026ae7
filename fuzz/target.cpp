// One libFuzzer target: WRAY_FEED names the feed (fuzz/feeds.h) it drives.
#include <cstdlib>

#include "feeds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!wray::fuzz::WRAY_FEED(data, size)) std::abort();
  return 0;
}
