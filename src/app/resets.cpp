#include "app/resets.h"

#include "data/players.h"
#include "data/tables.h"
#include "frame/paths.h"
#include "frame/run_values.h"
#include "frame/screen.h"
#include "frame/sysop_chat.h"
#include "game/game_state.h"
#include "game/news_lines.h"
#include "host/host_state.h"

namespace wray {

void reset_all_modules() {
  reset_run_values();
  reset_path_settings();
  reset_screen_state();
  reset_visit_state();
  reset_sysop_chat();
  game::reset_game();
  game::reset_news_lines();
  data::reset_tables();
  host::reset_host_state();
}

}  // namespace wray
