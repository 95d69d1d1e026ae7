/*
 * Turns parsed talk and quest books into table files, one record at a time. Each writer opens a
 * fresh table, looks up its fields, then for every record starts an append, blanks it, assigns the
 * fields and appends it, in that order. The first failure is kept as text in the shared
 * TableWriter, ends the work after the current record and becomes the return value; an empty
 * string means success.
 */
#include "shipped_files.h"

#include <algorithm>

#include "data/table_schemas.h"
#include "platform/table/table.h"

namespace wray::gen {

namespace {

// A table being written by the generator alone.
class TableWriter {
 public:
  TableWriter(const std::string& path, const data::TableSchema& schema) {
    table_lib_init(settings_);
    settings_.report_failed_open = false;
    settings_.refuse_overwrite = false;
    settings_.open_exclusive = true;
    TableResult why;
    table_ = table_create(settings_, path, schema.fields, schema.tags, &why);
    if (!table_)
      failure_ = "cannot create " + path + " (table error " + std::to_string(why.code) + ")" +
                 (why.sys_errno ? ": " + table_result_text(why) : std::string());
  }
  // Closes through the settings, on early returns too; the result is not looked at, which is why
  // finish flushes first.
  ~TableWriter() { table_lib_close_all(settings_); }

  Table* table() { return table_; }
  // With no table this gives null but keeps the constructor's message, so callers test ok() before
  // they use a field.
  Field* field(const char* name) {
    Field* f = table_ ? table_field(table_, name) : nullptr;
    if (!f && failure_.empty()) failure_ = std::string("the table has no field ") + name;
    return f;
  }
  // Notes a failed step; the first failure is the one reported.
  void check(int result, const char* step) {
    if (result < 0 && failure_.empty()) failure_ = std::string(step) + " failed (table error " + std::to_string(result) + ")";
  }
  // Flushes only if nothing failed before, so a flush error is still reported while the table is
  // open.
  std::string finish() {
    if (table_ && failure_.empty()) check(table_flush(table_), "flush");
    return failure_;
  }
  bool ok() const { return failure_.empty(); }

 private:
  TableSettings settings_;
  Table* table_ = nullptr;
  std::string failure_;
};

}  // namespace

std::string write_talk_table(const std::string& path, const TalkBook& book) {
  TableWriter w(path, data::kTalkTable);
  Field* number = w.field("t_number");
  Field* talk = w.field("t_talk");
  if (!w.ok()) return w.finish();
  // Records in number order, so that record order reads like the tag's.
  std::vector<const TalkText*> texts;
  // Pointers are sorted, leaving the book itself in reading order.
  for (const TalkText& t : book.texts) texts.push_back(&t);
  std::sort(texts.begin(), texts.end(),
            [](const TalkText* a, const TalkText* b) { return a->number < b->number; });
  for (const TalkText* t : texts) {
    // One record per line, all with the text's number: a text 400 of three lines gives three
    // records numbered 400, in line order. A text without lines gives none.
    for (const std::string& line : t->lines) {
      w.check(table_append_start(w.table(), 0), "append");
      w.check(table_blank(w.table()), "blank");
      w.check(field_assign_long(number, t->number), "assign t_number");
      w.check(field_assign(talk, line), "assign t_talk");
      w.check(table_append(w.table()), "append");
      if (!w.ok()) return w.finish();
    }
  }
  return w.finish();
}

std::string write_quest_table(const std::string& path, const QuestBook& book) {
  TableWriter w(path, data::kQuestTable);
  Field* number = w.field("d_questnum");
  Field* name = w.field("d_qname");
  Field* art = w.field("d_art");
  Field* item = w.field("d_item");
  Field* zones = w.field("d_quest");
  Field* links = w.field("d_zap");
  if (!w.ok()) return w.finish();
  for (const auto& [n, q] : book.maps) {
    w.check(table_append_start(w.table(), 0), "append");
    w.check(table_blank(w.table()), "blank");
    w.check(field_assign_long(number, q.number), "assign d_questnum");
    w.check(field_assign(name, q.name), "assign d_qname");
    w.check(field_assign_long(art, q.art), "assign d_art");
    w.check(field_assign(item, q.map_text), "assign d_item");
    // Empty outside the quest level; the field then stays as table_blank left it.
    if (!q.zone_text.empty()) w.check(field_assign(zones, q.zone_text), "assign d_quest");
    if (!q.link_text.empty()) w.check(field_assign(links, q.link_text), "assign d_zap");
    w.check(table_append(w.table()), "append");
    if (!w.ok()) return w.finish();
  }
  return w.finish();
}

}  // namespace wray::gen
