/*
 * Draws the screen from top to bottom with explicit cursor moves, so the art file goes out first
 * and the credits and version are written over it.
 */
#include "app/title_screen.h"

#include "app/visit.h"
#include "frame/modules.h"
#include "frame/paths.h"
#include "frame/run_values.h"
#include "frame/screen.h"
#include "platform/door/door.h"

namespace wray {

void title_screen() {
  DoorControl& door = door_control();
  clear_rows_from(1);
  set_bg(kBlack);
  door.page_pausing = false;
  door_send_file(build_path("GAME.ANS", kGameDir));  // missing art shows nothing

  set_fg(kLightMagenta);
  door_set_cursor(19, 1);
  door_printf("%s * ", door.program_name.c_str());
  set_fg(kMagenta);
  talk_words(560);

  door_set_cursor(20, 1);
  set_fg(kLightCyan);
  talk_words(561);
  talk_words(538);

  set_fg(kLightCyan);
  talk_at(562, 21, 1);

  finish_title_screen();

  const RunValues& run = run_values();
  door_set_cursor(23, 58);
  // finish_title_screen leaves the colour yellow, so it has to be set again for the version line.
  set_fg(kLightBlue);
  door_printf("Ver %s / %s", run.version_text.c_str(), run.release_date.c_str());
}

}  // namespace wray
