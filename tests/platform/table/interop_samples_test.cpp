// Tables made by FoxPro itself (the shared samples) read the same through this
// layer as through Perl's XBase module, python3-dbf and pgdbf: every record's
// character, numeric, date and memo fields, and every tag's keys in order as
// index_dump lists them. Skipped when the samples are absent.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interop_tools.h"
#include "platform/os/dosfs.h"
#include "platform/table/table.h"
#include "support/tempdir.h"

namespace wray {
namespace {

using test::canonical_escape;
using test::shell_quoted;
using test::run_command;
using test::without_trailing_blanks;

struct Sample {
  const char* folder;  // below the samples directory
  const char* table;   // base name
};

const Sample kSamples[] = {
    {"infused-dbf/foxpro2", "dbase_f5"}, {"infused-dbf/foxprodb", "calls"},
    {"infused-dbf/foxprodb", "contacts"}, {"infused-dbf/foxprodb", "setup"},
    {"infused-dbf/foxprodb", "types"},
};

// The records as this layer reads them, in the readers' canonical form.
std::vector<std::string> our_rows(Table* t, bool live_only, bool memo_trailing_blanks) {
  std::vector<std::string> lines;
  for (std::int32_t recno = 1; recno <= table_record_count(t); ++recno) {
    EXPECT_EQ(table_go(t, recno), 0) << "record " << recno;
    bool deleted = table_is_deleted(t) != 0;
    if (live_only && deleted) continue;
    std::string line = deleted ? "*" : " ";
    for (int i = 0; i < table_field_count(t); ++i) {
      Field* f = table_field_at(t, i);
      FieldInfo info = field_info(f);
      std::string value;
      switch (info.type) {
        case 'C': value = without_trailing_blanks(field_str(f)); break;
        case 'N':
        case 'F': value = test::canonical_number(field_str(f)); break;
        case 'D': value = without_trailing_blanks(field_str(f)); break;
        case 'M':
          value = field_memo(f);
          if (!memo_trailing_blanks) value = without_trailing_blanks(value);
          break;
        default: continue;  // types outside C, N, D and M are not compared
      }
      line += "\t" + canonical_escape(value);
    }
    lines.push_back(line);
  }
  return lines;
}

class SampleTables : public ::testing::TestWithParam<Sample> {
 protected:
  void SetUp() override {
    const Sample& s = GetParam();
    std::string folder = os::join_path(test::shared_dir() + "/samples", s.folder);
    std::vector<std::string> files = os::find_files(folder, std::string(s.table) + ".*");
    if (files.empty()) GTEST_SKIP() << "samples absent: " << folder;
    // The samples stay untouched: the layer and the readers work on copies.
    for (const std::string& name : files) {
      std::filesystem::copy_file(os::join_path(folder, name), dir_.file(name));
      std::filesystem::permissions(dir_.file(name), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add);
    }
    dbf_ = test::find_table_file(dir_.path(), s.table, ".dbf");
    cdx_ = test::find_table_file(dir_.path(), s.table, ".cdx");
    table_lib_init(settings_);
    settings_.report_failed_open = false;
    settings_.open_read_only = true;
    table_ = table_open(settings_, dbf_);
    ASSERT_NE(table_, nullptr) << dbf_;
  }
  void TearDown() override { table_lib_close_all(settings_); }

  test::TempDir dir_;
  TableSettings settings_;
  Table* table_ = nullptr;
  std::string dbf_, cdx_;
};

TEST_P(SampleTables, RecordsReadAsTheOtherReadersReadThem) {
  for (const test::RowReader& reader : test::row_readers(dbf_)) {
    SCOPED_TRACE(reader.name);
    test::CommandResult r = run_command(reader.command);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(test::first_difference(our_rows(table_, reader.live_only, reader.memo_trailing_blanks),
                                     test::split_lines(r.out)),
              "");
  }
}

TEST_P(SampleTables, TagsListTheKeysIndexDumpLists) {
  if (cdx_.empty()) GTEST_SKIP() << "no index";
  ASSERT_GT(table_tag_count(table_), 0);
  for (int i = 0; i < table_tag_count(table_); ++i) {
    TagInfo tag = tag_info(table_tag_at(table_, i));
    SCOPED_TRACE(tag.name);
    int status = -1;
    std::vector<std::string> want =
        test::index_dump_keys(cdx_, tag.name, tag.key_type == 'C' ? "char" : "num", "", status);
    ASSERT_EQ(status, 0);
    test::CommandResult ours = test::wraydbf("keys " + shell_quoted(dbf_) + " " + tag.name);
    EXPECT_EQ(ours.status, 0);
    EXPECT_EQ(test::first_difference(test::split_lines(ours.out), want), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Shared, SampleTables, ::testing::ValuesIn(kSamples),
                         [](const auto& info) { return std::string(info.param.table); });

}  // namespace
}  // namespace wray
