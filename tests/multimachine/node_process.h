// A program run as a node of its own (a driver on one mount), spoken to in
// lines: every wait is bounded, and a node still running when its object
// goes is killed, so a hang fails the test instead of stopping the run.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace wray::test {

class NodeProcess {
 public:
  // Starts argv[0] with argv; its standard error goes to the test's.
  explicit NodeProcess(const std::vector<std::string>& argv);
  ~NodeProcess();
  NodeProcess(const NodeProcess&) = delete;
  NodeProcess& operator=(const NodeProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The next line it writes, without its line end; nullopt when it writes
  // none within `seconds` or ends its output first.
  std::optional<std::string> line(double seconds);
  // Lines until one starts with `prefix` (that line), or nullopt.
  std::optional<std::string> line_starting(const std::string& prefix, double seconds);
  void send(const std::string& line);
  // Bytes as they are, no line end added (a caller's keys).
  void type(const std::string& keys);
  // Waits until its output from byte `from` on holds `text` (a screen has
  // no lines to read): true when it came within `seconds`. Reads what
  // line() would read; output() is everything it wrote so far.
  bool output_holds(const std::string& text, double seconds, std::size_t from = 0);
  const std::string& output() const { return all_; }
  void close_input();
  void signal(int sig);
  // Its exit code (128 + signal when a signal ended it), or -1 when it is
  // still running after `seconds`: it is then killed.
  int wait(double seconds);
  bool running() const { return pid_ > 0 && !reaped_; }
  // Everything it wrote to standard output that was not read as lines yet,
  // up to its end (bounded by `seconds`).
  std::vector<std::string> rest(double seconds);

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  bool reaped_ = false;
  int status_ = -1;
  std::string buffer_;
  std::string all_;  // every byte read from it

  // Reads what arrives within `millis` into the buffers; false at its end
  // of output or when nothing came.
  bool read_some(int millis);
};

// Waits for every node within one span of `seconds` in all: their exit
// codes in order (-1 for each that was still running and was killed).
std::vector<int> wait_all(const std::vector<NodeProcess*>& nodes, double seconds);

}  // namespace wray::test
