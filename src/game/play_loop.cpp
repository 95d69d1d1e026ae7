// The game's stages and its key loop, the calls the rest of the system makes
// into the game (game/game.h), and gamecall, the game's words.
#include <iterator>
#include <string>

#include "data/player_record.h"
#include "data/tables.h"
#include "chat/chat_calls.h"
#include "data/hiscore.h"
#include "data/news_screen.h"
#include "data/players.h"
#include "frame/modules.h"
#include "frame/paths.h"
#include "frame/prompts.h"
#include "frame/run_values.h"
#include "frame/screen.h"
#include "frame/sysop_chat.h"
#include "game/encounters.h"
#include "game/game.h"
#include "game/hazards.h"
#include "game/map_draw.h"
#include "game/movement.h"
#include "game/pit.h"
#include "game/play.h"
#include "game/quests.h"
#include "game/random.h"
#include "game/roaming.h"
#include "host/earnings.h"
#include "host/host_link.h"
#include "platform/door/door.h"

namespace wray::game {
namespace {

// Reaches the rest of the code through assign_button, which copies it to run.quest_count; the
// quest draw and the wrap to quest 1 both use that copy.
constexpr int kQuestCount = 26;


// --- The stages. ---

void stage_opening(int stage) {
  // Each known stage ends its opening with any_key, so the text stays up until the caller has read
  // it. An unknown stage shows nothing and does not wait.
  switch (stage) {
    case kStageEntry:
      set_fg(kLightCyan);
      clear_line_at(17, 1);
      talk_words(597);
      clear_line_at(18, 1);
      talk_words(598);
      any_key();
      break;
    case kStageQuest:
      show_legend();
      any_key();
      break;
    case kStageBonus:
      set_fg(kLightCyan);
      clear_line_at(17, 1);
      talk_words(599);
      clear_line_at(18, 1);
      talk_words(600);
      any_key();
      break;
    default:
      break;
  }
}

// A stage starts: its map loads and draws, then its opening lines.
Outcome load_and_open_stage(int stage) {
  Game& g = game();
  g.run.monster_art_due = 1;
  if (Outcome o = load_stage(g, stage); o.failed()) return o;
  stage_opening(stage);
  return Outcome::done();
}

// --- The key loop. ---

enum class Turn { kNever, kBefore, kAfter };

struct KeyRow {
  std::string_view keys;  // the keys that choose the row
  const char* log;        // written to the trace log first; nullptr none
  Turn turn;              // when turn_update runs
  bool (*allowed)(const Game& g);  // nullptr: always; else the key does nothing when false
  void (*act)(Game& g);   // nullptr: none (the redraw alone)
  bool redraw;            // redraw_game after the action
};

bool in_igm(const Game&) { return run_values().igm_mode; }
bool privileged_2(const Game&) { return privilege_level() == 2; }

void stand(Game& g) { move_step(g); }
void north(Game& g) { move_player(g, kNorth); }
void south(Game& g) { move_player(g, kSouth); }
void east(Game& g) { move_player(g, kEast); }
void west(Game& g) {
  if (g.on_bonus_level()) stand(g); else move_player(g, kWest);
}
template <int direction>
void diagonal(Game& g) {
  if (g.on_entry_level()) move_player(g, direction); else stand(g);
}
void chatter(Game&) { chat::open_chat_panel(); }
void lord_stats(Game&) { host::show_lord_stats(); }
void earnings_key(Game&) { host::show_earnings(0); }
void terminate(Game&) { terminate_character(); }
void lord_players(Game&) {
  host::list_host_players();
  any_key();
}
void high_scores(Game&) { data::show_hiscore_roll(); }
void scores(Game&) { score_list(1); }
void list_veskies(Game&) { chat::list_chat_callers(1); }
void shared_chat(Game& g) {
  const int kept = g.run.game_stage;
  chat::enter_chat_screen();
  g.run.game_stage = kept;
}
void names_list(Game&) { score_list(2); }
void veskies_by_name(Game&) { chat::list_chat_callers(2); }
void legend(Game&) { show_legend(); }
// A key's step cannot hand an Outcome up yet: the run ends here on one.
void news(Game&) { end_run_on_failure(data::news_screen()); }
void write_message(Game&) { chat::leave_message(); }
void read_messages(Game&) { chat::read_waiting_messages(true); }
void jot(Game&) { host::jot_lord_mail(); }
void chatter_board(Game&) { chat::chatter_board(); }
void game_menu(Game&) { show_game_menu(); }
// A page the sysop answers with a chat redraws the screen itself (the chat
// does); otherwise the screen is drawn again here.
void page_sysop(Game&) {
  SysopChatState& chat = sysop_chat_state();
  chat.chat_happened = false;
  door_page();
  if (!chat.chat_happened) redraw_screen();
}
void show_text_file(const char* name) {
  clear_rows_from(1);
  door_set_cursor(1, 1);  // a page of the file from the top
  door_control().page_pausing = true;
  set_fg(kWhite);
  door_send_file(build_path(name, kGameDir));
  any_key_below_output();  // the file's last lines stay above the pause
}
void help(Game&) { show_text_file("HELP.TXT"); }
void colour_help(Game&) { show_text_file("COLOR.TXT"); }
void quit(Game&) { host::finish_with_earnings(); }

// One row per key of the game, in the order the loop looks them up.
constexpr KeyRow kKeyTable[] = {
    {"8", nullptr, Turn::kBefore, nullptr, north, false},
    {"2", nullptr, Turn::kBefore, nullptr, south, false},
    {"6", nullptr, Turn::kBefore, nullptr, east, false},
    {"4", nullptr, Turn::kBefore, nullptr, west, false},
    {"7", nullptr, Turn::kAfter, nullptr, diagonal<kNorthwest>, false},
    {"9", nullptr, Turn::kAfter, nullptr, diagonal<kNortheast>, false},
    {"1", nullptr, Turn::kAfter, nullptr, diagonal<kSouthwest>, false},
    {"3", nullptr, Turn::kAfter, nullptr, diagonal<kSoutheast>, false},
    {"*", "Sending Chatter Message.", Turn::kNever, nullptr, chatter, false},
    {"Vv", "Viewing Lord Stats", Turn::kNever, in_igm, lord_stats, true},
    {"Ee", "Viewing Earnings", Turn::kNever, nullptr, earnings_key, true},
    {"Tt", "Terminating Self", Turn::kNever, nullptr, terminate, false},
    {"Pp", "Listing Lord Player", Turn::kNever, in_igm, lord_players, true},
    {"Rr", "Redrawing Screen", Turn::kNever, nullptr, nullptr, true},
    {"Hh", "Viewing High Scores at Resets", Turn::kNever, nullptr, high_scores, false},
    {"Ss", "Viewing Game Scores", Turn::kNever, nullptr, scores, true},
    {"#", "Listing Veskies", Turn::kNever, nullptr, list_veskies, true},
    {"!", nullptr, Turn::kNever, nullptr, shared_chat, true},
    {"}", nullptr, Turn::kNever, privileged_2, names_list, true},
    {"{", nullptr, Turn::kNever, privileged_2, veskies_by_name, true},
    {"Kk", "Viewing Keys", Turn::kNever, nullptr, legend, false},
    {"Nn", "Opening News.dbf and reading any new news.", Turn::kNever, nullptr, news, true},
    {"Ww", "Write A Message", Turn::kNever, nullptr, write_message, false},
    {"Ll", "Looking for Messages", Turn::kNever, nullptr, read_messages, true},
    {"Jj", "Jot a message.", Turn::kNever, nullptr, jot, true},
    {"Gg", "Ghost Buster Room", Turn::kNever, nullptr, chatter_board, true},
    {"Mm", "View Menu", Turn::kNever, nullptr, game_menu, false},
    {"Cc", "Paging Sysop", Turn::kNever, nullptr, page_sysop, false},
    {"?", "Help File Opened", Turn::kNever, nullptr, help, true},
    {"%", "Color Help File Opened", Turn::kNever, nullptr, colour_help, true},
    {"Qq", "Quit Game with 'Q' Command", Turn::kNever, nullptr, quit, false},
};

// Any other key: the player stands for a turn.
constexpr KeyRow kStandingTurn = {"", nullptr, Turn::kAfter, nullptr, stand, false};

const KeyRow& row_for(int key) {
  // The range is checked before the cast to char, which could otherwise turn a larger code into a
  // real key: 312 would become 56, the '8' for north. Codes outside 1 to 255 count as a standing
  // turn.
  if (key > 0 && key < 256) {
    const char c = static_cast<char>(key);
    for (const KeyRow& row : kKeyTable)
      if (row.keys.find(c) != std::string_view::npos) return row;
  }
  return kStandingTurn;
}

// Runs one key's row; false when the key ended the game loop.
bool run_key(Game& g, int key) {
  const KeyRow& row = row_for(key);
  if (row.allowed && !row.allowed(g)) return true;
  if (row.log) door_log_write(row.log);
  if (row.turn == Turn::kBefore) turn_update(g);
  if (row.act == quit) {
    row.act(g);
    return false;
  }
  if (row.act) row.act(g);
  if (row.turn == Turn::kAfter) turn_update(g);
  if (row.redraw) redraw_game(g);
  return true;
}

}  // namespace

Outcome start_stage(Game& g) {
  data::flush_players();
  switch (g.run.game_stage) {
    case kStageEntry: return load_and_open_stage(kStageEntry);
    case kStageQuest: {
      data::PlayerRecord r = data::read_player();
      r.tries += 1;
      data::write_player(r, data::kPlayerTries);
      return load_and_open_stage(kStageQuest);
    }
    case kStageBonus: return load_and_open_stage(kStageBonus);
    default: return Outcome::done();
  }
}

void terminate_character() {
  set_fg(kLightMagenta);
  clear_rows_from(17);
  talk_rows(70, 19, 1);
  const bool yes = !no_yes_prompt(23, 1);
  if (!yes) {
    clear_line_at(19, 1);
    return;
  }
  if (seek_caller_record()) data::delete_current_player();
  door_exit(kExitNoCharacter, false);
}

void turn_update(Game& g) {
  roaming_figure_turn(g);
  hazard_turn(g);
  chat::show_waiting_chat();
}

void play_loop(Game& g) {
  door_log_write("Checking messages at log on.");
  chat::read_waiting_messages(false);
  // A failure of the messages' table is expected here (none yet): cleared.
  table_error_set(data::tables().message.table, 0);
  turn_update(g);
  for (bool playing = true; playing;) {
    door_clear_keybuffer();
    door_set_cursor(22, 1);
    playing = run_key(g, door_get_key(true));
  }
}

// --- What the rest of the system calls (game/game.h). ---

void set_quest_count() { game().run.quest_count = kQuestCount; }

void start_quest_counters() {
  data::PlayerRecord r;
  r.tries = 0;
  r.quests = 1;
  reseed_random();
  r.current_quest = random_upto(game().run.quest_count);
  data::write_player(r, data::kPlayerTries | data::kPlayerQuests | data::kPlayerCurrentQuest);
}

void advance_to_next_quest() {
  const Game& g = game();
  if (!g.on_quest_level() && !g.on_bonus_level()) return;
  data::PlayerRecord r = data::read_player();
  r.current_quest = r.current_quest + 1 > g.run.quest_count ? 1 : r.current_quest + 1;
  r.quests += 1;
  data::write_player(r, data::kPlayerCurrentQuest | data::kPlayerQuests);
}

Outcome enter_first_stage() {
  Game& g = game();
  g.run.game_stage = privilege_level() == 2 ? kStageQuest : kStageEntry;
  door_log_write("Setting the Module.");
  return start_stage(g);
}

void play_game() { play_loop(game()); }

void redraw_screen() {
  if (game().run.game_stage == 0) {
    redraw_entry_menu();
  } else {
    redraw_game(game());
  }
}

namespace {

// The game menu's groups, one row each from row 17; the LORD group only in
// LORD, so the menu takes rows 17 to 21 or 17 to 22.
struct MenuGroup {
  std::initializer_list<int> texts;
  bool igm_only;
};
const MenuGroup kMenuGroups[] = {{{507, 508, 509}, false}, {{510, 511, 512}, true},
                                 {{513, 514, 515}, false}, {{516, 517}, false},
                                 {{505, 506}, false},      {{518, 519}, false}};
constexpr int kMenuTop = 17;
constexpr int kMenuBottom = kMenuTop + static_cast<int>(std::size(kMenuGroups)) - 1;
constexpr int kLegendBottom = 20;

}  // namespace

void show_game_menu() {
  clear_rows_from(kMenuTop);
  set_fg(kLightCyan);
  const bool igm = run_values().igm_mode;
  int row = kMenuTop;
  for (const MenuGroup& group : kMenuGroups) {
    if (group.igm_only && !igm) continue;
    door_set_cursor(row++, 1);
    for (int text : group.texts) talk_words(text);
  }
}

void show_legend() {
  // The legend is shorter than the menu it may replace.
  for (int row = kLegendBottom + 1; row <= kMenuBottom; ++row) clear_line_at(row, 1);
  clear_line_at(17, 1);
  set_fg(kWhite);
  talk_words(608);
  talk_words(609);
  clear_line_at(18, 1);
  set_fg(kMagenta);
  talk_words(610);
  talk_words(611);
  clear_line_at(19, 1);
  talk_words(612);
  set_fg(kBrown);
  door_printf("\xB2\xFE=CRATES ");
  clear_line_at(20, 1);
  talk_words(613);
  set_fg(kLightRed);
  door_printf("\xE0=PIRANHAS ");
  set_fg(kRed);
  door_printf("\x0E=HARPY ");
  set_fg(kGrey);
  door_printf("*=WILL-O-WISP ");
  set_fg(kRed);
  door_printf("\x15=ROLLING BLADE ");
}

}  // namespace wray::game

namespace wray {

// The game's command words: each runs the call of game/game.h (or of the
// moves) it names; a word the game does not know is shown on row 1.
CallValue gamecall(std::string_view word, CallValue value) {
  using namespace game;
  static constexpr CallWord kWords[] = {
      {"scores", [](CallValue v) { score_list(v); return next_value(v); }},
      {"playgame", plain<play_game>},
      {"clearouch", [](CallValue v) { clear_hurt_line(game::game()); return next_value(v); }},
      {"redraw", plain<redraw_screen>},
      {"setmod", [](CallValue v) { end_run_on_failure(enter_first_stage()); return next_value(v); }},
      {"triesquest", plain<start_quest_counters>},
      {"advancequest", plain<advance_to_next_quest>},
      {"setgold", next_value},  // the daily date stamp's word: does nothing
      {"assignbutton", plain<set_quest_count>},
      {"move", [](CallValue v) { move_step(game::game()); return next_value(v); }},
  };
  for (const CallWord& entry : kWords)
    if (entry.word == word) return entry.action(value);
  clear_line_at(1, 1);
  const std::string text(word);
  door_printf("GAMECALL WITH NOTHING! %s", text.c_str());
  any_key();
  return next_value(value);
}

}  // namespace wray
