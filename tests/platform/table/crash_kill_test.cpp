// A writer killed at any moment: the table still opens, every record the
// writer had flushed before it died is there with its memo, and the next
// process that appends finds the table whole: every counted record in every
// tag, without a reindex.
//
// One test kills a real writer at random moments (it waits in real time);
// the other kills it at each write of one append in turn, traced so the
// kill lands exactly there.
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "concurrency_support.h"
#include "interop_tools.h"
#include "platform/table/table.h"
#include "support/tempdir.h"

namespace wray {
namespace {

const FieldSpec kFields[] = {{"N_SEQ", 'N', 8, 0}, {"N_NAME", 'C', 30, 0},
                             {"N_NUM", 'N', 10, 0}, {"N_TEXT", 'M', 10, 0}, {"", 0, 0, 0}};
const TagSpec kTags[] = {{"TAG_N_NAME", "N_NAME", "", 0, 0},
                         {"TAG_N_NUM", "N_NUM", "", 0, 1},
                         {"", "", "", 0, 0}};

std::string name_of(std::int32_t seq) {
  char name[40];
  // Scattered over the key space, so the writes touch leaves all over.
  std::snprintf(name, sizeof name, "NEWS %08X", static_cast<unsigned>(seq) * 2654435761u);
  return name;
}
long number_of(std::int32_t seq) { return (seq * 7919L) % 1000003L; }
std::string memo_of(std::int32_t seq) {
  return "news line " + std::to_string(seq) + std::string(static_cast<size_t>(seq % 300), '=');
}

void init(TableSettings& s) {
  table_lib_init(s);
  s.report_failed_open = false;
  s.refuse_overwrite = false;
  s.lock_tries = -1;
}

// The killed writer: appends records one by one with the shared-mode
// sequence and reports each sequence number once its flush has returned.
int write_until_killed(const std::string& path, std::int32_t first_seq, int report_fd) {
  TableSettings s;
  init(s);
  Table* t = table_open(s, path);
  if (!t) return 1;
  Field* seq = table_field(t, "N_SEQ");
  Field* name = table_field(t, "N_NAME");
  Field* num = table_field(t, "N_NUM");
  Field* text = table_field(t, "N_TEXT");
  for (std::int32_t n = first_seq;; ++n) {
    if (table_append_start(t, 0) != 0) return 2;
    table_blank(t);
    field_assign_long(seq, n);
    field_assign(name, name_of(n));
    field_assign_long(num, number_of(n));
    field_assign(text, memo_of(n));
    if (table_append(t) != 0 || table_flush(t) != 0) return 3;
    table_unlock(t);
    if (::write(report_fd, &n, sizeof n) != sizeof n) return 4;
  }
}

// Appends one record as a node does; the sequence number is the record's.
int append_one(Table* t, std::int32_t n) {
  if (table_append_start(t, 0) != 0) return 1;
  table_blank(t);
  field_assign_long(table_field(t, "N_SEQ"), n);
  field_assign(table_field(t, "N_NAME"), name_of(n));
  field_assign_long(table_field(t, "N_NUM"), number_of(n));
  field_assign(table_field(t, "N_TEXT"), memo_of(n));
  if (table_append(t) != 0 || table_flush(t) != 0) return 2;
  return table_unlock(t);
}

// Every counted record is found through each tag by its own key, and (with
// `check`) the table tool's check finds nothing to report.
void expect_every_record_in_every_tag(const std::string& path, bool check = true) {
  TableSettings s;
  init(s);
  Table* t = table_open(s, path);
  ASSERT_NE(t, nullptr);
  Field* seq = table_field(t, "N_SEQ");
  std::vector<std::int32_t> seqs;
  for (std::int32_t r = 1; r <= table_record_count(t); ++r) {
    ASSERT_EQ(table_go(t, r), 0);
    seqs.push_back(field_long(seq));
  }
  ASSERT_EQ(table_select_tag(t, table_tag(t, "TAG_N_NAME")), 0);
  for (std::size_t r = 1; r <= seqs.size(); ++r) {
    ASSERT_EQ(table_seek(t, name_of(seqs[r - 1])), 0) << "record " << r << " missing from TAG_N_NAME";
    EXPECT_EQ(table_record_number(t), static_cast<std::int32_t>(r));
  }
  // A unique tag: the first record of each number.
  ASSERT_EQ(table_select_tag(t, table_tag(t, "TAG_N_NUM")), 0);
  for (std::size_t r = 1; r <= seqs.size(); ++r) {
    ASSERT_EQ(table_seek_number(t, static_cast<double>(number_of(seqs[r - 1]))), 0)
        << "record " << r << " missing from TAG_N_NUM";
    EXPECT_LE(table_record_number(t), static_cast<std::int32_t>(r));
    EXPECT_EQ(field_long(table_field(t, "N_NUM")), number_of(seqs[r - 1]));
  }
  if (check) {
    EXPECT_EQ(table_check_all(t), std::vector<std::string>{});
  }
  table_close(t);
}

TEST(Crash, AWriterKilledAtRandomMomentsLosesNoFlushedRecordAndLeavesAUsableTable) {
  test::TempDir dir;
  std::string path = dir.file("NEWS");
  TableSettings settings;
  init(settings);
  Table* created = table_create(settings, path, kFields, kTags);
  ASSERT_NE(created, nullptr);
  table_close(created);

  std::mt19937 rng(20261222);
  std::map<std::int32_t, bool> flushed;  // every sequence number ever reported
  int killed_mid_run = 0;
  for (int trial = 0; trial < 100; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    test::Pipe reports;
    std::int32_t first_seq = trial * 100000;
    pid_t writer = test::spawn([&] {
      reports.close_read();
      return write_until_killed(path, first_seq, reports.write_fd);
    });
    reports.close_write();
    // Let the writer get some records in (none in some trials), then kill
    // it at an arbitrary point of its next writes.
    int wait_for = std::uniform_int_distribution<int>(0, 40)(rng);
    std::int32_t n;
    for (int i = 0; i < wait_for && ::read(reports.read_fd, &n, sizeof n) == sizeof n; ++i) {
      flushed[n] = true;
    }
    ::usleep(std::uniform_int_distribution<unsigned>(0, 1500)(rng));
    ::kill(writer, SIGKILL);
    int status = test::wait_child(writer);
    ASSERT_EQ(status, 128 + SIGKILL) << "the writer ended by itself";
    ++killed_mid_run;
    while (::read(reports.read_fd, &n, sizeof n) == sizeof n) flushed[n] = true;

    Table* t = table_open(settings, path);
    ASSERT_NE(t, nullptr) << "the table cannot be opened after the kill: error ";
    Field* seq = table_field(t, "N_SEQ");
    Field* name = table_field(t, "N_NAME");
    Field* num = table_field(t, "N_NUM");
    Field* text = table_field(t, "N_TEXT");
    std::map<std::int32_t, bool> present;
    for (std::int32_t r = 1; r <= table_record_count(t); ++r) {
      ASSERT_EQ(table_go(t, r), 0) << "record " << r;
      std::int32_t s = field_long(seq);
      present[s] = true;
      if (!flushed.count(s)) continue;  // written when the kill came: either way is fine
      ASSERT_EQ(std::string(field_str(name)), test::padded_text(name_of(s), 30)) << "record " << r;
      ASSERT_EQ(field_long(num), number_of(s));
      ASSERT_EQ(field_memo(text), memo_of(s)) << "record " << r;
    }
    for (const auto& [s, _] : flushed) ASSERT_TRUE(present.count(s)) << "flushed record " << s << " lost";
    // The next node appends, and finds the table whole: no reindex.
    ASSERT_EQ(append_one(t, first_seq + 99999), 0) << table_result_text(table_result(t));
    table_close(t);
    ASSERT_NO_FATAL_FAILURE(expect_every_record_in_every_tag(path));
    test::CommandResult check = test::wraydbf("check " + test::shell_quoted(path) + " 2>&1");
    ASSERT_EQ(check.status, 0) << check.out;
  }
  std::printf("%d writers killed, %zu flushed records kept\n", killed_mid_run, flushed.size());
}

// The writer of one append, in a traced child. After each kill the next
// node's search or append finds every counted record in every tag.
int append_in_child(const std::string& path, std::int32_t n) {
  TableSettings s;
  init(s);
  Table* t = table_open(s, path);
  if (!t) return 10;
  int rc = append_one(t, n);
  table_close(t);
  return rc;
}

void copy_table(const std::string& from_dir, const std::string& to_dir) {
  std::filesystem::remove_all(to_dir);
  std::filesystem::copy(from_dir, to_dir);
}

TEST(Crash, AWriterKilledAtEachWriteOfItsAppendLeavesTheNextAppenderAWholeTable) {
  test::TempDir dir;
  const std::string base = dir.file("base"), run = dir.file("run");
  std::filesystem::create_directory(base);
  TableSettings s;
  init(s);
  Table* t = table_create(s, base + "/NEWS", kFields, kTags);
  ASSERT_NE(t, nullptr);
  // Tables of growing size until the appends met have split a leaf and an
  // interior page: each new number of writes is a new shape of append.
  std::set<int> shapes;
  int kills = 0;
  for (std::int32_t size = 0; size < 200 && shapes.size() < 4; ++size) {
    if (size > 0) {
      ASSERT_EQ(append_one(t, size), 0);
    }
    copy_table(base, run);
    test::TracedRun counted = test::run_killed_at_write([&] { return append_in_child(run + "/NEWS", 9000000); }, 0);
    if (counted.writes < 0) GTEST_SKIP() << "processes cannot be traced here";
    if (!shapes.insert(counted.writes).second) continue;
    std::printf("table of %d records: one append makes %d writes\n", size, counted.writes);
    for (int k = 1; k <= counted.writes; ++k) {
      SCOPED_TRACE("table of " + std::to_string(size) + " records, killed at write " + std::to_string(k) + " of " +
                   std::to_string(counted.writes));
      copy_table(base, run);
      test::TracedRun killed =
          test::run_killed_at_write([&] { return append_in_child(run + "/NEWS", 9000000); }, k);
      ASSERT_TRUE(killed.killed);
      ++kills;
      // Half the time a node seeks first: its search mends what it needs.
      if (k % 2) {
        ASSERT_NO_FATAL_FAILURE(expect_every_record_in_every_tag(run + "/NEWS", false));
      }
      TableSettings next;
      init(next);
      Table* after = table_open(next, run + "/NEWS");
      ASSERT_NE(after, nullptr);
      ASSERT_EQ(append_one(after, 9000001), 0) << table_result_text(table_result(after));
      table_close(after);
      ASSERT_NO_FATAL_FAILURE(expect_every_record_in_every_tag(run + "/NEWS"));
    }
  }
  table_close(t);
  EXPECT_GE(shapes.size(), 3u) << "no split was met";
  std::printf("%zu shapes of append, %d kills, each followed by an append that found every tag whole\n",
              shapes.size(), kills);
}

// A pack killed at each of its writes in turn (the new data file written
// and put in place, then the new index): the next node finds every record
// through every tag by its new number, never a key of the old numbering.
int pack_in_child(const std::string& path) {
  TableSettings s;
  init(s);
  Table* t = table_open(s, path);
  if (!t) return 10;
  int rc = table_pack(t);
  table_close(t);
  return rc;
}

TEST(Crash, APackKilledAtEachWriteLeavesNoKeyOfTheOldRecordNumbers) {
  test::TempDir dir;
  const std::string base = dir.file("base"), run = dir.file("run");
  std::filesystem::create_directory(base);
  TableSettings s;
  init(s);
  Table* t = table_create(s, base + "/NEWS", kFields, kTags);
  ASSERT_NE(t, nullptr);
  for (std::int32_t n = 1; n <= 12; ++n) ASSERT_EQ(append_one(t, n), 0);
  for (std::int32_t r : {2, 5, 8}) {
    ASSERT_EQ(table_go(t, r), 0);
    ASSERT_EQ(table_delete(t), 0);
    ASSERT_EQ(table_flush(t), 0);
  }
  table_close(t);
  copy_table(base, run);
  test::TracedRun counted = test::run_killed_at_write([&] { return pack_in_child(run + "/NEWS"); }, 0);
  if (counted.writes < 0) GTEST_SKIP() << "processes cannot be traced here";
  for (int k = 1; k <= counted.writes; ++k) {
    SCOPED_TRACE("pack killed at write " + std::to_string(k) + " of " + std::to_string(counted.writes));
    copy_table(base, run);
    ASSERT_TRUE(test::run_killed_at_write([&] { return pack_in_child(run + "/NEWS"); }, k).killed);
    ASSERT_NO_FATAL_FAILURE(expect_every_record_in_every_tag(run + "/NEWS"));
  }
}

}  // namespace
}  // namespace wray
