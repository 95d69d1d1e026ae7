// A game directory for the data module's tests: the shipped tables copied
// from the build, a chat folder, the directory settings pointing at both,
// a scripted caller on a fake clock and the trace log kept in GAME1.LOG.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "data/tables.h"
#include "frame/paths.h"
#include "frame/run_values.h"
#include "platform/door/door_testing.h"
#include "support/shipped_files.h"
#include "support/tempdir.h"

namespace wray::test {

struct GameFixture {
  TempDir dir;
  std::string game, chat;  // each ending with the separator
  std::unique_ptr<door::DoorHarness> door;

  explicit GameFixture(bool shipped = true) {
    game = dir.path() + "/";
    chat = game + "chat/";
    ::mkdir(chat.c_str(), 0775);
    if (shipped) copy_shipped_tables(dir.path());
    reset_path_settings();
    path_settings().game_dir = game;
    path_settings().chat_dir = chat;
    reset_run_values();
    data::reset_tables();
    door::HarnessOptions later;
    later.start = false;
    door = std::make_unique<door::DoorHarness>(later);
    door_control().log_writer = true;
    door_control().log_file = game + "GAME1.LOG";
    door_init();
  }
  ~GameFixture() {
    data::reset_tables();
    door.reset();
    reset_path_settings();
    reset_run_values();
  }
  std::string log() const { return dir.read("GAME1.LOG"); }
};

// A field's text without its trailing blanks.
inline std::string trimmed(Field* f) {
  std::string s = field_str(f);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Lines "field NAME TYPE WIDTH DECIMALS" for every field, in file order, and
// "tag NAME EXPRESSION [descending]" for every tag, as the table layer reads
// the files.
inline std::vector<std::string> schema_lines(Table* t) {
  std::vector<std::string> lines;
  for (int i = 0; i < table_field_count(t); ++i) {
    FieldInfo f = field_info(table_field_at(t, i));
    lines.push_back("field " + f.name + " " + f.type + " " + std::to_string(f.width) + " " +
                    std::to_string(f.decimals));
  }
  for (int i = 0; i < table_tag_count(t); ++i) {
    TagInfo g = tag_info(table_tag_at(t, i));
    lines.push_back("tag " + g.name + " " + g.expression + (g.descending ? " descending" : ""));
  }
  return lines;
}

}  // namespace wray::test
