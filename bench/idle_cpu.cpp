// Idle CPU of a node waiting for a key: doordemo runs as a stdio door whose
// caller types nothing for five seconds, beside `cat` blocked on the same
// kind of pipe (the lower bound: a process that only sleeps in read). The
// goal is under 0.1% of one core.
//
//   bench_idle_cpu <doordemo> [seconds]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Run {
  pid_t pid;
  int in_write;
};

Run start(const char* prog, const char* arg1, const char* arg2, int out_fd) {
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) std::exit(1);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out_fd, 1);
    execl(prog, prog, arg1, arg2, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  return {pid, in[1]};
}

// CPU seconds the child used, after ending its input and reaping it.
double finish(Run r) {
  close(r.in_write);
  int status;
  rusage ru{};
  wait4(r.pid, &status, 0, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <doordemo> [seconds]\n", argv[0]);
    return 2;
  }
  int seconds = argc > 2 ? std::atoi(argv[2]) : 5;
  char dir[] = "/tmp/wraybench.XXXXXX";
  if (!mkdtemp(dir)) return 1;
  std::string drop = std::string(dir) + "/DOOR.SYS";
  FILE* f = std::fopen(drop.c_str(), "w");
  const char* lines[] = {"COM1:", "19200", "8", "1", "19200", "Y", "N", "Y", "Y", "IDLE CALLER",
                         "Town", "1", "2", "", "100", "12", "01/02/24", "3600", "60", "GR"};
  for (const char* l : lines) std::fprintf(f, "%s\r\n", l);
  std::fclose(f);
  int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);

  Run door = start(argv[1], drop.c_str(), "1", devnull);
  Run floor = start("/bin/cat", "-", nullptr, devnull);
  sleep(static_cast<unsigned>(seconds));
  double door_cpu = finish(door);
  double floor_cpu = finish(floor);
  unlink(drop.c_str());
  rmdir(dir);

  double door_pct = door_cpu / seconds * 100.0;
  double floor_pct = floor_cpu / seconds * 100.0;
  std::printf("idle node, %d s waiting for a key (start-up included):\n", seconds);
  std::printf("  door layer    %8.3f ms CPU = %.4f%% of a core (goal < 0.1%%)\n", door_cpu * 1e3,
              door_pct);
  std::printf("  blocked cat   %8.3f ms CPU = %.4f%% of a core (lower bound)\n", floor_cpu * 1e3,
              floor_pct);
  std::printf("  ratio door / lower bound: %.1f (excess %.3f ms)\n",
              floor_cpu > 0 ? door_cpu / floor_cpu : 0.0, (door_cpu - floor_cpu) * 1e3);
  return door_pct < 0.1 ? 0 : 1;
}
