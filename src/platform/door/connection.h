// The caller's line. One interface, four backends: the local terminal, the
// process's standard input and output, an inherited telnet socket, and a
// scripted line for tests. Reads wait with a timeout (never spin), writes
// report failure so that a dead line ends the visit.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace wray::door {

enum class ReadStatus { kData, kTimeout, kClosed };

class Connection {
 public:
  virtual ~Connection() = default;
  // Waits up to timeout_ms for caller bytes and appends them to out.
  virtual ReadStatus read(std::string& out, int timeout_ms) = 0;
  // The same once a wait on wait_fd() saw the line readable: no second wait.
  virtual ReadStatus read_ready(std::string& out) { return read(out, 0); }
  // True when the last read took all the line held at that moment (it got
  // less than it could take); false when the line cannot tell.
  virtual bool read_took_all() const { return false; }
  // Sends bytes to the caller; false when the line is gone.
  virtual bool write(std::string_view bytes) = 0;
  // Ends the use of the line (idempotent).
  virtual void close() = 0;
  // True when the caller sits at this machine's keyboard.
  virtual bool is_local() const { return false; }
  // Rows of the local terminal, 0 when there is no local terminal.
  virtual int local_rows() const { return 0; }
  // The descriptor that becomes readable when read() has something, so a
  // wait can watch it beside others; -1 when there is none (scripted lines).
  virtual int wait_fd() const { return -1; }
  // A write that cannot go out for this long fails: the caller stopped
  // reading (a full socket or pipe that never drains), which is carrier loss.
  void set_stalled_write_ms(int ms) { stalled_write_ms_ = ms > 0 ? ms : kDefaultStalledWriteMs; }
  int stalled_write_ms() const { return stalled_write_ms_; }
  static constexpr int kDefaultStalledWriteMs = 30000;

 private:
  int stalled_write_ms_ = kDefaultStalledWriteMs;
};

// The controlling terminal in raw mode; modes are restored at close, at exit
// and on fatal signals. Null when fd is no terminal.
std::unique_ptr<Connection> open_local_terminal(int in_fd, int out_fd);
// Standard input and output (a stdio door). When they are a terminal (a BBS
// that runs doors on a pseudo-terminal, or a sysop trying the door) it is put
// in raw mode as the local console is, but the caller stays remote. The
// output descriptor is made non-blocking while the line is open (so a
// caller who reads nothing cannot hold a write for ever) and given back
// with its own flags at close, at exit and on fatal signals.
std::unique_ptr<Connection> open_stdio(int in_fd, int out_fd);
// An inherited socket speaking telnet; closed, never shut down, at close.
// A TCP socket gets TCP_NODELAY while the door has it, and its own setting
// back at close, at exit and on fatal signals.
// Null, with why saying what is wrong, when fd is not an open socket. A
// socket on descriptor 0, 1 or 2 is used but never closed: the process's
// standard descriptors stay its own.
std::unique_ptr<Connection> open_telnet_socket(int fd, std::string* why = nullptr);

// Restores the local terminal's modes, the standard output's flags and a
// telnet socket's TCP_NODELAY if a connection changed them; safe to call
// from a signal handler.
void restore_terminal_now();
// Gives a telnet socket its own TCP_NODELAY setting back (signal-safe).
void give_back_no_delay();

// A scripted caller for tests. Steps run in order: bytes arrive, time passes
// on the installed clock, the line drops. When the script is used up the line
// drops too, unless hold_open() was called, in which case reads time out and
// advance the clock by their timeout.
class ScriptedConnection : public Connection {
 public:
  ScriptedConnection& keys(std::string_view bytes);
  // Keys the sysop types at the local keyboard (the local view) meanwhile.
  ScriptedConnection& sysop_keys(std::string_view bytes);
  ScriptedConnection& pause_ms(std::int64_t ms);
  ScriptedConnection& hang_up();
  ScriptedConnection& hold_open(bool on = true);
  // Makes writes fail once this many bytes were sent (a dead socket).
  ScriptedConnection& fail_writes_after(std::size_t bytes);
  // Also appends what is sent to `copy`, which outlives the line (a test
  // that hands the line to the door and reads what the caller got after).
  ScriptedConnection& record_into(std::string& copy) {
    copy_ = &copy;
    return *this;
  }

  ReadStatus read(std::string& out, int timeout_ms) override;
  bool write(std::string_view bytes) override;
  void close() override { closed_ = true; }
  bool is_local() const override { return local_; }
  void set_local(bool local) { local_ = local; }

  const std::string& sent() const { return sent_; }
  // Calls of write(), one per reply the door sent.
  std::size_t writes() const { return writes_; }
  void clear_sent() { sent_.clear(); }
  bool closed() const { return closed_; }

 private:
  struct Step {
    enum Kind { kBytes, kSysopBytes, kPause, kHangUp } kind;
    std::string bytes;
    std::int64_t ms = 0;
    std::int64_t until = -1;  // a pause's end on the clock, once it began
  };
  std::deque<Step> steps_;
  std::string sent_;
  std::string* copy_ = nullptr;
  std::size_t write_limit_ = static_cast<std::size_t>(-1);
  bool hold_open_ = false;
  bool dropped_ = false;
  bool reply_before_drop_ = false;  // one write still goes through after the drop
  bool closed_ = false;
  std::size_t writes_ = 0;
  bool local_ = false;
};

}  // namespace wray::door
