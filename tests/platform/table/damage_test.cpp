// Hand-made damage to the data, memo and index files: the table tool's
// check names each, no command hangs on it, and reindex repairs what can be
// rebuilt and says what it could not. An index that is missing or cannot be
// read fails the open with a clear error.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interop_tools.h"
#include "platform/os/dosfs.h"
#include "platform/os/system_calls.h"
#include "platform/table/cdx_format.h"
#include "platform/table/table.h"
#include "table_test_support.h"

namespace wray {
namespace {

const FieldSpec kFields[] = {{"K", 'C', 10, 0}, {"K2", 'C', 8, 0}, {"N", 'N', 6, 0}, {"T", 'M', 10, 0},
                             {"", 0, 0, 0}};
const TagSpec kTags[] = {{"TAG_K", "K", "", 0, 0}, {"TAG_N", "N", "", 0, 0}, {"", "", "", 0, 0}};
constexpr int kRecords = 3000;
// The layout the fields give: header, record length, where T sits.
constexpr std::size_t kHeaderLength = 32 + 4 * 32 + 1, kRecordLength = 35, kMemoAt = 25;
constexpr std::size_t kTagK = 1536;  // TAG_K's header, the first created

std::uint32_t le32_at(const std::string& f, std::size_t at) {
  return static_cast<unsigned char>(f[at]) | static_cast<unsigned char>(f[at + 1]) << 8 |
         static_cast<unsigned char>(f[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<unsigned char>(f[at + 3])) << 24;
}
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
// The child pointer of entry i of TAG_K's root (key length 10).
std::size_t root_child(const std::string& cdx, int i) { return le32_at(cdx, kTagK) + 12 + i * 18 + 14; }

// The last key under the root's second child, and the damage most cases
// use: that child's page number pointing past the end of the file.
std::string last_key_of_second_child(const std::string& cdx) { return cdx.substr(root_child(cdx, 1) - 14, 10); }
void point_second_child_off_the_file(std::string& cdx) { cdx.replace(root_child(cdx, 1), 4, be32(0x00FFFE00)); }

// Keeps what the table reports of each damaged tag ("FILE TAG rebuilt" or
// "FILE TAG not rebuilt") in `told`.
void collect_damage_reports(test::TableFixture& fx, std::vector<std::string>& told) {
  fx.settings.on_damaged_tag = [&told](const std::string& file, const std::string& tag, bool rebuilt) {
    told.push_back(file + " " + tag + (rebuilt ? " rebuilt" : " not rebuilt"));
  };
}

// The tag directory's leaf (at 1024) with TAG_N's entry pointing at TAG_K's header.
void second_tag_onto_first_header(std::string& f) {
  auto* page = reinterpret_cast<unsigned char*>(f.data() + 1024);
  const table::KeyShape names{10, ' ', true};
  table::Node dir;
  if (table::decode_node(page, names, dir) != 0 || dir.size() != 2) return;
  dir.recnos[1] = dir.recnos[0];
  table::encode_node(dir, names, page);
}
std::size_t record_at(int r) { return kHeaderLength + static_cast<std::size_t>(r - 1) * kRecordLength; }

struct Damage {
  const char* name;
  const char* ext;   // the file damaged
  std::function<void(std::string&)> apply;
  const char* check_says;
  bool reindex_mends;  // the index alone is damaged
};

const Damage kDamages[] = {
    {"interior_entry_leads_to_a_siblings_child", ".cdx",
     [](std::string& f) { f.replace(root_child(f, 1), 4, f.substr(root_child(f, 0), 4)); },
     "is reached twice", true},
    {"interior_key_changed", ".cdx", [](std::string& f) { f.replace(root_child(f, 0) - 18 + 4, 4, "ZZZZ"); },
     "does not match the last key of its child page", true},
    {"page_out_of_range", ".cdx", point_second_child_off_the_file,
     "lies outside the file", true},
    {"tree_loops_to_its_root", ".cdx",
     [](std::string& f) { f.replace(root_child(f, 1), 4, be32(le32_at(f, kTagK))); }, "the tree loops", true},
    {"tag_root_off_the_file", ".cdx", [](std::string& f) { f.replace(kTagK, 4, std::string("\x00\xFE\xFF\x00", 4)); },
     "its root page 16776704 lies outside the index file", true},
    {"tag_header_key_length_zero", ".cdx", [](std::string& f) { f.replace(kTagK + 12, 2, std::string(2, '\0')); },
     "tag TAG_K: its header at offset 1536 is damaged", false},
    {"two_tags_share_one_header", ".cdx", second_tag_onto_first_header,
     "tag TAG_N: its header at offset 1536 is tag TAG_K's too", false},
    {"tag_directory_pages_damaged", ".cdx", [](std::string& f) { f.replace(1024 + 2, 2, "\xFF\x7F"); },
     "the tag directory's pages are damaged", false},
    {"memo_pointer_not_a_number", ".dbf", [](std::string& f) { f.replace(record_at(7) + kMemoAt, 10, "    12x456"); },
     "record 7: memo field T holds \"    12x456\", not a block number", false},
    {"memo_pointer_past_the_memo_file", ".dbf",
     [](std::string& f) { f.replace(record_at(9) + kMemoAt, 10, "   9999999"); },
     "record 9: memo T at block 9999999 lies past the end of the memo file", false},
    {"unknown_field_type", ".dbf", [](std::string& f) { f[32 + 32 + 11] = 'X'; }, "field K2 has unknown type 0x58",
     false},
    {"duplicate_field_name", ".dbf", [](std::string& f) { f.replace(32 + 32, 2, std::string("K\0", 2)); },
     "field name K is used twice (fields 1 and 2)", false},
};

// The table every case damages: keys K10000 to K12999 in a tree of two
// levels, memos on the first records.
void build_table(test::TableFixture& fx) {
  Table* t = table_create(fx.settings, fx.path("k"), kFields, kTags);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(table_lock_append(t), 0);
  for (int i = 0; i < kRecords; ++i) {
    table_append_start(t, 0);
    table_blank(t);
    field_assign(table_field(t, "K"), "K" + std::to_string(10000 + (i * 7) % kRecords));
    field_assign_int(table_field(t, "N"), i);
    if (i < 20) field_assign(table_field(t, "T"), "memo " + std::to_string(i));
    ASSERT_EQ(table_append(t), 0);
  }
  table_lib_close_all(fx.settings);
}

class DamagedFiles : public ::testing::TestWithParam<Damage> {
 protected:
  void SetUp() override {
    if (!os::file_exists(test::wraydbf_path())) GTEST_SKIP() << "wraydbf not built";
    ASSERT_NO_FATAL_FAILURE(build_table(fx));
    table = test::shell_quoted(fx.path("k"));
    ASSERT_EQ(test::wraydbf("check " + table).status, 0);
  }
  // The tool with a time limit: 124 if it hung.
  test::CommandResult tool(const std::string& args) {
    return test::run_command("timeout 60 " + test::wraydbf_path() + " " + args + " 2>&1");
  }
  test::TableFixture fx;
  std::string table;
};

TEST_P(DamagedFiles, CheckNamesTheDamageNothingHangsAndReindexRebuildsWhatItCan) {
  const Damage& d = GetParam();
  std::string name = std::string("k") + d.ext;
  std::string bytes = fx.dir.read(name);
  d.apply(bytes);
  fx.dir.write(name, bytes);

  test::CommandResult check = tool("check " + table);
  EXPECT_EQ(check.status, 1) << check.out;
  EXPECT_NE(check.out.find(d.check_says), std::string::npos) << check.out;
  for (const char* args : {"keys %s TAG_K", "keys %s TAG_N", "dump %s"}) {
    char command[512];
    std::snprintf(command, sizeof command, args, table.c_str());
    EXPECT_NE(tool(command).status, 124) << command << " hung";
  }
  test::CommandResult reindex = tool("reindex " + table);
  if (!d.reindex_mends) {
    if (std::string(d.ext) == ".cdx") {
      EXPECT_EQ(reindex.status, 1) << reindex.out;
      EXPECT_NE(reindex.out.find("not rebuilt"), std::string::npos) << reindex.out;
    }
    return;
  }
  EXPECT_EQ(reindex.status, 0) << reindex.out;
  EXPECT_NE(reindex.out.find("tag TAG_K rebuilt from the records"), std::string::npos) << reindex.out;
  check = tool("check " + table);
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(test::split_lines(tool("keys " + table + " TAG_K").out).size(), static_cast<std::size_t>(kRecords));
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedFiles, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// An append whose key goes where the tree is damaged rebuilds the tag from
// the records under the index lock before it writes anything, says which
// file and tag, and then lands: the record once, its memo, its key in both
// tags, and an index the tool finds consistent.
TEST(DamagedIndex, AnAppendIntoADamagedTreeRebuildsTheTagAndLands) {
  test::TableFixture fx;
  ASSERT_NO_FATAL_FAILURE(build_table(fx));
  std::string cdx = fx.dir.read("k.cdx");
  // A new key just before the last key of the root's second child goes there.
  std::string key = last_key_of_second_child(cdx);
  key[5] = static_cast<char>(key[5] - 1);
  key[6] = 'A';
  point_second_child_off_the_file(cdx);
  fx.dir.write("k.cdx", cdx);
  std::vector<std::string> told;
  collect_damage_reports(fx, told);

  Table* t = table_open(fx.settings, fx.path("k"));
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(table_append_start(t, 0), 0);
  table_blank(t);
  field_assign(table_field(t, "K"), key);
  field_assign_int(table_field(t, "N"), 99999);
  field_assign(table_field(t, "T"), "a memo written once");
  ASSERT_EQ(table_append(t), kTableOk) << table_result_text(table_result(t));
  EXPECT_EQ(table_record_number(t), kRecords + 1);
  ASSERT_EQ(told, std::vector<std::string>{fx.path("k.cdx") + " TAG_K rebuilt"});
  ASSERT_EQ(table_select_tag(t, table_tag(t, "TAG_N")), 0);
  ASSERT_EQ(table_seek_number(t, 99999), kTableOk);
  EXPECT_EQ(table_record_number(t), kRecords + 1);
  ASSERT_EQ(table_select_tag(t, table_tag(t, "TAG_K")), 0);
  ASSERT_EQ(table_seek(t, key), kTableOk);
  EXPECT_EQ(table_record_number(t), kRecords + 1);
  EXPECT_EQ(field_memo(table_field(t, "T")), "a memo written once");
  EXPECT_EQ(table_record_count(t), kRecords + 1);
  EXPECT_EQ(table_check(t), "");
  table_lib_close_all(fx.settings);
  if (os::file_exists(test::wraydbf_path())) {
    EXPECT_EQ(test::wraydbf("check " + test::shell_quoted(fx.path("k"))).status, 0);
  }
}

// A change that moves a record's key to where the tree is damaged rebuilds
// the tag the same way before it writes anything, and lands.
TEST(DamagedIndex, AChangeMovingAKeyIntoADamagedTreeRebuildsTheTagAndLands) {
  test::TableFixture fx;
  ASSERT_NO_FATAL_FAILURE(build_table(fx));
  std::string cdx = fx.dir.read("k.cdx");
  std::string key = last_key_of_second_child(cdx);
  key[5] = static_cast<char>(key[5] - 1);
  key[6] = 'A';
  point_second_child_off_the_file(cdx);
  fx.dir.write("k.cdx", cdx);
  std::vector<std::string> told;
  collect_damage_reports(fx, told);

  Table* t = table_open(fx.settings, fx.path("k"));
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(table_go(t, 7), kTableOk);
  field_assign(table_field(t, "K"), key);
  ASSERT_EQ(table_flush(t), kTableOk) << table_result_text(table_result(t));
  ASSERT_EQ(told, std::vector<std::string>{fx.path("k.cdx") + " TAG_K rebuilt"});
  ASSERT_EQ(table_select_tag(t, table_tag(t, "TAG_K")), 0);
  ASSERT_EQ(table_seek(t, key), kTableOk);
  EXPECT_EQ(table_record_number(t), 7);
  EXPECT_EQ(table_record_count(t), kRecords);
  EXPECT_EQ(table_check(t), "");
  table_lib_close_all(fx.settings);
}

// Damage a move finds on its way through TAG_K's tree, each written over
// the pages around the root's second child, which holds `key`.
std::uint32_t be32_at(const std::string& f, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(f[at])) << 24 |
         static_cast<unsigned char>(f[at + 1]) << 16 | static_cast<unsigned char>(f[at + 2]) << 8 |
         static_cast<unsigned char>(f[at + 3]);
}
// The first leaf under a page, following first children (a page's
// attributes at +0, bit 2 a leaf).
std::uint32_t first_leaf_under(const std::string& f, std::uint32_t page) {
  while (!(static_cast<unsigned char>(f[page]) & 2)) page = be32_at(f, page + 12 + 14);
  return page;
}
// A leaf in the middle of the chain gets the first leaf as its right
// sibling (at +8 in the page): the chain loops back.
void leaf_right_points_back(std::string& f) {
  const std::uint32_t first = first_leaf_under(f, le32_at(f, kTagK));
  const std::uint32_t middle = first_leaf_under(f, be32_at(f, root_child(f, 1)));
  f.replace(middle + 8, 4, std::string{static_cast<char>(first), static_cast<char>(first >> 8),
                                        static_cast<char>(first >> 16), static_cast<char>(first >> 24)});
}
struct MoveDamage {
  const char* name;
  std::function<void(std::string&)> apply;
};
const MoveDamage kMoveDamages[] = {
    {"leaf_chain_loops_back", leaf_right_points_back},
    {"key_leads_nowhere", point_second_child_off_the_file},
    {"pages_out_of_order",
     [](std::string& f) {
       const std::string first = f.substr(root_child(f, 0), 4), second = f.substr(root_child(f, 1), 4);
       f.replace(root_child(f, 0), 4, second);
       f.replace(root_child(f, 1), 4, first);
     }},
};

class DamageFoundByAMove : public ::testing::TestWithParam<MoveDamage> {};

// A seek and a walk through a damaged tag find every record: the move that
// finds the damage marks the tag, rebuilds it from the records under the
// index lock, says which file and tag, and goes on; the table has no
// error state and the tool finds the index consistent afterwards.
TEST_P(DamageFoundByAMove, TheMoveRebuildsTheTagAndFindsEveryRecord) {
  test::TableFixture fx;
  ASSERT_NO_FATAL_FAILURE(build_table(fx));
  std::string cdx = fx.dir.read("k.cdx");
  const std::string key = last_key_of_second_child(cdx);
  ASSERT_NO_FATAL_FAILURE(GetParam().apply(cdx));
  fx.dir.write("k.cdx", cdx);
  const bool tool = os::file_exists(test::wraydbf_path());
  if (tool) {
    test::CommandResult check = test::wraydbf("check " + test::shell_quoted(fx.path("k")) + " 2>&1");
    ASSERT_EQ(check.status, 1) << "the tool sees the damage: " << check.out;
  }
  std::vector<std::string> told;
  collect_damage_reports(fx, told);

  Table* t = table_open(fx.settings, fx.path("k"));
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(table_select_tag(t, table_tag(t, "TAG_K")), 0);
  Field* k = table_field(t, "K");
  ASSERT_EQ(table_seek(t, key), kTableOk) << table_result_text(table_result(t));
  EXPECT_EQ(std::string(field_str(k)).substr(0, 10), key);
  std::string previous;
  int records = 0;
  for (int rc = table_top(t); rc == kTableOk; rc = table_skip(t, 1), ++records) {
    ASSERT_LT(previous, std::string(field_str(k))) << "record " << table_record_number(t);
    previous = field_str(k);
  }
  EXPECT_EQ(records, kRecords) << table_result_text(table_result(t));
  EXPECT_FALSE(table_result(t).failed()) << table_result_text(table_result(t));
  EXPECT_EQ(table_check(t), "");
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told[0], fx.path("k.cdx") + " TAG_K rebuilt");
  table_lib_close_all(fx.settings);
  if (tool) {
    EXPECT_EQ(test::wraydbf("check " + test::shell_quoted(fx.path("k"))).status, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DamageFoundByAMove, ::testing::ValuesIn(kMoveDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// A handle opened only to read the records heals a damaged tag as a writer
// does, through a descriptor of its own that may write the index: the seek
// finds the record, the log is told, the data and memo files stay byte for
// byte, and another handle finds the tag whole.
TEST(DamagedIndex, AReadOnlyHandleRebuildsTheDamagedTagAndFindsTheRecord) {
  test::TableFixture fx;
  ASSERT_NO_FATAL_FAILURE(build_table(fx));
  std::string cdx = fx.dir.read("k.cdx");
  const std::string key = last_key_of_second_child(cdx);
  point_second_child_off_the_file(cdx);
  fx.dir.write("k.cdx", cdx);
  const std::string dbf = fx.dir.read("k.dbf"), fpt = fx.dir.read("k.fpt");
  std::vector<std::string> told;
  collect_damage_reports(fx, told);

  fx.settings.open_read_only = true;
  Table* reader = table_open(fx.settings, fx.path("k"));
  ASSERT_NE(reader, nullptr);
  ASSERT_EQ(table_select_tag(reader, table_tag(reader, "TAG_K")), 0);
  ASSERT_EQ(table_seek(reader, key), kTableOk) << table_result_text(table_result(reader));
  EXPECT_EQ(std::string(field_str(table_field(reader, "K"))).substr(0, 10), key);
  EXPECT_FALSE(table_result(reader).failed());
  EXPECT_EQ(told, std::vector<std::string>{fx.path("k.cdx") + " TAG_K rebuilt"});
  int records = 0;
  for (int rc = table_top(reader); rc == kTableOk; rc = table_skip(reader, 1)) ++records;
  EXPECT_EQ(records, kRecords);

  fx.settings.open_read_only = false;
  Table* writer = table_open(fx.settings, fx.path("k"));
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(table_check(writer), "");
  table_lib_close_all(fx.settings);
  EXPECT_EQ(fx.dir.read("k.dbf"), dbf);
  EXPECT_EQ(fx.dir.read("k.fpt"), fpt);
  if (os::file_exists(test::wraydbf_path())) {
    EXPECT_EQ(test::wraydbf("check " + test::shell_quoted(fx.path("k"))).status, 0);
  }
}

// The system's calls with every open of an index for writing refused, as
// for a process the file's owner and mode keep out.
int refuse_index_writes(const char* path, int flags, mode_t mode) {
  const std::string name = path;
  if ((flags & O_ACCMODE) != O_RDONLY && name.size() > 4 && name.substr(name.size() - 4) == ".cdx") {
    errno = EACCES;
    return -1;
  }
  return os::real_system_calls().open(path, flags, mode);
}

// Where this process may not write the index, the reader keeps the damage
// as its error, naming the index, and the log says it was not rebuilt; the
// next writer's move heals it, and the reader then finds the record.
TEST(DamagedIndex, AReadOnlyHandleThatMayNotWriteTheIndexLeavesTheDamageToTheNextWriter) {
  test::TableFixture fx;
  ASSERT_NO_FATAL_FAILURE(build_table(fx));
  std::string cdx = fx.dir.read("k.cdx");
  const std::string key = last_key_of_second_child(cdx);
  point_second_child_off_the_file(cdx);
  fx.dir.write("k.cdx", cdx);
  std::vector<std::string> told;
  collect_damage_reports(fx, told);

  fx.settings.open_read_only = true;
  Table* reader = table_open(fx.settings, fx.path("k"));
  ASSERT_NE(reader, nullptr);
  ASSERT_EQ(table_select_tag(reader, table_tag(reader, "TAG_K")), 0);
  os::SystemCalls refusing = os::real_system_calls();
  refusing.open = refuse_index_writes;
  os::install_system_calls(&refusing);
  const int sought = table_seek(reader, key);
  os::install_system_calls(&os::real_system_calls());
  EXPECT_EQ(sought, kTableErrIndex);
  EXPECT_EQ(table_result(reader).file, fx.path("k.cdx"));
  EXPECT_EQ(told, std::vector<std::string>{fx.path("k.cdx") + " TAG_K not rebuilt"});
  table_error_set(reader, 0);

  fx.settings.open_read_only = false;
  Table* writer = table_open(fx.settings, fx.path("k"));
  ASSERT_NE(writer, nullptr);
  ASSERT_EQ(table_select_tag(writer, table_tag(writer, "TAG_K")), 0);
  EXPECT_EQ(table_seek(writer, key), kTableOk);
  EXPECT_EQ(table_seek(reader, key), kTableOk) << table_result_text(table_result(reader));
  EXPECT_EQ(table_check(writer), "");
  table_lib_close_all(fx.settings);
}

// An index the data file's header names, missing or unreadable: the open
// fails saying which, and the table tool's reindex rebuilds a damaged one
// from the definitions it can still read.
TEST(IndexUnusable, AMissingOrUnreadableIndexFailsTheOpenSayingWhich) {
  test::TableFixture fx;
  Table* t = table_create(fx.settings, fx.path("k"), kFields, kTags);
  ASSERT_NE(t, nullptr);
  test::append_text(t, table_field(t, "K"), "Dazur");
  table_lib_close_all(fx.settings);
  const std::string cdx = fx.dir.read("k.cdx");

  fx.dir.write("k.cdx", std::string(700, '\x5A'));
  TableResult why;
  EXPECT_EQ(table_open(fx.settings, fx.path("k"), &why), nullptr);
  EXPECT_EQ(why.code, kTableErrIndex);
  EXPECT_EQ(why.open_failure, TableOpenFailure::kIndexUnusable);
  EXPECT_EQ(why.file, fx.path("k.cdx"));

  ASSERT_EQ(std::remove(fx.path("k.cdx").c_str()), 0);
  EXPECT_EQ(table_open(fx.settings, fx.path("k"), &why), nullptr);
  EXPECT_EQ(why.code, kTableErrIndexMissing);
  EXPECT_STREQ(table_error_text(why.code), "index file missing");
  if (!os::file_exists(test::wraydbf_path())) return;
  test::CommandResult dump = test::wraydbf("dump " + test::shell_quoted(fx.path("k")) + " 2>&1");
  EXPECT_EQ(dump.status, 2);
  EXPECT_NE(dump.out.find("index file missing"), std::string::npos) << dump.out;
  test::CommandResult reindex = test::wraydbf("reindex " + test::shell_quoted(fx.path("k")) + " 2>&1");
  EXPECT_EQ(reindex.status, 1) << "nothing tells the tags of another program's table";
  EXPECT_NE(reindex.out.find("the index: not rebuilt: the index file is missing"), std::string::npos) << reindex.out;

  // Pages damaged, headers sound: rebuilt from the tags' own definitions.
  fx.dir.write("k.cdx", cdx.substr(0, 1536 + 2048) + std::string(cdx.size() - 1536 - 2048, '\x5A'));
  Table* u = table_open(fx.settings, fx.path("k"));
  ASSERT_NE(u, nullptr) << "tag headers sound: the open finds the tags";
  EXPECT_NE(table_check(u), "");
  table_lib_close_all(fx.settings);
  reindex = test::wraydbf("reindex " + test::shell_quoted(fx.path("k")) + " 2>&1");
  EXPECT_EQ(reindex.status, 0) << reindex.out;
  EXPECT_EQ(test::wraydbf("check " + test::shell_quoted(fx.path("k"))).status, 0);
  EXPECT_EQ(test::wraydbf("keys " + test::shell_quoted(fx.path("k")) + " TAG_K").out, "Dazur\t1\n");
}

}  // namespace
}  // namespace wray
