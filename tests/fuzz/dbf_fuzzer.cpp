// libFuzzer target: the input is a DBF file opened and walked through the table layer.
#include "feed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  wray::fuzz::feed_dbf(data, size);
  return 0;
}
