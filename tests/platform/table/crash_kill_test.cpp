// A writer killed at any moment: the table still opens, every record the
// writer had flushed before it died is there with its memo, and when the kill
// left an index that disagrees with the data, the table tool's check says so
// and a reindex or a pack mends it.
//
// This is the one test here that waits in real time: the kill must land at
// an arbitrary moment of a real process's write.
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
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

// Repairs with table_pack through an exclusive open, as maintenance does.
int pack_table(const std::string& path) {
  TableSettings s;
  init(s);
  s.open_exclusive = true;
  Table* t = table_open(s, path);
  if (!t) return -1;
  int rc = table_pack(t);
  table_close(t);
  return rc;
}

TEST(Crash, AWriterKilledAtRandomMomentsLosesNoFlushedRecordAndLeavesAUsableTable) {
  test::TempDir dir;
  std::string path = dir.file("NEWS");
  TableSettings settings;
  init(settings);
  Table* created = table_create(settings, path, kFields, kTags);
  ASSERT_NE(created, nullptr) << settings.error;
  table_close(created);

  std::mt19937 rng(20261222);
  std::map<std::int32_t, bool> flushed;  // every sequence number ever reported
  int disagreed = 0, killed_mid_run = 0;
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
    ASSERT_NE(t, nullptr) << "the table cannot be opened after the kill: error " << settings.error;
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
    table_close(t);
    for (const auto& [s, _] : flushed) ASSERT_TRUE(present.count(s)) << "flushed record " << s << " lost";

    test::CommandResult check = test::wraydbf("check " + test::shell_quoted(path) + " 2>&1");
    if (check.status != 0) {
      ++disagreed;
      ASSERT_NE(check.out, "") << "check failed without naming the difference";
      if (disagreed % 2) {
        ASSERT_EQ(test::wraydbf("reindex " + test::shell_quoted(path)).status, 0);
      } else {
        ASSERT_EQ(pack_table(path), 0);
      }
      check = test::wraydbf("check " + test::shell_quoted(path) + " 2>&1");
      ASSERT_EQ(check.status, 0) << "not repaired: " << check.out;
    }
  }
  std::printf("%d writers killed, %zu flushed records kept, %d kills left an index to repair\n",
              killed_mid_run, flushed.size(), disagreed);
}

}  // namespace
}  // namespace wray
