// The cost of LORD's lock-file protocol: news lines appended to LOGNOW.TXT
// each under the lock (create the lock file exclusively, append, delete it),
// against the lower bound of the same appends without the lock.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_report.h"
#include "frame/paths.h"
#include "host/host_news.h"
#include "platform/door/door.h"
#include "platform/os/dosfs.h"

namespace {

constexpr int kLines = 5000;
const char kLine[] = "`2Dan `0was gobbled by a `8Skeleton `2in the Murkdelve.\n";

template <typename F>
double seconds(F&& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  char folder[] = "/tmp/wraybench.XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string lord = std::string(folder) + "/";
  wray::path_settings().lord_dir = lord;
  wray::door_control().log_writer = false;  // the trace log is not what is measured

  const double plain = seconds([&] {
    for (int i = 0; i < kLines; ++i) wray::os::append_bytes(lord + "PLAIN.TXT", std::string(kLine));
  });
  const double locked = seconds([&] {
    for (int i = 0; i < kLines; ++i) wray::host::news_append(wray::host::kNewsTextOnly, kLine);
  });
  wray::bench::figure_info("host_news", "one news line under the lock, us (peer: plain append)",
                           locked / kLines * 1e6, plain / kLines * 1e6);
  std::filesystem::remove_all(folder);
  return wray::bench::exit_status();
}
