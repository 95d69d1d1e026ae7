/*
 * Builds the surroundings the host tests run in and the LORD records they read. SetUp makes the
 * directories, resets the shared global state, points the paths at the temporary folder and then
 * starts the door. Tests change that global state freely, so TearDown resets most of it again
 * after the door is gone.
 */
#include "host_fixture.h"

#include <filesystem>

#include "frame/paths.h"
#include "frame/run_values.h"
#include "frame/screen.h"
#include "host/host_state.h"
#include "host/module_list.h"

namespace wray::test {

host::LordPlayer make_player(const PlayerFields& fields, unsigned seed) {
  host::LordPlayer p;
  // Unsigned arithmetic wraps by definition, so a seed gives the same bytes on every run.
  unsigned v = seed * 2654435761u + 12345u;
  for (auto& b : p.bytes) {
    v = v * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(v >> 16);
  }
  // The fields must follow the fill, which would overwrite them.
  host::set_text(p, host::lord::kName, fields.name);
  host::set_u8(p, host::lord::kSex, static_cast<std::uint8_t>(fields.sex));
  host::set_i32(p, host::lord::kExperience, fields.experience);
  host::set_i16(p, host::lord::kLevel, static_cast<std::int16_t>(fields.level));
  host::set_u8(p, host::lord::kOnline, static_cast<std::uint8_t>(fields.online));
  return p;
}

std::string player_dat(const std::vector<host::LordPlayer>& records) {
  std::string bytes;
  for (const auto& r : records) bytes.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
  return bytes;
}

void HostTest::SetUp() {
  std::filesystem::create_directories(dir.file("lord"));
  std::filesystem::create_directories(dir.file("game"));
  reset_path_settings();
  reset_run_values();
  reset_screen_state();
  host::reset_host_state();
  host::module_list_settings() = {};
  path_settings().lord_dir = dir.file("lord/");
  path_settings().game_dir = dir.file("game/");
  run_values().igm_mode = true;
  run_values().node_number = 3;

  restart_door();
}

std::string HostTest::screen_text() const {
  std::string text;
  for (int r = 1; r <= 25; ++r) text += door->row(r) + "\n";
  return text;
}

void HostTest::restart_door() {
  // The old door is destroyed before its successor is built, so two never exist together.
  door.reset();
  door::HarnessOptions options;
  // The harness doesn't start by itself, so the log settings are in place before door_init.
  options.start = false;
  door = std::make_unique<door::DoorHarness>(options);
  door_control().log_writer = true;
  door_control().log_file = game_path("GAME3.LOG");
  door_control().program_name = "Wraylen of the Murkdelve";
  door_init();
  install_colour_names();
  set_bg(kBlack);
  set_fg(kGrey);
}

void HostTest::TearDown() {
  door.reset();
  host::reset_host_state();
  reset_path_settings();
  reset_run_values();
}

}  // namespace wray::test
