// libFuzzer target: the input is a FPT file opened and walked through the table layer.
#include "feed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  wray::fuzz::feed_fpt(data, size);
  return 0;
}
