// Turns the caller's bytes into keys. A small state machine after the DEC
// ANSI parser's escape, CSI and SS3 states: cursor sequences (ESC [ A..D and
// ESC O A..D) become cursor events, other sequences are swallowed whole, a
// lone Escape is released only when no more bytes follow in time, and an
// Enter sent as CR LF or CR NUL counts once.
#pragma once

#include <cstdint>
#include <vector>

namespace wray::door {

enum class KeyKind : std::uint8_t { kChar, kCursor };
enum class CursorDir : std::uint8_t { kUp, kDown, kRight, kLeft };
// Who typed a key: the caller's line, or the sysop through the local view.
enum class KeySourceTag : std::uint8_t { kLine, kSysop };

struct KeyEvent {
  KeyKind kind;
  unsigned char ch;  // kChar: the byte
  CursorDir dir;     // kCursor: the direction
  KeySourceTag source = KeySourceTag::kLine;  // set when the key is queued
};

// How long an Escape waits for the rest of a sequence.
constexpr int kEscapeWaitMs = 150;

class KeyDecoder {
 public:
  // Feeds one byte; complete keys are appended to out.
  void feed(unsigned char byte, std::vector<KeyEvent>& out);
  // No byte came within kEscapeWaitMs: a pending lone Escape becomes a key,
  // an unfinished sequence is dropped.
  void timeout(std::vector<KeyEvent>& out);
  // True while a sequence is unfinished (the reader then waits briefly).
  bool pending() const { return state_ != State::kGround; }
  void reset() { state_ = State::kGround; after_cr_ = false; params_ = 0; }

  enum class State : std::uint8_t { kGround, kEscape, kCsi, kSs3 };

 private:
  State state_ = State::kGround;
  bool after_cr_ = false;
  int params_ = 0;  // bytes inside one CSI, bounded so garbage cannot grow it
};

}  // namespace wray::door
