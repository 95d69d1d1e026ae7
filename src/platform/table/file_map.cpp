#include "platform/table/file_map.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "platform/os/mapping.h"
#include "platform/table/file_io.h"

namespace wray::table {
namespace {

// Every offset of these formats is 32 bits wide.
bool g_mapping = sizeof(void*) >= 8;

struct sigaction g_previous;  // the handler this one stands in front of

// A fault inside a guarded read (a page past the end of a file that was
// shortened under the mapping) jumps back to the read, which fails. A
// SIGBUS sent by a process (si_code <= 0) is never the read's.
void on_bus(int sig, siginfo_t* info, void*) {
  if (sigjmp_buf* guard = t_fault_guard; guard && info->si_code > 0) {
    t_fault_guard = nullptr;
    siglongjmp(*guard, 1);
  }
  // Not one of our reads: the handler from before takes it. A fault
  // happens again when this returns; a sent signal is sent again.
  sigaction(sig, &g_previous, nullptr);
  if (info->si_code <= 0) raise(sig);
}

void install_guard() {
  struct sigaction now;
  if (sigaction(SIGBUS, nullptr, &now) != 0) return;
  if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == on_bus) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = on_bus;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;  // SIGBUS is not left blocked after the jump
  g_previous = now;
  sigaction(SIGBUS, &sa, nullptr);
}

std::uint32_t from_le(std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) return __builtin_bswap32(v);
  return v;
}

}  // namespace

thread_local sigjmp_buf* t_fault_guard = nullptr;

void set_file_mapping(bool on) { g_mapping = on && sizeof(void*) >= 8; }

void FileMap::map(int fd, bool mapping) {
  unmap();
  fd_ = fd;
  if (fd < 0 || !g_mapping || !mapping) return;
  install_guard();
  base_ = os::map_for_reading(fd, static_cast<std::size_t>(kReserve));
}

void FileMap::unmap() {
  os::unmap(base_, static_cast<std::size_t>(kReserve));
  base_ = nullptr;
  fd_ = -1;
  end_ = 0;
}

bool FileMap::covers(std::int64_t offset, std::size_t n) {
  if (offset < 0 || static_cast<std::uint64_t>(offset) + n > kReserve) return false;
  std::int64_t last = offset + static_cast<std::int64_t>(n);
  if (last > end_) end_ = file_length(fd_);  // the file may have grown since
  return last <= end_;
}

bool FileMap::read(void* out, std::size_t n, std::int64_t offset) {
  if (!base_) return fd_ >= 0 && read_at(fd_, out, n, offset);
  return look_at(offset, n, [&](const unsigned char* bytes) { std::memcpy(out, bytes, n); });
}

bool FileMap::load32(std::int64_t offset, bool acquire, std::uint32_t& out) {
  if (offset % 4) return false;
  std::uint32_t v = 0;
  if (!base_) {
    if (fd_ < 0 || !read_at(fd_, &v, 4, offset)) return false;
  } else {
    bool ok = look_at(offset, 4, [&](const unsigned char* bytes) {
      const auto* word = reinterpret_cast<const std::uint32_t*>(bytes);
      v = acquire ? __atomic_load_n(word, __ATOMIC_ACQUIRE) : __atomic_load_n(word, __ATOMIC_RELAXED);
    });
    if (!ok) return false;
  }
  out = from_le(v);
  return true;
}

void FileMap::fence() { std::atomic_thread_fence(std::memory_order_acquire); }

}  // namespace wray::table
