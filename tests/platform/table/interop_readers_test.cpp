// Tables written by this layer, with memos and tags of every kind, read back
// by independent xBase readers: Perl's XBase module (records, memos, and each
// tag's keys in order with index_dump, and its seek), python3-dbf and pgdbf.
// Every reader must see exactly the data the test wrote, and every tag must
// list its keys in the order of a plain sort of the same data.
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interop_tools.h"
#include "platform/table/table.h"
#include "support/tempdir.h"

namespace wray {
namespace {

using test::canonical_escape;
using test::canonical_number;
using test::shell_quoted;
using test::run_command;
using test::TempDir;
using test::without_trailing_blanks;

// One record as the test means it to be stored.
struct Row {
  bool deleted = false;
  std::string name;   // P_NAME C 36
  std::string code;   // P_CODE C 4
  long exper = 0;     // P_EXPER N 10
  std::string gold;   // P_GOLD N 12.2, as the right-aligned field text
  std::string date;   // P_DATE D (always set)
  std::string seen;   // P_SEEN D (often empty)
  std::string note;   // P_NOTE M
};

enum class KeyKind { kChar, kNumber, kDate };

// A tag of the test table, with how to build its key from a row.
struct TagCase {
  const char* name;         // as created
  const char* stored_name;  // as the index keeps it (10 characters, upper case)
  const char* expression;
  bool descending;
  KeyKind kind;
};

const TagCase kTags[] = {
    {"TAG_P_NAME", "TAG_P_NAME", "P_NAME", false, KeyKind::kChar},
    {"TAG_P_EXPER", "TAG_P_EXPE", "P_EXPER", true, KeyKind::kNumber},
    {"tag_gold", "TAG_GOLD", "P_GOLD", false, KeyKind::kNumber},
    {"TAG_DATE", "TAG_DATE", "P_DATE", false, KeyKind::kDate},
    {"TAG_CODENM", "TAG_CODENM", "P_CODE+P_NAME", false, KeyKind::kChar},
};

long julian_day(const std::string& yyyymmdd) {
  int y = std::stoi(yyyymmdd.substr(0, 4));
  int m = std::stoi(yyyymmdd.substr(4, 2));
  int d = std::stoi(yyyymmdd.substr(6, 2));
  int a = (14 - m) / 12;
  long yy = y + 4800 - a;
  int mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

// Random data with the awkward cases: code page 437 letters, leading and inner
// blanks, empty and full-width names, duplicates, negative numbers, empty
// dates, memos empty, short, and many blocks long with CR LF and tabs.
class RowMaker {
 public:
  explicit RowMaker(unsigned seed) : rng_(seed) {}

  Row make(const std::vector<Row>& earlier) {
    Row r;
    int pick = upto(20);
    if (pick == 0) r.name = "";
    else if (pick == 1 && !earlier.empty()) r.name = earlier[upto(earlier.size()) ].name;
    else if (pick == 2) r.name = text(36, false);
    else r.name = text(1 + upto(30), pick == 3);
    r.code = text(upto(5), false);
    r.exper = static_cast<long>(upto(2000000)) - 1000000;
    if (upto(10) == 0) r.exper = 0;
    char gold[32];
    std::snprintf(gold, sizeof gold, "%12.2f",
                  (static_cast<long>(upto(20000000)) - 10000000) / 100.0);
    r.gold = gold;
    r.date = date();
    r.seen = upto(3) == 0 ? "" : date();
    r.note = memo();
    return r;
  }

  Row changed(const Row& old) {
    Row r = old;
    r.name = text(1 + upto(36), false);
    r.exper = static_cast<long>(upto(1000));
    r.note = memo();
    return r;
  }

  size_t upto(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

 private:
  std::string text(size_t length, bool leading_blank) {
    static const std::string letters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 '-.\\\x80\x81\x8e\x99"
        "\x9a\xa4\xa5\xe1\xfe";
    std::string s = leading_blank ? " " : "";
    while (s.size() < length) s += letters[upto(letters.size())];
    return s.substr(0, length);
  }

  std::string date() {
    char d[16];
    std::snprintf(d, sizeof d, "%04zu%02zu%02zu", 1900 + upto(200), 1 + upto(12), 1 + upto(28));
    return d;
  }

  std::string memo() {
    size_t kind = upto(10);
    if (kind < 3) return "";
    size_t length = kind < 7 ? 1 + upto(60) : 60 + upto(3000);
    static const std::string bytes = "The quick brown fox \x82\x8a\xe1\xb0\xdb\t\r\n\\";
    std::string s;
    while (s.size() < length) s += bytes[upto(bytes.size())];
    if (kind == 9) s += "   ";  // trailing blanks belong to the memo
    return s;
  }

  std::mt19937 rng_;
};

struct Fields {
  Field* name;
  Field* code;
  Field* exper;
  Field* gold;
  Field* date;
  Field* seen;
  Field* note;  // null in the table without a memo
};

void store(const Fields& f, const Row& r) {
  field_assign(f.name, r.name);
  field_assign(f.code, r.code);
  field_assign_long(f.exper, r.exper);
  field_assign(f.gold, r.gold);
  field_assign(f.date, r.date);
  field_assign(f.seen, r.seen);
  if (f.note) field_assign(f.note, r.note);
}

// The records as every reader must print them (see scripts/xbase_rows.pl).
std::vector<std::string> expected_rows(const std::vector<Row>& rows, bool with_memo,
                                       bool live_only, bool memo_trailing_blanks) {
  std::vector<std::string> lines;
  for (const Row& r : rows) {
    if (live_only && r.deleted) continue;
    std::string line = r.deleted ? "*" : " ";
    line += "\t" + canonical_escape(without_trailing_blanks(r.name));
    line += "\t" + canonical_escape(without_trailing_blanks(r.code));
    line += "\t" + canonical_number(std::to_string(r.exper));
    line += "\t" + canonical_number(r.gold);
    line += "\t" + r.date;
    line += "\t" + r.seen;
    if (with_memo) {
      line += "\t" + canonical_escape(memo_trailing_blanks ? r.note : without_trailing_blanks(r.note));
    }
    lines.push_back(line);
  }
  return lines;
}

struct Key {
  std::string bytes;  // char keys: padded; otherwise empty
  double number = 0;
  std::string text;   // as the readers print it
  long recno = 0;
};

// The keys of one tag in the tag's order, from a plain sort of the rows.
// Deleted records keep their keys until the table is packed.
// Date keys are Julian day numbers, printed as numbers.
std::vector<std::string> expected_keys(const std::vector<Row>& rows, const TagCase& tag) {
  std::vector<Key> keys;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    Key k;
    k.recno = static_cast<long>(i + 1);
    switch (tag.kind) {
      case KeyKind::kChar:
        k.bytes = std::string(tag.expression) == "P_NAME" ? test::padded_text(r.name, 36)
                                                          : test::padded_text(r.code, 4) + test::padded_text(r.name, 36);
        k.text = without_trailing_blanks(k.bytes);
        break;
      case KeyKind::kNumber: {
        std::string field = std::string(tag.expression) == "P_EXPER" ? std::to_string(r.exper) : r.gold;
        k.number = std::strtod(field.c_str(), nullptr);
        k.text = canonical_number(field);
        break;
      }
      case KeyKind::kDate:
        k.number = static_cast<double>(julian_day(r.date));
        k.text = canonical_number(std::to_string(julian_day(r.date)));
        break;
    }
    keys.push_back(k);
  }
  std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    int c = tag.kind == KeyKind::kChar ? a.bytes.compare(b.bytes)
                                       : (a.number < b.number ? -1 : a.number > b.number ? 1 : 0);
    if (tag.descending) c = -c;
    return c != 0 ? c < 0 : a.recno < b.recno;
  });
  std::vector<std::string> lines;
  for (const Key& k : keys) lines.push_back(k.text + "\t" + std::to_string(k.recno));
  return lines;
}

// A tag's keys as index_dump lists them. Its date type does not load a CDX
// tag, so date tags are dumped as the numbers (Julian days) they hold.
std::vector<std::string> index_dump_keys(const std::string& cdx, const TagCase& tag,
                                         const std::string& extra, int& status) {
  return test::index_dump_keys(cdx, tag.stored_name, tag.kind == KeyKind::kChar ? "char" : "num", extra, status);
}

class ReadersAgree : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    with_memo_ = GetParam();
    table_lib_init(settings_);
    settings_.report_failed_open = false;
    settings_.refuse_overwrite = false;
    settings_.lock_tries = -1;
  }
  void TearDown() override { table_lib_close_all(settings_); }

  // Writes the table through the shared-mode sequences: appends, then
  // changes of some records (memos grow and shrink), then deletions.
  void write_table(size_t count) {
    std::vector<FieldSpec> fields = {{"P_NAME", 'C', 36, 0}, {"P_CODE", 'C', 4, 0},
                                     {"P_EXPER", 'N', 10, 0}, {"P_GOLD", 'N', 12, 2},
                                     {"P_DATE", 'D', 8, 0},   {"P_SEEN", 'D', 8, 0}};
    if (with_memo_) fields.push_back({"P_NOTE", 'M', 10, 0});
    fields.push_back({"", 0, 0, 0});
    std::vector<TagSpec> tags;
    for (const TagCase& t : kTags) tags.push_back({t.name, t.expression, "", 0, t.descending ? 1 : 0});
    tags.push_back({"", "", "", 0, 0});

    Table* t = table_create(settings_, dir_.file("PLAYERS"), fields.data(), tags.data());
    ASSERT_NE(t, nullptr);
    Fields f{table_field(t, "P_NAME"), table_field(t, "P_CODE"), table_field(t, "P_EXPER"),
             table_field(t, "P_GOLD"), table_field(t, "P_DATE"), table_field(t, "P_SEEN"),
             with_memo_ ? table_field(t, "P_NOTE") : nullptr};
    ASSERT_TRUE(f.name && f.code && f.exper && f.gold && f.date && f.seen);
    ASSERT_EQ(f.note != nullptr, with_memo_);

    RowMaker maker(with_memo_ ? 4 : 5);
    for (size_t i = 0; i < count; ++i) {
      rows_.push_back(maker.make(rows_));
      ASSERT_EQ(table_append_start(t, 0), 0);
      table_blank(t);
      store(f, rows_.back());
      ASSERT_EQ(table_append(t), 0) << "record " << i + 1;
      ASSERT_EQ(table_flush(t), 0);
      table_unlock(t);
    }
    for (size_t n = 0; n < count / 8; ++n) {
      size_t i = maker.upto(count);
      rows_[i] = maker.changed(rows_[i]);
      ASSERT_EQ(table_go(t, static_cast<std::int32_t>(i + 1)), 0);
      store(f, rows_[i]);
      ASSERT_EQ(table_flush(t), 0);
      table_unlock(t);
    }
    for (size_t n = 0; n < count / 10; ++n) {
      size_t i = maker.upto(count);
      rows_[i].deleted = true;
      ASSERT_EQ(table_go(t, static_cast<std::int32_t>(i + 1)), 0);
      ASSERT_EQ(table_delete(t), 0);
      ASSERT_EQ(table_flush(t), 0);
      table_unlock(t);
    }
    ASSERT_EQ(table_close(t), 0);
    dbf_ = test::find_table_file(dir_.path(), "PLAYERS", ".dbf");
    cdx_ = test::find_table_file(dir_.path(), "PLAYERS", ".cdx");
    ASSERT_NE(dbf_, "");
    ASSERT_NE(cdx_, "");
    ASSERT_EQ(test::find_table_file(dir_.path(), "PLAYERS", ".fpt") != "", with_memo_);
  }

  // Every reader prints the records and memos as the rows say.
  void expect_records_agree() {
    for (const test::RowReader& reader : test::row_readers(dbf_)) {
      SCOPED_TRACE(reader.name);
      test::CommandResult r = run_command(reader.command);
      ASSERT_EQ(r.status, 0);
      std::vector<std::string> want =
          expected_rows(rows_, with_memo_, reader.live_only, reader.memo_trailing_blanks);
      EXPECT_EQ(test::first_difference(test::split_lines(r.out), want), "");
    }
  }

  // index_dump and wraydbf list every tag's keys in the order of a sort.
  void expect_tags_agree() {
    test::CommandResult tags = run_command("index_dump --type=char " + shell_quoted(cdx_));
    ASSERT_EQ(tags.status, 0);
    std::vector<std::string> names;
    for (const TagCase& t : kTags) names.push_back(t.stored_name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(test::split_lines(tags.out), names);

    for (const TagCase& tag : kTags) {
      SCOPED_TRACE(tag.stored_name);
      int status = -1;
      std::vector<std::string> perl = index_dump_keys(cdx_, tag, "", status);
      ASSERT_EQ(status, 0);
      EXPECT_EQ(test::first_difference(perl, expected_keys(rows_, tag)), "");

      test::CommandResult ours = test::wraydbf("keys " + shell_quoted(dbf_) + " " + tag.name);
      EXPECT_EQ(ours.status, 0);
      EXPECT_EQ(test::first_difference(test::split_lines(ours.out), expected_keys(rows_, tag)), "");
    }
    EXPECT_EQ(test::wraydbf("check " + shell_quoted(dbf_)).status, 0);
  }

  TempDir dir_;
  TableSettings settings_;
  bool with_memo_ = true;
  std::vector<Row> rows_;
  std::string dbf_, cdx_;
};

TEST_P(ReadersAgree, RecordsAndMemosReadTheSameInEveryReader) {
  ASSERT_NO_FATAL_FAILURE(write_table(1500));
  expect_records_agree();
}

TEST_P(ReadersAgree, EveryTagListsItsKeysInOrderInPerlAndTheTool) {
  ASSERT_NO_FATAL_FAILURE(write_table(1500));
  expect_tags_agree();
}

// A pack rewrites all three files and builds the tags afresh in one pass.
TEST_P(ReadersAgree, APackedTableReadsTheSameEverywhere) {
  ASSERT_NO_FATAL_FAILURE(write_table(1500));
  settings_.open_exclusive = true;
  Table* t = table_open(settings_, dbf_);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(table_pack(t), 0);
  table_close(t);
  std::erase_if(rows_, [](const Row& r) { return r.deleted; });
  expect_records_agree();
  expect_tags_agree();
}

// Perl's own seek on our index: --start positions on the first key at or
// after the given text.
TEST_P(ReadersAgree, PerlSeeksToTheFirstKeyAtOrAfterAText) {
  ASSERT_NO_FATAL_FAILURE(write_table(400));
  const TagCase& tag = kTags[0];
  std::vector<std::string> all = expected_keys(rows_, tag);
  for (const char* probe : {"M", "b", "Zz", "\x80"}) {
    SCOPED_TRACE(probe);
    int status = -1;
    std::vector<std::string> from = index_dump_keys(cdx_, tag, "--start=" + shell_quoted(probe), status);
    ASSERT_EQ(status, 0);
    auto first = std::find_if(all.begin(), all.end(), [&](const std::string& line) {
      return line.substr(0, line.find('\t')) >= probe;
    });
    EXPECT_EQ(test::first_difference(from, std::vector<std::string>(first, all.end())), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ReadersAgree, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithMemo" : "WithoutMemo"; });

}  // namespace
}  // namespace wray
