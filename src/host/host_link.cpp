// The host link's calls (host/host_link.h) as the rest of the program makes
// them.
#include <string>

#include "frame/modules.h"
#include "frame/prompts.h"
#include "frame/run_values.h"
#include "host/earnings.h"
#include "host/host_link.h"
#include "host/host_mail.h"
#include "host/host_state.h"
#include "host/host_text.h"
#include "host/lord_colours.h"
#include "host/shared_access.h"
#include "platform/door/door.h"
#include "platform/os/dosfs.h"

namespace wray::host {
namespace {

constexpr std::size_t kDisplayNameMax = 200;

bool lord_form() { return run_values().igm_mode; }

}  // namespace

// LORD's out.<record> marks the player as away in a module; it lives in
// LORD's directory and its name is built from the record number alone. Before
// the drop file was read there is no record number of this caller's, and
// out.0 may be another player's.
void leave_lord() {
  if (!lord_form()) return;
  if (host_state().info_read && !host_state().info_refused) os::remove_file(lord_file(format("out.%d", record_number())));
  set_u8(host_state().player, lord::kOnline, 0);
  update_user();
  door_log_write("QUITTIN TIME: Write to info_x on exit.");
  write_info();
}

void use_lord_terminal_modes() {
  if (!lord_form()) return;
  const HostInfo& info = host_state().info;
  if (info.graphics_mode == 3) door_control().ansi = true;
  if (info.rip) door_control().rip = true;
}

void write_info_for_lord() {
  if (lord_form()) write_info();
}

void jot_lord_mail() {
  if (lord_form()) send_mail();
}

void save_horse_for_lord() {
  if (lord_form()) set_i16(host_state().player, lord::kHorse, host_state().earnings.horse);
}

void save_fairy_for_lord() {
  if (lord_form()) host_state().info.fairy = host_state().earnings.fairy != 0;
}

void show_lord_charm() {
  if (lord_form()) door_printf("Charm: `b c`%d", get_i16(host_state().player, lord::kCharm));
}

void load_lord_values() {
  if (lord_form()) load_values(host_state());
}

void pay_lord_earnings() {
  if (lord_form()) apply_earnings(host_state());
}

// A damaged record's name can carry control bytes (an escape sequence, a
// line feed): they never reach the alias, which every caller's screen shows.
void make_display_name() {
  HostState& host = host_state();
  host.display_name = convert_lord_colours(without_control_bytes(record_name(host.player)));
  if (host.display_name.size() > kDisplayNameMax) host.display_name.resize(kDisplayNameMax);
}

void show_lord_stats() {
  show_host_stats(privilege_level() > 0);
  any_key();
}

int other_player_sex() { return get_u8(host_state().other, lord::kSex) == lord::kFemale ? 2 : 1; }

}  // namespace wray::host
