// entrycall and hosttextcall: the start-up texts and farewells of a visit,
// and the fixed texts written into LORD's files.
#include <string>

#include "frame/local_console.h"
#include "frame/modules.h"
#include "frame/prompts.h"
#include "frame/run_values.h"
#include "frame/screen.h"
#include "host/host_link.h"
#include "platform/door/door.h"

namespace wray {
namespace {

constexpr const char kGameTitle[] = "Wraylen of the Murkdelve";
constexpr const char kMakerCredit[] = "a ZuzoDuze family door";
constexpr int kStatusTitleWidth = 79;

// The one buffer behind host_line(). lognow1 and lognow2 only fill it and print nothing, and each
// replaces what was there, so a caller has to use the line before asking for the next.
std::string host_text;

void set_game_code() { run_values().game_code = "WRAY"; }
void set_program_name() { door_control().program_name = kGameTitle; }

// A caller who has already played today is sent home.
void go_home() {
  clear_rows_from(18);
  set_fg(kGrey);
  door_set_cursor(18, 1);
  talk_lines(541);
  door_log_write("\"Return home my child, perhaps you may visit another day.\"");
  any_key();
  door_set_cursor(19, 1);
  // Has to come before door_exit, which does not return. send_home in app/visit.cpp runs the same
  // steps with the same text and log line, so change the two together.
  host::write_info_for_lord();
  door_exit(0, false);
}

void door_inits() {
  std::string title = "  ";
  title += kGameTitle;
  title += " * ";
  title += kMakerCredit;
  // Pads with blanks to the fixed width: the pieces come to 2 + 24 + 3 + 22 = 51 characters, so 28
  // blanks follow. A longer title would be cut at 79.
  title.resize(kStatusTitleWidth, ' ');
  DoorControl& door = door_control();
  door.status_title = title;
  door.chat_start_text = "The Wraylen of the Murkdelve wishes to have a word with you!\n\n\r";
}

void mail_words() {
  door_printf("\n\n");
  talk_words(523);
}

void set_lognow1() { host_text = "`#A mysterious Wraylen emerges from the shadows...\n"; }
void set_lognow2() { host_text = "`!The murkdelve...the Murkdelve...the MURKDELVE!\n"; }

// Said on the sysop's own console, never to a caller.
void say_uninstalled() {
  console_printf("Uninstalled... The Wraylen will HAUNT you for this!\n");
}

// The text number is a template argument so that each instance is a function without parameters,
// the shape the word tables below wrap in plain<>: lines_of<522> calls talk_lines(522).
template <std::int32_t number>
void lines_of() { talk_lines(number); }
template <std::int32_t number>
void words_of() { talk_words(number); }

}  // namespace

std::string& host_line() { return host_text; }

// The listed functions take no parameters, so `value` goes to dispatch but cannot reach them. A
// new word needs only a row in the table.
CallValue entrycall(std::string_view word, CallValue value) {
  static constexpr CallWord kWords[] = {
      {"gamename", plain<set_game_code>},
      {"progname", plain<set_program_name>},
      {"gohome", plain<go_home>},
      {"domail1", plain<lines_of<522>>},
      {"domail2", plain<mail_words>},
      {"sendmail", plain<words_of<524>>},
      {"doorinits", plain<door_inits>},
      {"introduction", plain<introduction_and_entry_menu>},
      {"nonews1", plain<words_of<536>>},
      {"nonews2", plain<words_of<537>>},
      {"magicname", plain<words_of<538>>},
      {"quittin", plain<lines_of<539>>},
  };
  return dispatch(kWords, word, value);
}

CallValue hosttextcall(std::string_view word, CallValue value) {
  static constexpr CallWord kWords[] = {
      {"lognow1", plain<set_lognow1>},
      {"lognow2", plain<set_lognow2>},
      {"uninstalled", plain<say_uninstalled>},
      {"lordsub", plain<lines_of<592>>},
  };
  return dispatch(kWords, word, value);
}

}  // namespace wray
