// The memory a process spends on one open table, at 1,000 and at 100,000
// records: heap in use and the process's own resident memory grown by
// opening the table, walking a tag and seeking, and apart from them the
// pages of the table's files it maps (the kernel's page cache, shared by
// every process that has the table open, not the process's own). Each size
// is measured in a fresh child process. The peer is the small table: the
// ratio shows whether memory grows with the table; the goal is under 5 KiB
// of heap per open table.
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "table_fixture.h"

// Heap in use, counted exactly: every block the program takes through
// operator new, by its usable size, until it is given back.
long g_live_bytes = 0;

void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  g_live_bytes += static_cast<long>(malloc_usable_size(p));
  return p;
}
void operator delete(void* p) noexcept {
  if (p) g_live_bytes -= static_cast<long>(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace wray::bench {
namespace {

// Resident kilobytes of one kind from /proc/self/status: "RssAnon:" is the
// process's own memory, "RssFile:" file pages it maps (shared with every
// process that maps the same file, and dropped by the kernel at will).
// Read with plain system calls into a stack buffer, so the measuring
// itself takes nothing from the heap.
long status_kb(const char* field) {
  char text[4096];
  int fd = ::open("/proc/self/status", O_RDONLY);
  if (fd < 0) return 0;
  ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  text[n > 0 ? n : 0] = '\0';
  const char* at = std::strstr(text, field);
  return at ? std::atol(at + std::strlen(field)) : 0;
}

struct Usage {
  long heap_bytes = 0;
  long anon_kb = 0;
  long file_kb = 0;
};

// In a child: the growth from opening and using the table.
Usage measure(const std::string& path, int records) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    TableSettings s;
    session_settings(s);
    // What a process sets up once (on its first open) is not the table's.
    table_close(table_open(s, path));
    long anon0 = status_kb("RssAnon:"), file0 = status_kb("RssFile:");
    long heap0 = g_live_bytes;
    Table* t = table_open(s, path);
    Usage u;
    if (t) {
      table_select_tag(t, table_tag(t, "TAG_P_NAME"));
      for (table_top(t); !table_eof(t); table_skip(t, 1)) {
      }
      for (int i = 0; i < records; i += records / 100) table_seek(t, player_name(i));
      u.heap_bytes = g_live_bytes - heap0;
      u.anon_kb = status_kb("RssAnon:") - anon0;
      u.file_kb = status_kb("RssFile:") - file0;
    }
    if (::write(fds[1], &u, sizeof u) != sizeof u) ::_exit(1);
    ::_exit(0);
  }
  ::close(fds[1]);
  Usage u;
  if (::read(fds[0], &u, sizeof u) != sizeof u) u = {};
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return u;
}

}  // namespace
}  // namespace wray::bench

int main(int argc, char** argv) {
  using namespace wray::bench;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DATA_DIR\n", argv[0]);
    return 2;
  }
  const char* bench = "table_memory";
  Usage small = measure(players_table(argv[1], 1000), 1000);
  Usage large = measure(players_table(argv[1], 100000), 100000);
  if (small.heap_bytes <= 0) run_invalid(bench, "no heap use measured");
  // The small table is the peer: memory must not grow with the table.
  figure_limit(bench, "heap per open table, 100,000 records, KiB", large.heap_bytes / 1024.0,
               small.heap_bytes / 1024.0, 5);
  figure_info(bench, "own resident memory grown, KiB", static_cast<double>(large.anon_kb),
              static_cast<double>(small.anon_kb));
  figure_info(bench, "mapped file pages resident (page cache), KiB", static_cast<double>(large.file_kb),
              static_cast<double>(small.file_kb));
  return exit_status();
}
