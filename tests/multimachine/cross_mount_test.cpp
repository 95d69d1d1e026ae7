// One game directory used by nodes on two machines at once: each node is a
// process of its own (mm_node) working through one of two mounts of a
// distributed file system, each mount a client with caches of its own, as
// two machines sharing the directory would be. What a node writes through
// one mount must be there, whole, for a node reading through the other, and
// the locks and exclusive opens must hold across the two.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/chat_drop_file.h"
#include "chat/chat.h"
#include "multimachine/mounts.h"
#include "multimachine/node_process.h"
#include "support/shipped_files.h"

namespace wray::test {
namespace {

// Bounds on every wait: far above what a sound run takes, so only a hang
// (a lock that is never granted, a read that never sees the write) hits them.
constexpr double kStartSeconds = 30;
constexpr double kRunSeconds = 60;

using NodeId = std::pair<int, int>;  // (node, record number)

std::unique_ptr<NodeProcess> start_node(std::vector<std::string> args) {
  args.insert(args.begin(), WRAY_MM_NODE);
  return std::make_unique<NodeProcess>(args);
}

// A finished run of a program: its exit code and its output lines.
struct Finished {
  int code = -1;
  std::vector<std::string> lines;
};

Finished run_to_end(std::vector<std::string> args) {
  NodeProcess p(args);
  Finished r;
  r.lines = p.rest(kRunSeconds);
  r.code = p.wait(5);
  return r;
}

Finished mm_node(std::vector<std::string> args) {
  args.insert(args.begin(), WRAY_MM_NODE);
  return run_to_end(args);
}

Finished wraydbf_check(const std::string& table) { return run_to_end({WRAY_DBF, "check", table + ".dbf"}); }

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// What a dump found: how often each (node, number) is there, and which
// records are torn or hold another record's values.
struct Census {
  std::map<NodeId, int> seen;
  std::vector<std::string> bad;
  int deleted = 0;
};

Census census_of(const Finished& dump) {
  Census c;
  for (const auto& line : dump.lines) {
    int node = -1, seq = -1;
    char verdict[16] = "";
    if (std::sscanf(line.c_str(), "%d %d %15s", &node, &seq, verdict) != 3) {
      c.bad.push_back(line);
      continue;
    }
    if (std::string(verdict) == "deleted") ++c.deleted;
    else if (std::string(verdict) != "ok") c.bad.push_back(line);
    else ++c.seen[{node, seq}];
  }
  return c;
}

// Every record of `expected` once and whole, and no other record.
::testing::AssertionResult holds_exactly(const Finished& dump, const std::set<NodeId>& expected) {
  if (dump.code != 0) return ::testing::AssertionFailure() << "the dump failed (exit " << dump.code << ")";
  Census c = census_of(dump);
  std::vector<std::string> wrong;
  int lost = 0, doubled = 0, stray = 0;
  for (const NodeId& id : expected) {
    auto it = c.seen.find(id);
    if (it == c.seen.end()) ++lost;
    else if (it->second > 1) ++doubled;
  }
  for (const auto& [id, n] : c.seen) {
    if (!expected.count(id)) ++stray;
  }
  if (lost == 0 && doubled == 0 && stray == 0 && c.bad.empty() && c.deleted == 0)
    return ::testing::AssertionSuccess();
  auto f = ::testing::AssertionFailure();
  f << lost << " records lost, " << doubled << " doubled, " << stray << " not written by any node, "
    << c.bad.size() << " damaged, " << c.deleted << " deleted";
  for (std::size_t i = 0; i < std::min<std::size_t>(c.bad.size(), 5); ++i) f << "\n  damaged: " << c.bad[i];
  return f;
}

::testing::AssertionResult consistent(const std::string& table) {
  Finished r = wraydbf_check(table);
  if (r.code == 0) return ::testing::AssertionSuccess();
  r.lines.resize(std::min<std::size_t>(r.lines.size(), 5));  // the first problems tell enough
  return ::testing::AssertionFailure() << "wraydbf check " << table << " (exit " << r.code << "):\n"
                                       << joined(r.lines);
}

std::set<NodeId> records_of(int node, int from, int count) {
  std::set<NodeId> out;
  for (int s = from; s < from + count; ++s) out.insert({node, s});
  return out;
}

std::set<NodeId> operator+(std::set<NodeId> a, const std::set<NodeId>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

class CrossMount : public ::testing::TestWithParam<SharedFs> {
 protected:
  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);  // a node that died shows as its exit, not as ours
    mounts_ = mounts_of(GetParam());
    if (!mounts_.missing.empty()) GTEST_SKIP() << mounts_.missing;
    // The nodes (and the tools) take the test's environment.
    if (GetParam() == SharedFs::kLocalShared) ::setenv("WRAY_SHARED_FILES", "1", 1);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = std::make_unique<SharedDir>(mounts_, name);
    ASSERT_TRUE(dir_->made()) << "no test directory on " << mounts_.a << " seen through " << mounts_.b;
    table_a_ = dir_->a("SHARED");
    table_b_ = dir_->b("SHARED");
  }

  // The table with its creator's record (node 0, number 1), made through A.
  void create_table() {
    Finished r = mm_node({"create", table_a_, "1"});
    ASSERT_EQ(r.code, 0) << joined(r.lines);
  }

  // Starts a node that opens the table and keeps it open; waits until it is.
  std::unique_ptr<NodeProcess> holder(const std::string& table, const char* how = "hold") {
    auto p = start_node({how, table});
    auto line = p->line(kStartSeconds);
    EXPECT_EQ(line.value_or("(nothing)"), "open") << how << " " << table;
    return p;
  }

  MountPair mounts_;
  std::unique_ptr<SharedDir> dir_;
  std::string table_a_, table_b_;
};

std::string fs_name(const ::testing::TestParamInfo<SharedFs>& info) { return shared_fs_name(info.param); }

// ---- the cases ------------------------------------------------------------

// Appends go on while nodes on both machines hold the table open; none is
// lost or damaged, read through either mount.
TEST_P(CrossMount, AppendsGoOnWhileNodesOnBothMountsHoldTheTable) {
  constexpr int kEach = 20;
  create_table();
  auto hold_a = holder(table_a_);
  auto hold_b = holder(table_b_);
  auto writer_a = start_node({"append", table_a_, "1", "0", std::to_string(kEach)});
  auto writer_b = start_node({"append", table_b_, "2", "0", std::to_string(kEach)});
  EXPECT_EQ(wait_all({writer_a.get(), writer_b.get()}, kRunSeconds), (std::vector<int>{0, 0}))
      << "the appends through mounts A and B did not both finish (-1: still waiting when killed)";
  const auto expected = records_of(0, 1, 1) + records_of(1, 0, kEach) + records_of(2, 0, kEach);
  EXPECT_TRUE(holds_exactly(mm_node({"dump", table_a_}), expected)) << "read through mount A";
  EXPECT_TRUE(holds_exactly(mm_node({"dump", table_b_}), expected)) << "read through mount B";
}

// Four writers per machine at once: every record is there once and whole,
// and the table checks as consistent through either mount.
TEST_P(CrossMount, FourWritersPerMountLoseAndDamageNothing) {
  constexpr int kWriters = 4, kEach = 25;
  create_table();
  std::vector<std::unique_ptr<NodeProcess>> writers;
  std::set<NodeId> expected = records_of(0, 1, 1);
  for (int node = 1; node <= 2 * kWriters; ++node) {
    const std::string& table = node <= kWriters ? table_a_ : table_b_;
    writers.push_back(start_node({"append", table, std::to_string(node), "0", std::to_string(kEach)}));
    expected = expected + records_of(node, 0, kEach);
  }
  std::vector<NodeProcess*> all;
  for (auto& w : writers) all.push_back(w.get());
  EXPECT_EQ(wait_all(all, kRunSeconds), std::vector<int>(all.size(), 0))
      << "not every writer finished (-1: still waiting when killed)";
  EXPECT_TRUE(holds_exactly(mm_node({"dump", table_a_}), expected)) << "read through mount A";
  EXPECT_TRUE(holds_exactly(mm_node({"dump", table_b_}), expected)) << "read through mount B";
  EXPECT_TRUE(consistent(table_a_));
  EXPECT_TRUE(consistent(table_b_));
}

// A node that keeps the table open through one mount, and has read it
// already, gets the other machine's new record at its first read after that
// writer let go: by number, by count and through the index.
TEST_P(CrossMount, AReaderHoldingTheTableSeesTheOtherMountsAppendAtOnce) {
  create_table();
  auto reader = holder(table_b_, "read");
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The reader reads what is there first, so that its client has the
    // table's pages (and the index's) in hand when the other one writes.
    reader->send("count");
    EXPECT_EQ(reader->line(kStartSeconds).value_or("(nothing)"), "count " + std::to_string(round));
    reader->send("go " + std::to_string(round));
    EXPECT_EQ(reader->line(kStartSeconds).value_or("(nothing)").rfind("record ", 0), 0u);
    reader->send("seek 1 " + std::to_string(round));
    EXPECT_EQ(reader->line(kStartSeconds).value_or("(nothing)").rfind("missing", 0), 0u);

    Finished w = mm_node({"append", table_a_, "1", std::to_string(round), "1"});
    ASSERT_EQ(w.code, 0) << joined(w.lines);

    reader->send("count");
    EXPECT_EQ(reader->line(kStartSeconds).value_or("(nothing)"), "count " + std::to_string(round + 1));
    reader->send("go " + std::to_string(round + 1));
    EXPECT_EQ(reader->line(kStartSeconds).value_or("(nothing)"), "record 1 " + std::to_string(round) + " ok");
    reader->send("seek 1 " + std::to_string(round));
    EXPECT_EQ(reader->line(kStartSeconds).value_or("(nothing)"), "found " + std::to_string(round + 1));
  }
  reader->close_input();
  EXPECT_EQ(reader->wait(kStartSeconds), 0);
}

// A pack (an exclusive open) on one machine is refused while a node on the
// other holds the table, and goes through once it has let go; the other
// machine's next open then finds the packed table.
TEST_P(CrossMount, PackIsRefusedWhileTheOtherMountHoldsTheTableAndItsNextOpenSucceeds) {
  create_table();
  ASSERT_EQ(mm_node({"append", table_a_, "1", "0", "3"}).code, 0);
  auto hold_b = holder(table_b_);
  Finished refused = mm_node({"pack", table_a_});
  EXPECT_EQ(refused.code, 3) << joined(refused.lines);
  EXPECT_EQ(joined(refused.lines), "held\n");
  hold_b->close_input();
  ASSERT_EQ(hold_b->wait(kStartSeconds), 0);

  Finished packed = mm_node({"pack", table_a_});
  EXPECT_EQ(packed.code, 0) << joined(packed.lines);
  EXPECT_EQ(joined(packed.lines), "packed 3\n");
  // At once, through the other client, which had the old file open before.
  EXPECT_TRUE(holds_exactly(mm_node({"dump", table_b_}), records_of(1, 0, 3)));
  EXPECT_TRUE(consistent(table_b_));
}

// Two nodes on two machines that both find the table missing and create it
// at the same moment end with one table that holds what both wrote.
TEST_P(CrossMount, TwoMountsCreatingTheSameTableAtOnceMakeOneTable) {
  for (int round = 1; round <= 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string name = "MADE" + std::to_string(round);
    auto first = start_node({"create", dir_->a(name), "1"});
    auto second = start_node({"create", dir_->b(name), "2"});
    EXPECT_EQ(wait_all({first.get(), second.get()}, kRunSeconds), (std::vector<int>{0, 0}));
    EXPECT_TRUE(holds_exactly(mm_node({"dump", dir_->b(name)}), records_of(0, 1, 2)));
    EXPECT_TRUE(consistent(dir_->a(name)));
  }
}

// A writer killed (SIGKILL) in the middle of its appends through one mount
// leaves a sound table: the other machine's writers go on, the first of
// them while it dies and the next after it (whose first write mends what
// the killed one left half done), and every record the killed one
// finished is there.
TEST_P(CrossMount, AWriterKilledOnOneMountLeavesTheTableConsistentWhileTheOtherGoesOn) {
  constexpr int kOther = 30;
  create_table();
  auto doomed = start_node({"append", table_a_, "1", "0", "100000"});
  auto during = start_node({"append", table_b_, "2", "0", std::to_string(kOther)});
  int finished = -1;
  for (int i = 0; i < 10; ++i) {
    auto line = doomed->line(kRunSeconds);
    ASSERT_TRUE(line) << "the writer on mount A appended nothing";
    std::sscanf(line->c_str(), "appended %d", &finished);
  }
  doomed->signal(SIGKILL);
  EXPECT_EQ(doomed->wait(kStartSeconds), 128 + SIGKILL);
  EXPECT_EQ(during->wait(kRunSeconds), 0) << "the writer on mount B did not finish";
  Finished after = mm_node({"append", table_b_, "2", std::to_string(kOther), std::to_string(kOther)});
  EXPECT_EQ(after.code, 0) << "the next writer on mount B failed";

  // The killed node's records: all it reported, and perhaps the one it was
  // writing when it died, whole or not at all.
  Finished dump = mm_node({"dump", table_b_});
  Census c = census_of(dump);
  EXPECT_TRUE(c.bad.empty()) << joined(c.bad);
  int last = -1;
  for (const auto& [id, n] : c.seen) {
    if (id.first == 1) last = std::max(last, id.second);
  }
  EXPECT_GE(last, finished);
  const auto expected = records_of(0, 1, 1) + records_of(1, 0, last + 1) + records_of(2, 0, 2 * kOther);
  EXPECT_TRUE(holds_exactly(dump, expected));
  EXPECT_TRUE(consistent(table_a_));
  EXPECT_TRUE(consistent(table_b_));
}

// Nodes on both machines take turns at a counter in LORD's player.dat
// under LORD's lock-file protocol, each holding the lock briefly: no turn
// is lost, read through either mount. The nodes of each mount name a
// machine of their own in their lock files, as nodes on two machines do.
TEST_P(CrossMount, LordsLockFilesKeepACounterExactAcrossBothMounts) {
  constexpr int kPerMount = 2, kTurns = 50;
  const std::string lord_a = dir_->a(""), lord_b = dir_->b("");
  ASSERT_EQ(run_to_end({WRAY_LORDTURNS, "init", lord_a}).code, 0);
  std::vector<std::unique_ptr<NodeProcess>> nodes;
  std::vector<NodeProcess*> all;
  for (int i = 0; i < 2 * kPerMount; ++i) {
    const bool on_a = i < kPerMount;
    nodes.push_back(std::make_unique<NodeProcess>(std::vector<std::string>{
        WRAY_LORDTURNS, "--as-host", on_a ? "machine-a" : "machine-b", "run", on_a ? lord_a : lord_b,
        std::to_string(kTurns), "1"}));
    all.push_back(nodes.back().get());
  }
  EXPECT_EQ(wait_all(all, 2 * kRunSeconds), std::vector<int>(all.size(), 0))
      << "not every node finished its turns (-1: still waiting when killed)";
  const std::string total = std::to_string(2 * kPerMount * kTurns);
  EXPECT_EQ(joined(run_to_end({WRAY_LORDTURNS, "read", lord_a}).lines), total + "\n") << "read through mount A";
  EXPECT_EQ(joined(run_to_end({WRAY_LORDTURNS, "read", lord_b}).lines), total + "\n") << "read through mount B";
}

// One node in the shared chat (tools/chatnode) with the game directory
// seen through one mount; its caller's drop file in a folder of its own.
std::unique_ptr<NodeProcess> chat_node(const std::string& game_dir, int number) {
  const std::string folder = game_dir + "/node" + std::to_string(number);
  ::mkdir(folder.c_str(), 0775);
  std::ofstream(folder + "/DOOR.SYS") << test::chat_door_sys("Node0" + std::to_string(number));
  return std::make_unique<NodeProcess>(std::vector<std::string>{
      WRAY_CHATNODE, game_dir + "/", std::to_string(number), folder + "/DOOR.SYS"});
}

// A chat line typed on one machine reaches a node sitting in the chat on
// the other within the chat's fallback interval: the other machine's
// inotify never reports it, so only the timer's fresh look finds it.
TEST_P(CrossMount, AChatLineFromOneMountReachesTheOtherWithinTheFallbackInterval) {
  constexpr char kWelcome[] = "Welcome to Zuzoduze!";
  constexpr double kSlack = 1.0;  // a loaded machine, the sanitizer build, the file system's delay
  ASSERT_TRUE(copy_shipped_tables(dir_->a(""))) << "the build made no shipped tables";
  ASSERT_EQ(::mkdir(dir_->a("chat").c_str(), 0775), 0);
  auto receiver = chat_node(dir_->b(""), 1);
  ASSERT_TRUE(receiver->output_holds(kWelcome, kStartSeconds)) << receiver->output();
  auto sender = chat_node(dir_->a(""), 2);
  ASSERT_TRUE(sender->output_holds(kWelcome, kStartSeconds)) << sender->output();
  ASSERT_TRUE(receiver->output_holds("Node02", kStartSeconds)) << "the sender's entry never reached the receiver";
  // Lines sent at different moments of the receiver's timer.
  const int pauses_ms[] = {130, 470, 810};
  int number = 0;
  for (int pause : pauses_ms) {
    ::usleep(static_cast<useconds_t>(pause) * 1000);
    const std::string marker = "Q" + std::to_string(++number) + "Z";
    const std::size_t from = receiver->output().size();
    sender->type(marker + " from the other machine\r");
    EXPECT_TRUE(receiver->output_holds(marker, chat::kChatFallbackMs / 1000.0 + kSlack, from))
        << marker << " did not arrive within the fallback interval";
  }
}

// A node whose append waits for a lock another machine holds ends soon
// after SIGTERM (the BBS stopping it), as on one machine: the wait asks the
// door whether the visit ended at every retry and gives up half a second
// after it did; the door's last writes at its exit, to the same locked
// table, wait their own half second. So the node is gone within 1.5 s.
TEST_P(CrossMount, ANodeWaitingForTheOtherMountsLockEndsSoonAfterSigterm) {
  constexpr char kWelcome[] = "Welcome to Zuzoduze!";
  ASSERT_TRUE(copy_shipped_tables(dir_->a(""))) << "the build made no shipped tables";
  ASSERT_EQ(::mkdir(dir_->a("chat").c_str(), 0775), 0);
  auto node = chat_node(dir_->b(""), 1);
  ASSERT_TRUE(node->output_holds(kWelcome, kStartSeconds)) << node->output();
  auto locker = start_node({"lock", dir_->a("chat/phone")});
  ASSERT_EQ(locker->line(kStartSeconds).value_or("(nothing)"), "locked");
  node->type("a line that waits\r");
  ::usleep(1500 * 1000);  // the node is in its wait for the append lock now
  ASSERT_TRUE(node->running()) << node->output();
  const auto sent = std::chrono::steady_clock::now();
  node->signal(SIGTERM);
  const int code = node->wait(5);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  EXPECT_NE(code, -1) << "the node still waited 5 s after SIGTERM";
  EXPECT_LE(took, 1.5) << "the node ended " << took << " s after SIGTERM";
  locker->close_input();
  EXPECT_EQ(locker->wait(kStartSeconds), 0);
}

INSTANTIATE_TEST_SUITE_P(GlusterStrict, CrossMount, ::testing::Values(SharedFs::kGlusterStrict), fs_name);
INSTANTIATE_TEST_SUITE_P(Ceph, CrossMount, ::testing::Values(SharedFs::kCeph), fs_name);
INSTANTIATE_TEST_SUITE_P(CephNoPageCache, CrossMount, ::testing::Values(SharedFs::kCephNoPageCache), fs_name);
// The same cases on a local disk with the shared mode forced, so that its
// code runs on every machine, FUSE or not.
INSTANTIATE_TEST_SUITE_P(LocalShared, CrossMount, ::testing::Values(SharedFs::kLocalShared), fs_name);

// Mounts whose clients cache (Gluster's defaults) are not supported for a
// shared game directory, since they can lose records; but the nodes must
// not hang there: appends go on while both hold the table open.
class CachedMounts : public CrossMount {};

TEST_P(CachedMounts, AppendsGoOnWhileNodesOnBothMountsHoldTheTable) {
  constexpr int kEach = 20;
  create_table();
  auto hold_a = holder(table_a_);
  auto hold_b = holder(table_b_);
  auto writer_a = start_node({"append", table_a_, "1", "0", std::to_string(kEach)});
  auto writer_b = start_node({"append", table_b_, "2", "0", std::to_string(kEach)});
  EXPECT_EQ(wait_all({writer_a.get(), writer_b.get()}, kRunSeconds), (std::vector<int>{0, 0}))
      << "the appends through mounts A and B did not both finish (-1: still waiting when killed)";
}

INSTANTIATE_TEST_SUITE_P(GlusterDefault, CachedMounts, ::testing::Values(SharedFs::kGlusterDefault), fs_name);

}  // namespace
}  // namespace wray::test
