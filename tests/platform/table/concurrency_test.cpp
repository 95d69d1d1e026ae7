// Several processes on one table at once, as the nodes of a BBS use it:
// concurrent appends lose nothing and keep every tag whole and in order, a
// reader sees other processes' keys at its next seek, and exclusive and
// shared opens keep each other out.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "concurrency_support.h"
#include "interop_tools.h"
#include "platform/os/clock.h"
#include "platform/os/shared_fs.h"
#include "platform/table/table.h"
#include "support/tempdir.h"

namespace wray {
namespace {

using test::Pipe;
using test::spawn;
using test::TempDir;
using test::wait_child;

const FieldSpec kFields[] = {{"C_KEY", 'C', 12, 0}, {"C_NODE", 'N', 3, 0}, {"C_SEQ", 'N', 6, 0},
                             {"C_NUM", 'N', 10, 0}, {"C_TEXT", 'M', 10, 0}, {"", 0, 0, 0}};
const TagSpec kTags[] = {{"TAG_C_KEY", "C_KEY", "", 0, 0},
                         {"TAG_C_NUM", "C_NUM", "", 0, 1},
                         {"", "", "", 0, 0}};

// Keys sort by sequence first, so the processes' keys interleave all over
// the tree instead of each process filling its own end.
std::string key_of(int node, int seq) {
  char key[32];
  std::snprintf(key, sizeof key, "K%04d-%02d", seq, node);
  return key;
}
long number_of(int node, int seq) { return node * 10000L + seq; }
std::string memo_of(int node, int seq) {
  return "line " + std::to_string(seq) + " of node " + std::to_string(node) +
         std::string(static_cast<size_t>(seq % 97), '.');
}

class SharedTable : public ::testing::Test {
 protected:
  void SetUp() override {
    init(settings_);
    settings_.refuse_overwrite = false;
    Table* t = table_create(settings_, path_, kFields, kTags);
    ASSERT_NE(t, nullptr);
    table_close(t);
  }
  void TearDown() override { table_lib_close_all(settings_); }

  // The settings of a session: shared opens, a refused lock retried.
  static void init(TableSettings& s) {
    table_lib_init(s);
    s.report_failed_open = false;
    s.lock_tries = -1;
  }

  // One node's appends with the shared-mode write sequence; a group holds
  // the append lock over all its records, as the chat does for one text.
  // Returns 0 or the step that failed.
  int append_records(int node, int count, int group) {
    TableSettings s;
    init(s);
    Table* t = table_open(s, path_);
    if (!t) return 10;
    Field* key = table_field(t, "C_KEY");
    Field* nodef = table_field(t, "C_NODE");
    Field* seqf = table_field(t, "C_SEQ");
    Field* num = table_field(t, "C_NUM");
    Field* text = table_field(t, "C_TEXT");
    for (int seq = 0; seq < count;) {
      if (group > 1 && table_lock_append(t) != 0) return 11;
      for (int g = 0; g < std::max(group, 1) && seq < count; ++g, ++seq) {
        if (table_append_start(t, 0) != 0) return 12;
        table_blank(t);
        field_assign(key, key_of(node, seq));
        field_assign_int(nodef, node);
        field_assign_int(seqf, seq);
        field_assign_long(num, number_of(node, seq));
        field_assign(text, memo_of(node, seq));
        if (table_append(t) != 0) return 13;
        if (table_flush(t) != 0) return 14;
        if (group <= 1) table_unlock(t);
      }
      if (group > 1) table_unlock(t);
    }
    return table_close(t) == 0 ? 0 : 15;
  }

  TempDir dir_;
  std::string path_ = dir_.file("CHAT");
  TableSettings settings_;
};

TEST_F(SharedTable, SixteenProcessesAppendingKeepEveryKeyOnceAndInOrder) {
  constexpr int kNodes = 16, kEach = 500, kGroup = 5;
  Pipe start;
  std::vector<pid_t> children;
  for (int node = 1; node <= kNodes; ++node) {
    children.push_back(spawn([&, node] {
      start.close_write();
      start.receive();  // all start together when the parent lets go
      return append_records(node, kEach, node % 2 ? 1 : kGroup);
    }));
  }
  start.close_write();
  for (pid_t pid : children) EXPECT_EQ(wait_child(pid), 0);

  Table* t = table_open(settings_, path_);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(table_record_count(t), kNodes * kEach);
  Field* key = table_field(t, "C_KEY");
  Field* nodef = table_field(t, "C_NODE");
  Field* seqf = table_field(t, "C_SEQ");
  Field* num = table_field(t, "C_NUM");
  Field* text = table_field(t, "C_TEXT");

  // Record order: each node's records in its own order, groups unbroken,
  // every field and memo as written.
  std::map<int, int> next_seq;
  int previous_node = 0;
  for (std::int32_t r = 1; r <= kNodes * kEach; ++r) {
    ASSERT_EQ(table_go(t, r), 0);
    int node = field_int(nodef), seq = field_int(seqf);
    ASSERT_EQ(seq, next_seq[node]++) << "record " << r;
    ASSERT_EQ(std::string(field_str(key)), test::padded_text(key_of(node, seq), 12));
    ASSERT_EQ(field_long(num), number_of(node, seq));
    ASSERT_EQ(field_memo(text), memo_of(node, seq)) << "record " << r;
    if (node % 2 == 0 && seq % kGroup != 0) {  // a grouped node's records come in runs of 5
      ASSERT_EQ(node, previous_node) << "group broken at record " << r;
    }
    previous_node = node;
  }

  // Each tag: every record exactly once, keys strictly in the tag's order.
  for (const char* name : {"TAG_C_KEY", "TAG_C_NUM"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(table_select_tag(t, table_tag(t, name)), 0);
    std::set<std::int32_t> seen;
    std::string last_key;
    long last_num = 0;
    for (int rc = table_top(t); !table_eof(t); rc = table_skip(t, 1)) {
      ASSERT_EQ(rc, 0);
      bool first = seen.empty();
      ASSERT_TRUE(seen.insert(table_record_number(t)).second) << "record listed twice";
      if (!first) {
        if (std::string(name) == "TAG_C_KEY") ASSERT_LT(last_key, field_str(key));
        else ASSERT_GT(last_num, field_long(num));  // descending
      }
      last_key = field_str(key);
      last_num = field_long(num);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kNodes * kEach));
  }
  table_close(t);
  test::CommandResult check = test::wraydbf("check " + test::shell_quoted(path_));
  EXPECT_EQ(check.status, 0) << check.out;
}

// Check reads under the table's append and index locks: beside nodes that
// append, every check finds the table consistent.
TEST_F(SharedTable, CheckInALoopBesideAppendingProcessesNeverRaisesAFalseAlarm) {
  constexpr int kNodes = 6, kEach = 300;
  Pipe start;
  std::vector<pid_t> children;
  for (int node = 1; node <= kNodes; ++node) {
    children.push_back(spawn([&, node] {
      start.close_write();
      start.receive();
      return append_records(node, kEach, node % 3 ? 1 : 4);
    }));
  }
  start.close_read();
  start.close_write();  // go
  Table* t = table_open_for_repair(settings_, path_);
  ASSERT_NE(t, nullptr);
  int checks = 0, tool_checks = 0;
  std::vector<std::string> alarms;
  while (table_record_count(t) < kNodes * kEach && alarms.empty()) {
    std::vector<std::string> found = table_check_all(t);
    alarms.insert(alarms.end(), found.begin(), found.end());
    ++checks;
    if (checks % 10 == 0) {  // the table tool, as the sysop runs it
      test::CommandResult r = test::wraydbf("check " + test::shell_quoted(path_));
      if (r.status != 0) alarms.push_back(r.out);
      ++tool_checks;
    }
  }
  for (pid_t pid : children) EXPECT_EQ(wait_child(pid), 0);
  EXPECT_EQ(alarms, std::vector<std::string>{}) << "after " << checks << " checks";
  EXPECT_EQ(table_check_all(t), std::vector<std::string>{});
  EXPECT_EQ(table_record_count(t), kNodes * kEach);
  std::printf("%d checks (%d by the tool) beside %d appending processes, no alarm\n", checks, tool_checks, kNodes);
}

TEST_F(SharedTable, ReaderStandingOnARecordSeesAnotherProcessesKeyAtItsNextSeek) {
  ASSERT_EQ(append_records(1, 300, 1), 0);
  Table* t = table_open(settings_, path_);
  ASSERT_NE(t, nullptr);
  Field* key = table_field(t, "C_KEY");
  ASSERT_EQ(table_select_tag(t, table_tag(t, "TAG_C_KEY")), 0);
  // Stand on a record, after walking the whole tag.
  for (table_top(t); !table_eof(t);) table_skip(t, 1);
  ASSERT_EQ(table_seek(t, key_of(1, 150)), 0);
  ASSERT_NE(table_seek(t, key_of(2, 150)), 0);

  // Another process adds keys beside the one we stand on, enough to split
  // the leaves around it, and changes the key of one record.
  pid_t writer = spawn([&] {
    if (append_records(2, 300, 1) != 0) return 1;
    TableSettings s;
    init(s);
    Table* w = table_open(s, path_);
    if (!w || table_go(w, 10) != 0) return 2;
    field_assign(table_field(w, "C_KEY"), "CHANGED");
    if (table_flush(w) != 0) return 3;
    table_unlock(w);
    return table_close(w);
  });
  ASSERT_EQ(wait_child(writer), 0);

  EXPECT_EQ(table_record_count(t), 600);
  ASSERT_EQ(table_seek(t, key_of(2, 150)), 0);
  EXPECT_EQ(std::string(field_str(key)), test::padded_text(key_of(2, 150), 12));
  EXPECT_EQ(table_record_number(t), 300 + 151);
  ASSERT_EQ(table_skip(t, 1), 0);
  EXPECT_EQ(std::string(field_str(key)), test::padded_text(key_of(1, 151), 12));
  EXPECT_EQ(table_seek(t, "CHANGED"), 0);
  EXPECT_EQ(table_record_number(t), 10);
  EXPECT_NE(table_seek(t, key_of(1, 9)), 0) << "the changed record's old key is still found";
  ASSERT_EQ(table_select_tag(t, table_tag(t, "TAG_C_NUM")), 0);
  ASSERT_EQ(table_seek_number(t, static_cast<double>(number_of(2, 299))), 0);
  EXPECT_EQ(table_record_number(t), 600);
}

// A skip steps on from where the last one left off while the tag stands as
// it was. Another process changing the keys around that place (keys added
// just before and after it, enough to split its leaf, and a neighbour's key
// moved away) must send the next skip to the entry a fresh search finds,
// in both directions and across leaf boundaries.
TEST_F(SharedTable, SkipAfterAnotherProcessChangedKeysAroundItFindsWhatAFreshSearchFinds) {
  ASSERT_EQ(append_records(1, 200, 1), 0);
  using Entry = std::pair<std::string, int>;  // key as stored, record number
  std::set<Entry> tag;
  for (int seq = 0; seq < 200; ++seq) tag.insert({test::padded_text(key_of(1, seq), 12), seq + 1});
  int records = 200, added = 0;

  for (bool forward : {true, false}) {
    Table* t = table_open(settings_, path_);
    ASSERT_NE(t, nullptr);
    Field* key = table_field(t, "C_KEY");
    ASSERT_EQ(table_select_tag(t, table_tag(t, "TAG_C_KEY")), 0);
    int rc = forward ? table_top(t) : (table_seek(t, "~"), table_skip(t, -1));
    for (int step = 0; rc == kTableOk; ++step) {
      Entry here{field_str(key), table_record_number(t)};
      ASSERT_TRUE(tag.count(here)) << here.first << " " << here.second;
      if (step % 3 == 0) {
        // Keys on both sides of this one, and the key two entries on in
        // the walk's direction changed to one the walk has passed.
        std::string seq = here.first.substr(1, 4);
        auto ahead = tag.find(here);
        for (int i = 0; i < 2 && ahead != (forward ? std::prev(tag.end()) : tag.begin()); ++i)
          forward ? ++ahead : --ahead;
        Entry moved = *ahead;
        std::string far = forward ? "A" + std::to_string(added) : "Z" + std::to_string(added);
        pid_t writer = spawn([&] {
          TableSettings s;
          init(s);
          Table* w = table_open(s, path_);
          if (!w) return 1;
          Field* k = table_field(w, "C_KEY");
          for (const std::string& text : {"K" + seq + "+", "K" + seq + ".."}) {
            if (table_append_start(w, 0) != 0) return 2;
            table_blank(w);
            field_assign(k, text);
            if (table_append(w) != 0 || table_flush(w) != 0) return 3;
            table_unlock(w);
          }
          if (moved != here) {
            if (table_go(w, moved.second) != 0) return 4;
            field_assign(k, far);
            if (table_flush(w) != 0) return 5;
            table_unlock(w);
          }
          return table_close(w);
        });
        ASSERT_EQ(wait_child(writer), 0);
        tag.insert({test::padded_text("K" + seq + "+", 12), ++records});
        tag.insert({test::padded_text("K" + seq + "..", 12), ++records});
        if (moved != here) {
          tag.erase(moved);
          tag.insert({test::padded_text(far, 12), moved.second});
        }
        ++added;
      }
      auto expected = tag.find(here);
      bool at_end = forward ? std::next(expected) == tag.end() : expected == tag.begin();
      rc = table_skip(t, forward ? 1 : -1);
      if (at_end) {
        EXPECT_NE(rc, kTableOk);
        break;
      }
      ASSERT_EQ(rc, kTableOk) << "after " << here.first;
      Entry next = forward ? *std::next(expected) : *std::prev(expected);
      ASSERT_EQ(Entry(field_str(key), table_record_number(t)), next) << "after " << here.first;
    }
    table_close(t);
  }
  EXPECT_GT(added, 100);
  test::CommandResult check = test::wraydbf("check " + test::shell_quoted(path_));
  EXPECT_EQ(check.status, 0) << check.out;
}

// A handle that appends in turns with other processes: each of its appends
// starts from what the others left (the record count, every tag's pages),
// never from what its own last append saw, whether none, one or many
// appends (with page splits) came in between.
TEST_F(SharedTable, AHandleAppendingInTurnsWithOtherProcessesBuildsOnTheirAppends) {
  TableSettings s;
  init(s);
  Table* t = table_open(s, path_);
  ASSERT_NE(t, nullptr);
  std::vector<std::pair<int, int>> written;  // (node, seq) by record number
  int mine = 0;
  auto append_mine = [&](int count) {
    for (int i = 0; i < count; ++i, ++mine) {
      ASSERT_EQ(table_append_start(t, 0), 0);
      table_blank(t);
      field_assign(table_field(t, "C_KEY"), key_of(1, mine));
      field_assign_int(table_field(t, "C_NODE"), 1);
      field_assign_int(table_field(t, "C_SEQ"), mine);
      field_assign_long(table_field(t, "C_NUM"), number_of(1, mine));
      ASSERT_EQ(table_append(t), 0);
      ASSERT_EQ(table_flush(t), 0);
      ASSERT_EQ(table_unlock(t), 0);
      written.push_back({1, mine});
    }
  };
  int node = 2;
  for (int others : {1, 0, 300, 2, 150}) {
    append_mine(40);
    if (others == 0) continue;
    pid_t writer = spawn([&] { return append_records(node, others, 1); });
    ASSERT_EQ(wait_child(writer), 0);
    for (int seq = 0; seq < others; ++seq) written.push_back({node, seq});
    ++node;
  }
  append_mine(40);

  ASSERT_EQ(table_record_count(t), static_cast<std::int32_t>(written.size()));
  ASSERT_EQ(table_select_tag(t, table_tag(t, "TAG_C_KEY")), 0);
  for (std::size_t r = 1; r <= written.size(); ++r) {
    const auto& [n, seq] = written[r - 1];
    ASSERT_EQ(table_seek(t, key_of(n, seq)), 0) << "record " << r;
    ASSERT_EQ(table_record_number(t), static_cast<std::int32_t>(r));
    ASSERT_EQ(field_int(table_field(t, "C_NODE")), n) << "record " << r;
    ASSERT_EQ(field_int(table_field(t, "C_SEQ")), seq) << "record " << r;
  }
  table_close(t);
  test::CommandResult check = test::wraydbf("check " + test::shell_quoted(path_));
  EXPECT_EQ(check.status, 0) << check.out;
}

// On a shared file system another machine's client may put an older copy
// of the index back in place (ceph-fuse did, after a writer on that machine
// was killed): the tags then lack records the data file counts. The next
// append finds the last record's keys missing, rebuilds the tags from the
// records and goes in, so every record is in every tag again.
TEST_F(SharedTable, AnAppendAfterAnOlderIndexWasPutBackRebuildsTheTagsFromTheRecords) {
  if (!os::shared_files_forced()) GTEST_SKIP() << "only the shared mode reads the index afresh under its lock";
  ASSERT_EQ(append_records(1, 30, 1), 0);
  const std::string cdx = dir_.read("CHAT.cdx").empty() ? "CHAT.CDX" : "CHAT.cdx";
  const std::string older = dir_.read(cdx);
  ASSERT_FALSE(older.empty());
  ASSERT_EQ(append_records(2, 200, 1), 0);  // pages split and added since
  dir_.write(cdx, older);                   // in place, at its old length
  ASSERT_EQ(append_records(3, 5, 1), 0);
  test::CommandResult check = test::wraydbf("check " + test::shell_quoted(path_));
  EXPECT_EQ(check.status, 0) << check.out;
}

// A reindex puts a new index file in place of the old one: the handle that
// did it must read the new file, or it would miss the keys other processes
// add afterwards.
TEST_F(SharedTable, HandleThatReindexedSeesAnotherProcessesKeyAtItsNextSeek) {
  ASSERT_EQ(append_records(1, 200, 1), 0);
  Table* t = table_open(settings_, path_);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(table_reindex(t), 0);
  ASSERT_EQ(table_select_tag(t, table_tag(t, "TAG_C_KEY")), 0);
  for (table_top(t); !table_eof(t);) table_skip(t, 1);
  ASSERT_NE(table_seek(t, key_of(2, 100)), 0);

  pid_t writer = spawn([&] { return append_records(2, 200, 1); });
  ASSERT_EQ(wait_child(writer), 0);

  ASSERT_EQ(table_seek(t, key_of(2, 100)), 0);
  EXPECT_EQ(table_record_number(t), 200 + 101);
  ASSERT_EQ(table_seek(t, key_of(1, 100)), 0);
  EXPECT_EQ(table_record_number(t), 101);
  table_close(t);
}

TEST_F(SharedTable, ExclusiveAndSharedOpensKeepEachOtherOut) {
  for (bool child_exclusive : {false, true}) {
    SCOPED_TRACE(child_exclusive ? "held exclusively" : "held shared");
    Pipe opened, release;
    pid_t holder = spawn([&] {
      opened.close_read();
      release.close_write();
      TableSettings s;
      init(s);
      s.open_exclusive = child_exclusive;
      Table* t = table_open(s, path_);
      opened.send(t ? 'y' : 'n');
      release.receive();
      return t && table_close(t) == 0 ? 0 : 1;
    });
    opened.close_write();
    release.close_read();
    char c = 0;
    ASSERT_TRUE(opened.receive(&c));
    ASSERT_EQ(c, 'y');

    // The refused open is retried for a while; a fake clock lets that pass at once.
    os::FakeClock clock(1000000);
    os::set_clock(&clock);
    settings_.open_exclusive = !child_exclusive;
    TableResult why;
    EXPECT_EQ(table_open(settings_, path_, &why), nullptr);
    os::set_clock(nullptr);
    EXPECT_EQ(why.code, kTableNoOpen);
    EXPECT_EQ(why.open_failure, TableOpenFailure::kHeldExclusively);

    release.send();
    ASSERT_EQ(wait_child(holder), 0);
    Table* t = table_open(settings_, path_);
    EXPECT_NE(t, nullptr) << "the file stays unusable after the holder closed it";
    if (t) table_close(t);
    settings_.open_exclusive = false;
  }
  // A missing table is told apart from a held one.
  TableResult why;
  EXPECT_EQ(table_open(settings_, dir_.file("NOSUCH"), &why), nullptr);
  EXPECT_EQ(why.code, kTableNoOpen);
  EXPECT_EQ(why.open_failure, TableOpenFailure::kMissing);
}

}  // namespace
}  // namespace wray
