// lordcall: the host link as the rest of the program reaches it.
#include <string>

#include "frame/modules.h"
#include "frame/prompts.h"
#include "host/host_mail.h"
#include "host/host_state.h"
#include "host/host_text.h"
#include "host/info_file.h"
#include "host/lord_colours.h"
#include "host/lord_form.h"
#include "host/player_file.h"
#include "host/player_screens.h"
#include "host/shared_access.h"
#include "platform/door/door.h"
#include "platform/os/dosfs.h"

namespace wray::host {
namespace {

constexpr std::size_t kDisplayNameMax = 200;

// LORD's out.<record> marks the player as away in a module; it lives in
// LORD's directory and its name is built from the record number alone. Before
// the drop file was read there is no record number of this caller's, and
// out.0 may be another player's.
void cleanup() {
  if (host_state().info_read && !host_state().info_refused) os::remove_file(lord_file(format("out.%d", record_number())));
  set_u8(host_state().player, lord::kOnline, 0);
  update_user();
  door_log_write("QUITTIN TIME: Write to info_x on exit.");
  write_info();
}

void art_mode() {
  const HostInfo& info = host_state().info;
  if (info.graphics_mode == 3) door_control().ansi = true;
  if (info.rip) door_control().rip = true;
}

// A damaged record's name can carry control bytes (an escape sequence, a
// line feed): they never reach the alias, which every caller's screen shows.
void convert_name() {
  HostState& host = host_state();
  host.display_name = convert_lord_colours(without_control_bytes(record_name(host.player)));
  if (host.display_name.size() > kDisplayNameMax) host.display_name.resize(kDisplayNameMax);
}

void view() {
  show_host_stats(privilege_level() > 0);
  any_key();
}

void horse() { set_i16(host_state().player, lord::kHorse, host_state().earnings.horse); }
void fairy() { host_state().info.fairy = host_state().earnings.fairy != 0; }
void charm() { door_printf("Charm: `b c`%d", get_i16(host_state().player, lord::kCharm)); }

// A word whose step may stop the visit: a word call's caller cannot be
// handed the Outcome, so the run ends here on a failure.
template <Outcome (*step)()>
CallValue ended_on_failure(CallValue value) {
  end_run_on_failure(step());
  return next_value(value);
}

CallValue other_sex(CallValue) { return get_u8(host_state().other, lord::kSex) == lord::kFemale ? 2 : 1; }

}  // namespace
}  // namespace wray::host

namespace wray {

CallValue lordcall(std::string_view word, CallValue value) {
  using namespace host;
  static constexpr CallWord kWords[] = {
      {"cleanup", in_lord_form<cleanup>},
      {"artmode", in_lord_form<art_mode>},
      {"updateuser", plain<update_user>},
      {"sex", other_sex},
      {"view", plain<view>},
      {"list", plain<list_host_players>},
      {"readinfo", ended_on_failure<read_info>},
      {"userplayer", ended_on_failure<user_player>},
      {"convertname", plain<convert_name>},
      {"writeinfo", in_lord_form<write_info>},
      {"jot", in_lord_form<send_mail>},
      {"horse", in_lord_form<horse>},
      {"fairy", in_lord_form<fairy>},
      {"charm", in_lord_form<charm>},
  };
  return dispatch(kWords, word, value);
}

}  // namespace wray
