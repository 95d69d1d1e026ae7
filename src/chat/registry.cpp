// The chat registry (zuzoduze): who is known to the chat, in which door and
// on which node. Registering on entry, signing off on leaving, the listing,
// and the module's state and text helpers.
#include <cctype>
#include <string>

#include "chat/chat.h"
#include "data/players.h"
#include "data/tables.h"
#include "frame/modules.h"
#include "frame/prompts.h"
#include "frame/run_values.h"
#include "frame/screen.h"
#include "platform/door/door.h"
#include "platform/os/clock.h"

namespace wray::chat {

// The one state of the chat, built on the first call and shared by reference, so a change made
// through it is seen by every other caller.
ChatState& chat_state() {
  static ChatState state;
  return state;
}

ComposeState& compose_state() {
  static ComposeState state;
  return state;
}

// The states are assigned over in place, so references taken earlier stay valid. Closing the watch
// leaves its inotify setting as it was.
void reset_chat() {
  close_phone_watch();
  chat_state() = ChatState{};
  compose_state() = ComposeState{};
}

// Null gives an empty string. Blanks are trimmed after the control bytes are dropped, so "Dan", a
// blank and a byte 1 give "Dan".
std::string shown_text(const char* field) {
  std::string out;
  if (!field) return out;
  for (const char* p = field; *p; ++p) {
    // Unsigned, since bytes from 128 up would be negative in a signed char and fail the test for
    // 32.
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 32 && c != 127) out += static_cast<char>(c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool same_text_nocase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // std::tolower is undefined for negative values other than EOF, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

namespace {

using data::tables;

constexpr const char kNoticeSender[] = "VeskMaster";
constexpr int kListPageEntries = 16;
constexpr int kLastNamedDoor = 11;        // game numbers 1 to 11 have numbered texts
constexpr int kDoorNameTexts = 484;       // text of game g is 484 + g
constexpr int kShoalGame = 12;

// The caller's own name as the registry keeps it (the key of TAG_VC_NAME).
std::string own_name() { return door_control().user_name; }

// A notice to everybody from the chat itself, one line.
void send_notice(const std::string& what) {
  data::ZuzoduzeTable& v = tables().zuzoduze;
  PhoneText notice;
  notice.from_alias = kNoticeSender;
  notice.to_alias = "ALL";
  // Read from the current record, so the caller's own must be current. Colour 0 makes the reader
  // alternate its two toggle colours.
  notice.colour = v.table ? field_int(v.color1) : 0;
  notice.lines = {player_alias() + what};
  append_phone_text(notice);
}

// Sets the fields only; the caller has to append or flush the record.
void stamp_today(data::ZuzoduzeTable& v) {
  const os::Date today = os::today();
  field_assign_int(v.year, today.year);
  field_assign_int(v.day, today.day);
  field_assign_int(v.month, today.month);
}

// The next record of the listing, passing over deleted ones.
void skip_to_listed(Table* t) {
  // Steps at least once, so it also leaves a deleted record it starts on.
  do table_skip(t, 1);
  while (!table_eof(t) && table_is_deleted(t));
}

// On the chat screen this moves chat_row down, so the row for the first entry must be read
// afterwards.
void list_heading() {
  ChatState& s = chat_state();
  set_fg(kBlue);
  set_fg(kLightMagenta);
  if (s.mode == ChatMode::kPanel) {
    talk_rows(483, 1, 1);
    clear_line_at(2, 1);
    separator_line();
    set_fg(kLightCyan);
    talk_rows(484, 3, 1);
  } else {
    talk_rows(483, s.chat_row, 1);
    next_chat_line(1);
    separator_line();
    next_chat_line(1);
    set_fg(kMagenta);
    talk_rows(484, s.chat_row, 1);
    next_chat_line(1);
  }
  set_fg(kWhite);
}

void list_entry(int row, int columns) {
  data::ZuzoduzeTable& v = tables().zuzoduze;
  const int node = field_int(v.node);
  door_set_cursor(row, 1);
  set_fg(node != 0 ? kLightCyan : kWhite);
  door_printf("%d", node);
  const int sex = field_int(v.sex);
  if (sex == 1) {
    set_fg(kLightBlue);
    talk_at(322, row, 8);
  } else if (sex == 2) {
    set_fg(kLightRed);
    talk_at(323, row, 8);
  }
  const std::string name = shown_text(field_str(v.name));
  door_set_cursor(row, 12);
  set_fg(name == own_name() ? kLightMagenta : kWhite);
  door_print_typed(shown_text(field_str(columns == 2 ? v.name : v.alias)));
  if (columns == 2) {
    // The date goes over the node number printed above: 7 March shows as " 3/ 7".
    door_set_cursor(row, 1);
    door_printf("%2d/%2d", field_int(v.month), field_int(v.day));
  }
  const int game = field_int(v.gamenum);
  door_set_cursor(row, 40);
  // Game 1 takes text 485 and game 11 text 495. Game 0, set on signing off, leaves the column
  // blank.
  if (game >= 1 && game <= kLastNamedDoor) talk_words(kDoorNameTexts + game);
  else if (game == kShoalGame) door_printf("Quorvain's Shoal");
}

}  // namespace

bool seek_own_record() {
  data::ZuzoduzeTable& v = tables().zuzoduze;
  // The whole name: "Dan" must not find Danny's record.
  return seek_exact_name(v.table, v.name_tag, v.name, own_name(), kNameCompareWidth);
}

// A known caller keeps the stored pause and colour; only a new record starts them at 0.
void register_caller() {
  data::ZuzoduzeTable& v = tables().zuzoduze;
  if (!v.table) return;
  const bool known = seek_own_record();
  if (!known) {
    table_append_start(v.table, 0);
    table_blank(v.table);
    field_assign(v.name, own_name());
    field_assign_int(v.pause, 0);
    field_assign_int(v.color1, 0);
  }
  field_assign(v.alias, player_alias());
  Table* phone = tables().phone.table;
  // Reading starts after what is already there: with 120 records the next poll looks at 121.
  chat_state().read_pointer = phone ? table_record_count(phone) : 0;
  field_assign_int(v.gamenum, run_values().game_number);
  stamp_today(v);
  // A new record is appended only once its fields are filled in.
  if (!known) table_append(v.table);
  table_flush(v.table);
  table_unlock(v.table);
  send_notice(" just entered. Hooray!");
  chat_state().signed_on = true;
}

void sign_off_caller() {
  data::ZuzoduzeTable& v = tables().zuzoduze;
  // A second call does nothing, so the leaving notice is sent once per registration.
  if (!chat_state().signed_on || !seek_own_record()) return;
  chat_state().signed_on = false;
  send_notice(" just left. Boo hoo!");
  // The node number stays while onbbs is nonzero; the game number is cleared either way.
  if (field_int(v.onbbs) == 0) field_assign_int(v.node, 0);
  field_assign_int(v.gamenum, 0);
  table_flush(v.table);
  table_unlock(v.table);
}

void list_registry(int columns) {
  data::ZuzoduzeTable& v = tables().zuzoduze;
  ChatState& s = chat_state();
  if (!v.table) return;
  const bool panel = s.mode == ChatMode::kPanel;
  table_select_tag(v.table, v.alias_tag);
  table_top(v.table);
  // The first record in alias order may itself be a deleted one.
  if (!table_eof(v.table) && table_is_deleted(v.table)) skip_to_listed(v.table);
  for (;;) {
    if (panel) clear_rows_from(1);
    list_heading();
    int row = panel ? 5 : s.chat_row;
    // A panel page fills rows 5 to 20. The skip after the sixteenth entry already finds the end of
    // the table, so exactly 16 entries bring no prompt for an empty second page.
    for (int shown = 0; shown < kListPageEntries && !table_eof(v.table); ++shown) {
      list_entry(row, columns);
      skip_to_listed(v.table);
      // The chat screen's row is read back from chat_row, which stays at the bottom row once the
      // area scrolls.
      if (panel) ++row;
      else next_chat_line(1), row = s.chat_row;
    }
    if (table_eof(v.table)) {
      if (panel) {
        talk_at(473, 23, 1);
        door_get_key(true);
      }
      break;
    }
    if (!continue_prompt(23, 1)) break;
  }
  // The listing moved the table's position; this returns it to the caller's own record.
  seek_own_record();
  if (!panel) door_set_cursor(s.chat_row, 1);
}

}  // namespace wray::chat
