#include "platform/door/key_decoder.h"

namespace wray::door {
namespace {

using State = KeyDecoder::State;

enum class Action : std::uint8_t {
  kEmit,       // the byte is a key
  kNone,       // the byte is part of a sequence
  kCursor,     // final byte A..D of a cursor sequence
  kEscEsc,     // a second Escape: the first was a lone key
  kAbandon,    // the sequence broke off: the byte is a key of its own
};

struct Transition {
  State state;
  unsigned char lo, hi;
  Action action;
  State next;
};

constexpr unsigned char kEsc = 27;

// First matching row wins. Ground bytes other than Escape are keys; in a CSI
// parameters and intermediates (0x20-0x3F) are collected and any final byte
// (0x40-0x7E) ends it; a control byte inside a sequence abandons it.
constexpr Transition kTable[] = {
    {State::kGround, kEsc, kEsc, Action::kNone, State::kEscape},
    {State::kGround, 0x00, 0xFF, Action::kEmit, State::kGround},

    {State::kEscape, '[', '[', Action::kNone, State::kCsi},
    {State::kEscape, 'O', 'O', Action::kNone, State::kSs3},
    {State::kEscape, kEsc, kEsc, Action::kEscEsc, State::kEscape},
    {State::kEscape, 0x20, 0x7E, Action::kNone, State::kGround},  // ESC x: swallowed
    {State::kEscape, 0x00, 0xFF, Action::kAbandon, State::kGround},

    {State::kCsi, 'A', 'D', Action::kCursor, State::kGround},
    {State::kCsi, 0x20, 0x3F, Action::kNone, State::kCsi},
    {State::kCsi, 0x40, 0x7E, Action::kNone, State::kGround},
    {State::kCsi, kEsc, kEsc, Action::kNone, State::kEscape},
    {State::kCsi, 0x00, 0xFF, Action::kAbandon, State::kGround},

    {State::kSs3, 'A', 'D', Action::kCursor, State::kGround},
    {State::kSs3, 0x40, 0x7E, Action::kNone, State::kGround},
    {State::kSs3, kEsc, kEsc, Action::kNone, State::kEscape},
    {State::kSs3, 0x00, 0xFF, Action::kAbandon, State::kGround},
};

constexpr int kMaxCsiBytes = 32;

constexpr CursorDir kDirs[] = {CursorDir::kUp, CursorDir::kDown, CursorDir::kRight,
                               CursorDir::kLeft};

const Transition& find(State s, unsigned char b) {
  for (const Transition& t : kTable)
    if (t.state == s && b >= t.lo && b <= t.hi) return t;
  return kTable[1];  // unreachable: every state ends with a catch-all row
}

}  // namespace

void KeyDecoder::feed(unsigned char byte, std::vector<KeyEvent>& out) {
  // CR LF and CR NUL are one Enter.
  if (after_cr_) {
    after_cr_ = false;
    if (state_ == State::kGround && (byte == '\n' || byte == 0)) return;
  }
  const Transition& t = find(state_, byte);
  if (state_ == State::kCsi && t.next == State::kCsi && ++params_ > kMaxCsiBytes) {
    state_ = State::kGround;  // endless garbage: give up on it
    params_ = 0;
    return;
  }
  if (t.next != State::kCsi) params_ = 0;
  switch (t.action) {
    case Action::kEmit:
    case Action::kAbandon:
      if (byte == 0) break;  // NUL is line noise, never a key
      out.push_back({KeyKind::kChar, byte, CursorDir::kUp});
      after_cr_ = byte == '\r';
      break;
    case Action::kCursor:
      out.push_back({KeyKind::kCursor, 0, kDirs[byte - 'A']});
      break;
    case Action::kEscEsc:
      out.push_back({KeyKind::kChar, kEsc, CursorDir::kUp});
      break;
    case Action::kNone:
      break;
  }
  state_ = t.next;
}

void KeyDecoder::timeout(std::vector<KeyEvent>& out) {
  if (state_ == State::kEscape) out.push_back({KeyKind::kChar, kEsc, CursorDir::kUp});
  state_ = State::kGround;
  params_ = 0;
}

}  // namespace wray::door
