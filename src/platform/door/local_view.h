// The node's local view for the sysop. A BBS on Linux runs its nodes without
// a screen or keyboard of their own, so each node listens on a Unix-domain
// socket in the game directory (WRAYSPY.<node>, owner-only) where the
// `wrayspy` program attaches: it receives the caller's screen (the whole
// model on attach, then every change as ANSI in code page 437) and sends the
// sysop's keys and commands.
//
// Contract:
// - The node never blocks on a spy: output is sent without waiting, a spy that
//   lets more than kMaxQueuedBytes pile up is dropped.
// - Only a peer of the node's own user, or root, is served (peer credentials
//   are checked at accept; the socket file is mode 0600 besides).
// - A stale socket file (nobody listening) is replaced; a live one of another
//   process is left alone and this node offers no view.
//
// Wire format, both directions framed the same way on the spy's side: each
// message from the spy is a type byte, a length byte and that many bytes.
// The first message of a connection says what it wants: kView attaches (the
// screen stream follows), kInfo asks for one line "node<TAB>name<TAB>where\n"
// after which the node closes the connection. A connection the node will not
// serve is told why before it is closed: kRefusalLead (a NUL, which starts
// neither a screen nor a status line), a SpyRefusal byte and a line feed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct pollfd;

namespace wray::door {

enum class SpyMessage : std::uint8_t {
  kView = 'V',    // attach and watch
  kInfo = 'I',    // one status line, then the node closes
  kKeys = 'K',    // the sysop's keys, raw terminal bytes
  kChat = 'C',    // start a chat, or answer a page
  kTime = 'T',    // one signed byte: minutes added to (or taken from) the visit
  kHangUp = 'H',  // end the caller's visit
  kAway = 'A',    // the sysop stepped away (the shell notice)
  kBack = 'B',    // the sysop is back
};

constexpr char kRefusalLead = '\0';
enum class SpyRefusal : char {
  kNotAllowed = 'P',  // the peer is neither the node's user nor root
  kWatched = 'W',     // another viewer is attached
  kBusy = 'B',        // too many connections wait to say what they want
};
// The refusal a node's first bytes carry; false when they carry none.
bool read_refusal(std::string_view reply, SpyRefusal& why);

// Connects to a node's view socket at path; -1 (errno set) when nobody
// listens there or the path does not fit a socket address.
int connect_local_view(const std::string& path);
// Sends one framed message (wrayspy and tests); false when the socket failed.
bool send_spy_message(int fd, SpyMessage type, std::string_view data = {});

// What the node does with a spy's messages.
struct LocalViewEvents {
  std::function<void()> attached;                   // a viewer came: draw the screen whole
  std::function<void()> detached;                   // the viewer left or was dropped
  std::function<void(std::string_view)> keys;       // the sysop typed
  std::function<void(SpyMessage, int)> command;     // chat, time, hang-up, away, back
  std::function<std::string()> info;                // the status line for kInfo
};

class LocalView {
 public:
  // Output a spy may leave unread before it is dropped.
  static constexpr std::size_t kMaxQueuedBytes = 256 * 1024;

  LocalView() = default;
  ~LocalView();
  LocalView(const LocalView&) = delete;
  LocalView& operator=(const LocalView&) = delete;

  // Listens on path; false with a reason when it cannot.
  bool open(const std::string& path, std::string& error);
  // Stops listening, drops every connection and removes the socket file.
  void close();
  bool listening() const { return listen_fd_ >= 0; }
  bool attached() const { return viewer_fd_ >= 0; }

  void set_events(LocalViewEvents events) { events_ = std::move(events); }

  // Appends the descriptors to wait on; service() takes the same vector back
  // after poll() filled in what is ready.
  void add_poll_fds(std::vector<pollfd>& fds) const;
  void service(const std::vector<pollfd>& fds);
  // Takes whatever is ready without waiting.
  void poll_now();
  // Milliseconds (1 at least) until a waiting connection's handshake time is
  // up (service then closes it); -1 when none waits.
  int next_deadline_ms() const;

  // Screen bytes for the attached viewer; never blocks.
  void send(std::string_view bytes);

 private:
  struct Pending {  // a connection that has not said what it wants yet
    int fd;
    std::int64_t since_ms;
    std::string in;
  };

  void accept_waiting();
  void make_room();
  void expire_pending();
  void read_pending(Pending& p);
  void read_viewer();
  // Handles complete messages in buf; false when the connection must close.
  bool take_messages(std::string& buf);
  void flush();
  // notify: tell the node (not while the view is closing down).
  void drop_viewer(bool notify = true);

  std::string path_;
  int listen_fd_ = -1;
  int viewer_fd_ = -1;
  std::string viewer_in_;
  std::string out_;
  std::vector<Pending> pending_;
  LocalViewEvents events_;
};

}  // namespace wray::door
