// Records other doors write into the tables the chat shares (the phone
// lines, private messages, the registry of who is on, the chatter board):
// any bytes in any field. The caller then reads all of it.
#include <string>

#include "chat/chat.h"
#include "data/players.h"
#include "data/tables.h"
#include "feeds.h"
#include "frame/modules.h"
#include "stage.h"

namespace wray::fuzz {
namespace {

// Fills the record's fields in order from the bytes, each its width.
void append_raw(Table* t, std::string_view bytes) {
  if (!t) return;
  table_append_start(t, 0);
  table_blank(t);
  std::size_t at = 0;
  for (int i = 0; i < table_field_count(t) && at < bytes.size(); ++i) {
    Field* f = table_field_at(t, i);
    const std::size_t width = static_cast<std::size_t>(field_info(f).width);
    field_assign(f, std::string(bytes.substr(at, width)));
    at += width;
  }
  table_append(t);
  table_flush(t);
  table_unlock(t);
}

}  // namespace

// Parts of the input are records, taken in turn by the phone, message,
// registry and chatter tables; the last part is the caller's keys.
bool feed_chat_records(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  while (!rest.empty() && parts.size() < 24) parts.push_back(take_part(rest));
  const std::string keys = parts.empty() ? "" : std::string(parts.back().substr(0, 100));
  Stage stage(keys + "\r\r\r\r", true);
  chat::reset_chat();
  door_control().user_name = "Fuzz Caller";
  visit_state().player_alias = "Fuzz Caller";
  if (stage.run([] { end_run_on_failure(data::open_run_tables(1)); })) return true;  // the tables did not open
  data::Tables& t = data::tables();
  Table* in_turn[] = {t.phone.table, t.message.table, t.zuzoduze.table, t.chat.table};
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) append_raw(in_turn[i % 4], parts[i]);
  stage.run([] {
    chat::sign_on_to_chat();
    chat::flush_chat_record();
    for (int i = 0; i < 8; ++i) chat::receive_text();
    chat::list_registry(1);
    chat::list_registry(2);
    chat::list_registry(3);
    chat::read_messages(true);
    chat::chatter_board();
  });
  const bool sane = stage.screen_sane();
  chat::reset_chat();
  return sane;
}

}  // namespace wray::fuzz
