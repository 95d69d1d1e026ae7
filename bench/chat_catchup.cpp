// A chat reader far behind: 100,000 phone records, all but ten of them for
// other callers, passed by receive_text from the first record on (a caller
// entering the chat, or one back after a long run of lines for others),
// against a loop over the same records through the same table handle that
// reads and compares only the two fields saying who a line is for. The
// rounds take turns; the reader must show exactly the ten texts for it.
//
//   bench_chat_catchup DATA_DIR
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_report.h"
#include "chat/chat.h"
#include "data/tables.h"
#include "frame/paths.h"
#include "platform/door/door_testing.h"

namespace {

using namespace wray;

constexpr int kRecords = 100000;
constexpr int kForReader = 10;  // one every 10,000 records
constexpr int kRounds = 3;
constexpr const char kBench[] = "chat_catchup";
constexpr const char kReader[] = "Ray Caller";

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void fill_phone_table() {
  data::PhoneTable& p = data::tables().phone;
  for (int i = 0; i < kRecords; ++i) {
    const bool mine = i % (kRecords / kForReader) == kRecords / kForReader / 2;
    table_append_start(p.table, 0);
    table_blank(p.table);
    field_assign(p.from, "Sender " + std::to_string(i % 50));
    field_assign(p.fromname, "Sender Name " + std::to_string(i % 50));
    field_assign(p.to, mine ? "ALL" : "Someone " + std::to_string(i % 40));
    field_assign(p.toname, mine ? "" : "Someone Else " + std::to_string(i % 40));
    field_assign(p.comment, "a line of chat that somebody typed, number " + std::to_string(i));
    field_assign_int(p.linenum, 1);
    field_assign_int(p.numlines, 1);
    table_append(p.table);
    table_flush(p.table);
    table_unlock(p.table);
  }
}

// Microseconds a record the reader passes from the start; `shown` counts
// the texts it showed.
double time_reader(door::DoorHarness& door, int& shown) {
  shown = 0;
  double us = 0;
  door.run([&] {
    chat::chat_state().read_pointer = 0;
    chat::chat_state().chat_row = 2;
    auto start = std::chrono::steady_clock::now();
    while (chat::receive_text() == chat::Poll::kShown) ++shown;
    us = seconds_since(start) / kRecords * 1e6;
  });
  door.clear_sent();
  return us;
}

// The peer: every record read, its two addressee fields (36 bytes each)
// compared with what a line for the reader holds, ignoring case.
bool addressee_is(const char* field, const char* want) {
  std::size_t n = std::strlen(want), w = 36;
  while (w > 0 && field[w - 1] == ' ') --w;
  return w == n && strncasecmp(field, want, n) == 0;
}

double time_peer(int& found) {
  data::PhoneTable& p = data::tables().phone;
  found = 0;
  auto start = std::chrono::steady_clock::now();
  const std::int32_t count = table_record_count(p.table);
  for (std::int32_t r = 1; r <= count; ++r) {
    if (table_go(p.table, r) != kTableOk) continue;
    const char* to_name = field_str(p.toname);
    if (addressee_is(to_name, "") ? addressee_is(field_str(p.to), "ALL") : addressee_is(to_name, kReader))
      ++found;
  }
  return seconds_since(start) / kRecords * 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace wray::bench;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DATA_DIR\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  const std::string chat_dir = std::string(argv[1]) + "/catchup/";
  fs::remove_all(chat_dir);
  fs::create_directories(chat_dir);
  reset_path_settings();
  path_settings().game_dir = chat_dir;
  path_settings().chat_dir = chat_dir;
  data::reset_tables();
  door::HarnessOptions later;
  later.start = false;
  door::DoorHarness door(later);
  door.line().hold_open();
  door_init();
  door_control().user_name = kReader;
  table_lib_init(data::tables().settings);
  data::set_door_run_settings(data::tables().settings, false);  // as a visit's tables
  if (data::open_phone().failed() || !data::tables().phone.table) {
    run_invalid(kBench, "the phone table cannot be made");
    return exit_status();
  }
  fill_phone_table();
  chat::chat_state().mode = chat::ChatMode::kScreen;

  int shown = 0, found = 0;
  Best b = alternate(kRounds, [&] { return time_reader(door, shown); }, [&] { return time_peer(found); });
  if (shown != kForReader || found != kForReader)
    run_invalid(kBench, "texts for the reader: shown " + std::to_string(shown) + ", found by the loop " +
                            std::to_string(found) + ", written " + std::to_string(kForReader));
  figure_ratio(kBench, "catch-up over 100k records, us a record (peer: addressee loop)", b.ours, b.peer, 2.0);
  data::close_phone();
  fs::remove_all(chat_dir);
  return exit_status();
}
