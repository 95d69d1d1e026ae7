// Every system call a table operation makes, failed in turn: each case
// ends with a clear error or a clean retry, the records committed before
// read back the same, the files check consistent once reopened, and an
// operation that says it succeeded has its effect in the files.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fault_cases.h"
#include "platform/os/shared_fs.h"
#include "platform/os/system_calls.h"
#include "table_test_support.h"

namespace wray {
namespace {

const FieldSpec kFields[] = {{"H_NAME", 'C', 20, 0}, {"H_SCORE", 'N', 8, 0}, {"", 0, 0, 0}};
const TagSpec kTags[] = {{"TAG_H_NAME", "H_NAME", "", 0, 0},
                         {"TAG_H_SCORE", "H_SCORE", "", 0, 1},
                         {"", "", "", 0, 0}};

// One record as read back in record-number order.
struct Row {
  std::string name;
  long score;
  bool deleted;
  bool operator==(const Row& o) const { return name == o.name && score == o.score && deleted == o.deleted; }
};
using Rows = std::vector<Row>;
void PrintTo(const Row& r, std::ostream* out) { *out << r.name << " " << r.score << (r.deleted ? " deleted" : ""); }

std::string describe(const Rows& rows) {
  std::string out;
  for (const Row& r : rows) out += "[" + r.name + " " + std::to_string(r.score) + (r.deleted ? " del" : "") + "]";
  return out;
}

Rows read_rows(Table* t) {
  Rows rows;
  table_select_tag(t, nullptr);
  for (int rc = table_top(t); rc == kTableOk && !table_eof(t); rc = table_skip(t, 1)) {
    std::string name = field_str(table_field(t, "H_NAME"));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    rows.push_back({name, field_long(table_field(t, "H_SCORE")), table_is_deleted(t) == 1});
  }
  return rows;
}

int write_record(Table* t, const std::string& name, long score) {
  field_assign(table_field(t, "H_NAME"), name);
  field_assign_long(table_field(t, "H_SCORE"), score);
  return table_flush(t);
}

// The first step's code that is not kTableOk (an error, or a refusal such
// as a lock another holds), or 0; the later steps still run, as the
// game's code runs its unlock after a failed write.
int first_failure(std::initializer_list<int> codes) {
  for (int c : codes)
    if (c != kTableOk) return c;
  return kTableOk;
}

const Rows kStart = {{"ALDER", 30, false}, {"BRACKEN", 10, false}, {"CINDER", 20, false}};

struct Operation {
  const char* name;
  Rows before;                 // what the fixture holds
  Rows after;                  // what the operation leaves when it succeeds
  void (*prepare)(Table*);     // committed before the faults start
  int (*run)(Table*);
};

const Operation kOperations[] = {
    {"table append", kStart,
     {{"ALDER", 30, false}, {"BRACKEN", 10, false}, {"CINDER", 20, false}, {"DUNMORE", 40, false}},
     nullptr,
     [](Table* t) {
       const int start = table_append_start(t, 0);
       table_blank(t);
       field_assign(table_field(t, "H_NAME"), "DUNMORE");
       field_assign_long(table_field(t, "H_SCORE"), 40);
       const int append = table_append(t);
       const int flush = table_flush(t);
       return first_failure({start, append, flush, table_unlock(t)});
     }},
    {"record change", kStart,
     {{"ALDER", 30, false}, {"ZEPHYR", 99, false}, {"CINDER", 20, false}},
     nullptr,
     [](Table* t) {
       const int go = table_go(t, 2);
       const int lock = table_lock_record(t);
       const int write = write_record(t, "ZEPHYR", 99);
       return first_failure({go, lock, write, table_unlock(t)});
     }},
    {"pack", {{"ALDER", 30, false}, {"BRACKEN", 10, true}, {"CINDER", 20, false}},
     {{"ALDER", 30, false}, {"CINDER", 20, false}},
     [](Table* t) {
       table_go(t, 2);
       table_lock_record(t);
       table_delete(t);
       table_flush(t);
       table_unlock(t);
     },
     [](Table* t) { return table_pack(t); }},
    {"reindex", kStart, kStart, nullptr, [](Table* t) { return table_reindex(t); }},
};


void make_fixture(test::TableFixture& f, const std::string& path, const Operation& op) {
  Table* t = table_create(f.settings, path, kFields, kTags);
  ASSERT_NE(t, nullptr);
  for (const Row& r : kStart) {
    table_append_start(t, 0);
    table_blank(t);
    field_assign(table_field(t, "H_NAME"), r.name);
    field_assign_long(table_field(t, "H_SCORE"), r.score);
    ASSERT_EQ(table_append(t), kTableOk);
    table_unlock(t);
  }
  if (op.prepare) op.prepare(t);
  ASSERT_EQ(read_rows(t), op.before);
  ASSERT_EQ(table_close(t), kTableOk);
}

// Opens the table again with nothing injected: its records and the
// consistency of its index.
void check_after(test::TableFixture& f, const std::string& path, const Operation& op, const test::FaultCase& fault,
                 int call, int rc) {
  const std::string where = std::string(op.name) + ", " + fault.name + " at call " + std::to_string(call);
  TableResult why;
  Table* t = table_open(f.settings, path, &why);
  ASSERT_NE(t, nullptr) << where << ": " << table_result_text(why);
  const Rows rows = read_rows(t);
  if (rc == kTableOk) {
    EXPECT_EQ(rows, op.after) << where << ": reported done, " << describe(rows);
  } else {
    EXPECT_TRUE(rows == op.before || rows == op.after) << where << ": " << describe(rows);
  }
  // Every record is found by each of its keys (a search mends a tag that
  // a failed change left marked, as the next reader or writer would).
  for (const Row& r : rows) {
    if (r.deleted) continue;
    table_select_tag(t, table_tag(t, "TAG_H_NAME"));
    EXPECT_EQ(table_seek(t, r.name), kTableOk) << where << ": " << r.name;
    table_select_tag(t, table_tag(t, "TAG_H_SCORE"));
    EXPECT_EQ(table_seek_number(t, static_cast<double>(r.score)), kTableOk) << where << ": " << r.score;
  }
  EXPECT_EQ(table_check_all(t), std::vector<std::string>{}) << where;
  table_close(t);
}

// Sweeps every call of the operation with every kind of fault; returns
// the number of cases injected.
int sweep(const Operation& op, bool shared_mode) {
  int cases = 0;
  for (const test::FaultCase& fault : test::kFaultCases) {
    for (int call = 1;; ++call) {
      test::TableFixture f;
      os::force_shared_files(shared_mode);
      const std::string path = f.path("HEROES.DBF");
      make_fixture(f, path, op);
      if (::testing::Test::HasFatalFailure()) return cases;
      Table* t = table_open(f.settings, path);
      if (!t) {
        ADD_FAILURE() << op.name << ": the fixture does not open";
        return cases;
      }
      int rc;
      bool reached;
      {
        os::FaultInjection injection({call, fault.kind, fault.err});
        rc = op.run(t);
        reached = injection.injected();
      }
      const std::string where = std::string(op.name) + ", " + fault.name + " at call " + std::to_string(call);
      // A refusal (a positive code, as a lock another holds) is a clear
      // answer by itself; an error must be the table's error state.
      if (rc < 0) {
        const TableResult& r = table_result(t);
        EXPECT_TRUE(r.failed()) << where << ": " << rc << " without an error state";
        EXPECT_FALSE(r.file.empty() && r.operation.empty()) << where << ": the error names nothing";
      }
      if (fault.retried()) {
        EXPECT_EQ(rc, kTableOk) << where << ": not retried: " << table_result_text(table_result(t));
      }
      table_close(t);
      check_after(f, path, op, fault, call, rc);
      os::clear_forced_shared_files();
      if (!reached) break;  // the operation made fewer calls: this kind is swept
      ++cases;
      if (::testing::Test::HasFailure()) return cases;  // the first failing case tells enough
    }
  }
  return cases;
}

class InjectedFaults : public ::testing::TestWithParam<bool> {};

TEST_P(InjectedFaults, EveryCallOfEachOperationFailedInTurn) {
  for (const Operation& op : kOperations) {
    const int cases = sweep(op, GetParam());
    std::printf("%s (%s): %d injected cases\n", op.name, GetParam() ? "shared mode" : "local", cases);
    RecordProperty(std::string(op.name) + (GetParam() ? " shared" : " local"), cases);
    EXPECT_GT(cases, 0) << op.name << ": no call went through the seam";
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, InjectedFaults, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SharedMode" : "LocalMode"; });

// Another machine replaced the file while this one opened it: the open
// meets a stale handle. It is made again from the path after a pause, and
// a handle that stays stale ends in an error naming ESTALE after a bounded
// number of tries, never a wait without end.
TEST(StaleHandles, AnOpenThatMeetsAStaleHandleIsMadeAgainFromThePath) {
  test::TableFixture f;
  const std::string path = f.path("stale");
  make_fixture(f, path, kOperations[0]);
  {
    const std::int64_t slept = f.clock.slept_ms();
    os::FaultInjection stale_once({1, os::FaultKind::kError, ESTALE});
    TableResult r;
    Table* t = table_open(f.settings, path, &r);
    ASSERT_NE(t, nullptr) << table_result_text(r);
    EXPECT_TRUE(stale_once.injected());
    EXPECT_EQ(read_rows(t), kStart);
    EXPECT_GT(f.clock.slept_ms(), slept) << "a pause before the open is made again";
    table_close(t);
  }
  {
    static os::SystemCalls always_stale;
    always_stale = os::real_system_calls();
    always_stale.open = [](const char*, int, mode_t) -> int {
      errno = ESTALE;
      return -1;
    };
    const std::int64_t slept = f.clock.slept_ms();
    os::install_system_calls(&always_stale);
    TableResult r;
    Table* t = table_open(f.settings, path, &r);
    os::install_system_calls(nullptr);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(r.sys_errno, ESTALE) << table_result_text(r);
    const std::int64_t waited = f.clock.slept_ms() - slept;
    EXPECT_GT(waited, 0);
    EXPECT_LE(waited, 5000) << "the tries are bounded";
  }
}

}  // namespace
}  // namespace wray
