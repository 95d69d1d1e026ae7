// Reads of a table file through a read-only shared mapping of the whole
// file, so a search or a record read makes no system call.
//
// On Linux a MAP_SHARED mapping shows the same page-cache pages that every
// process's pwrite changes, so it hides nothing another process wrote: it
// is not a cache. The pages belong to the kernel's page cache, shared by
// every node that has the file open; the process's own memory does not grow
// with the table.
//
// The mapping reserves the whole 4 GiB a 32-bit file offset can reach, so
// it never moves while the file grows; bytes past the end the map knows are
// read only after a fresh look at the file's length. A file another program
// shortens under the mapping makes the read fail (the fault is caught), not
// the process; only bytes in the memory page where the shortened file now
// ends read as zeros, as the kernel fills that page. The catch stands in
// front of the SIGBUS handler there was at the last map(): the door puts
// its own in place at door_init, before any table is opened. When the
// mapping cannot be made, reads go to the file.
#pragma once

#include <setjmp.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace wray::table {

// Where a fault inside a guarded read jumps back to (this thread's, while
// one runs).
extern thread_local sigjmp_buf* t_fault_guard;

class FileMap {
 public:
  // The span reserved for a mapping: every offset a 32-bit file offset reaches.
  static constexpr std::uint64_t kReserve = std::uint64_t{1} << 32;

  FileMap() = default;
  ~FileMap() { unmap(); }
  FileMap(const FileMap&) = delete;
  FileMap& operator=(const FileMap&) = delete;

  // Maps fd (kept, not owned) for the reads that follow; -1 unmaps.
  // Without `mapping` (a file on a shared file system, whose mapping would
  // show this machine's stale pages) reads go to the file.
  void map(int fd, bool mapping = true);
  void unmap();
  bool mapped() const { return base_ != nullptr; }

  // True when exactly n bytes at offset were copied into out.
  bool read(void* out, std::size_t n, std::int64_t offset);
  // The little-endian 32-bit word at a 4-byte aligned offset, read as one
  // load; `acquire`: later reads are not done before it.
  bool load32(std::int64_t offset, bool acquire, std::uint32_t& out);
  // Later reads are not done before the reads already made.
  static void fence();
  // Asks the processor to fetch the bytes at offset ahead of a read (a
  // hint, which never faults, even past the file's end).
  void prefetch(std::int64_t offset, std::size_t n) const {
    if (!base_ || offset < 0 || static_cast<std::uint64_t>(offset) + n > kReserve) return;
    for (std::size_t at = 0; at < n; at += 64) __builtin_prefetch(base_ + offset + at);
  }

  // Runs look(bytes) on the n bytes at offset where they are mapped, as
  // they stand while another process may be changing them: look reads each
  // value it checks only once and neither allocates nor throws, since a
  // fault on a page the file no longer has cuts it short. False then, and
  // when the bytes are not mapped.
  template <typename Look>
  bool look_at(std::int64_t offset, std::size_t n, Look look) {
    if (!base_ || !covers(offset, n)) return false;
    const unsigned char* bytes = base_ + offset;
    if (guarded([&] { look(bytes); })) return true;
    end_ = -1;  // shortened: the next read looks at the length again
    return false;
  }

 private:
  // True when [offset, offset + n) lies inside the file and the mapping.
  bool covers(std::int64_t offset, std::size_t n);

  template <typename Read>
  static bool guarded(Read read) {
    sigjmp_buf here;
    if (sigsetjmp(here, 0) != 0) return false;
    t_fault_guard = &here;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    read();
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_fault_guard = nullptr;
    return true;
  }

  int fd_ = -1;
  const unsigned char* base_ = nullptr;
  std::int64_t end_ = 0;  // the file's length when last looked at
};

// Off: files are read with pread, as where mapping is not possible (tests).
void set_file_mapping(bool on);

}  // namespace wray::table
