/*
 * Keeps one fixed table of names and functions and walks it from top to bottom to reset the listed
 * modules. module_resets hands out a view of that same table, so the list a test reads is the list
 * reset_all_modules runs.
 */
#include "app/resets.h"

#include "chat/chat.h"
#include "data/players.h"
#include "data/tables.h"
#include "data/talk.h"
#include "frame/paths.h"
#include "frame/run_values.h"
#include "frame/screen.h"
#include "frame/sysop_chat.h"
#include "game/game_state.h"
#include "game/news_lines.h"
#include "host/host_state.h"

namespace wray {
namespace {

// The pointers are called without a null check, so each row needs a real function.
constexpr ModuleReset kModuleResets[] = {
    {"reset_run_values", reset_run_values},
    {"reset_path_settings", reset_path_settings},
    {"reset_screen_state", reset_screen_state},
    {"reset_visit_state", reset_visit_state},
    {"reset_sysop_chat", reset_sysop_chat},
    {"reset_game", game::reset_game},
    {"reset_news_lines", game::reset_news_lines},
    {"reset_tables", data::reset_tables},
    {"reset_talk_writes", reset_talk_writes},
    {"reset_host_state", host::reset_host_state},
    {"reset_chat", chat::reset_chat},
};

}  // namespace

std::span<const ModuleReset> module_resets() { return kModuleResets; }

void reset_all_modules() {
  for (const ModuleReset& module : kModuleResets) module.reset();
}

}  // namespace wray
