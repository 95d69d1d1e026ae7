// The key operations: single keys, answers from a set, and the two line
// editors. Cursor keys reach single-key readers as the number-pad digits;
// the line editors ignore them.
#include <cctype>
#include <cstring>

#include "platform/door/door.h"
#include "platform/door/door_state.h"

namespace wray {
namespace door {
namespace {

constexpr char kPadDigit[] = {'8', '2', '6', '4'};  // up, down, right, left

int key_char(const KeyEvent& k) {
  return k.kind == KeyKind::kCursor ? kPadDigit[static_cast<int>(k.dir)] : k.ch;
}

bool is_enter(int c) { return c == '\r' || c == '\n'; }
bool is_erase(int c) { return c == '\b' || c == 127; }

// The next key a line editor cares about (cursor keys dropped).
int editor_key() {
  KeyEvent k;
  do next_key(k, true);
  while (k.kind == KeyKind::kCursor);
  return k.ch;
}

}  // namespace
}  // namespace door

int door_get_key(bool wait) {
  door::KeyEvent k;
  if (!door::next_key(k, wait)) return 0;
  return door::key_char(k);
}

char door_get_answer(const char* accepted) {
  if (!accepted || !*accepted) return 0;
  for (;;) {
    int c = door_get_key(true);
    for (const char* p = accepted; *p; ++p) {
      unsigned char a = static_cast<unsigned char>(*p);
      if (a == c || (c < 128 && a < 128 && std::tolower(a) == std::tolower(c))) return *p;
    }
  }
}

void door_input_str(std::string& buffer, int max_length, int lowest, int highest) {
  door::ensure_started();
  buffer.clear();
  for (;;) {
    int c = door::editor_key();
    if (door::is_enter(c)) return;
    if (door::is_erase(c)) {
      if (!buffer.empty()) {
        buffer.pop_back();
        door::state().out.write_text("\b \b");
      }
      continue;
    }
    if (c < lowest || c > highest || static_cast<int>(buffer.size()) >= max_length) continue;
    buffer += static_cast<char>(c);
    door::state().out.write_text(std::string(1, static_cast<char>(c)));
  }
}

namespace door {
namespace {

bool editable(char m) { return m == '*' || m == '#'; }

bool fits(char m, int c) {
  if (m == '#') return c >= '0' && c <= '9';
  return c >= 32 && c <= 126;
}

// Draws the field: typed characters on editable places, the mask's own
// characters on the others, the fill character where nothing is typed yet.
void draw_field(const std::string& mask, const std::string& typed, int row, int col, int attr,
                char fill) {
  Display& o = state().out;
  o.set_cursor(row, col);
  o.set_attr(attr);
  std::string shown;
  std::size_t t = 0;
  for (char m : mask) {
    if (!editable(m)) shown += m;
    else shown += t < typed.size() ? typed[t++] : fill;
  }
  o.write_text(shown);
}

// Screen column of the n-th editable place (or just past the last one).
int column_of(const std::string& mask, std::size_t n, int col) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (!editable(mask[i])) continue;
    if (seen++ == n) return col + static_cast<int>(i);
  }
  return col + static_cast<int>(mask.size()) - 1;
}

}  // namespace
}  // namespace door

int door_edit_str(std::string& buffer, const std::string& mask, int row, int column,
                  int normal_attr, int highlight_attr, char fill, int flags) {
  door::ensure_started();
  std::size_t places = 0;
  for (char m : mask) places += door::editable(m) ? 1 : 0;
  const std::string original = buffer;
  std::string typed;
  if (flags & kEditExisting) {
    std::size_t t = 0;
    for (char ch : buffer)
      if (t < places) typed += ch, ++t;
  }
  int old_attr = door::state().out.attr();
  door::draw_field(mask, typed, row, column, highlight_attr, fill);
  door::state().out.set_cursor(row, door::column_of(mask, typed.size(), column));
  for (;;) {
    int c = door::editor_key();
    if (door::is_enter(c)) break;
    if (c == 27 && (flags & kEditAllowCancel)) {
      buffer = original;
      door::draw_field(mask, original.substr(0, places), row, column, normal_attr, ' ');
      door::state().out.set_attr(old_attr);
      return kEditCancelled;
    }
    if (door::is_erase(c)) {
      if (!typed.empty()) typed.pop_back();
    } else if (typed.size() < places) {
      std::size_t place = 0;
      for (char m : mask) {
        if (!door::editable(m)) continue;
        if (place++ == typed.size()) {
          if (door::fits(m, c)) typed += static_cast<char>(c);
          break;
        }
      }
    } else {
      continue;
    }
    door::draw_field(mask, typed, row, column, highlight_attr, fill);
    door::state().out.set_cursor(row, door::column_of(mask, typed.size(), column));
  }
  buffer = typed;
  door::draw_field(mask, typed, row, column, normal_attr, ' ');
  door::state().out.set_attr(old_attr);
  return kEditAccepted;
}

}  // namespace wray
