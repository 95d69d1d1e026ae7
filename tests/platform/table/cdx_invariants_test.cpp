// The tag tree's invariants: each page a change writes keeps the page-local
// rules, and a tree built from sorted keys passes verify(). A page (or the
// keys of a build) spoiled in memory, between the tree's planning and its
// writing, is caught before it reaches the file where invariants are
// checked (the Debug sanitizer build); elsewhere the death tests skip.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/invariant.h"
#include "platform/table/cdx_format.h"
#include "platform/table/cdx_tree.h"
#include "platform/table/file_io.h"
#include "support/tempdir.h"

namespace wray::table {
namespace {

constexpr int kKeyLength = 10;
const KeyShape kShape{kKeyLength, ' ', true};

#define SKIP_WHERE_INVARIANTS_ARE_OFF()                                                          \
  if (!kInvariantsChecked)                                                                       \
  GTEST_SKIP() << "invariants are compiled out in this build (NDEBUG); the Debug sanitizer build " \
                  "of `make test` runs this test"

std::string key_of(int n) {
  std::string k = "K" + std::to_string(100000 + n);
  k.resize(kKeyLength, ' ');
  return k;
}

std::vector<Entry> sorted_entries(int count) {
  std::vector<Entry> out;
  for (int i = 0; i < count; ++i) out.push_back({key_of(2 * i), static_cast<std::uint32_t>(i + 1)});
  return out;
}

// One ascending tag in a file of its own: header at 0, tree after it.
struct TreeFile {
  test::TempDir dir;
  int fd;
  explicit TreeFile(int entries) {
    fd = ::open(dir.file("t.cdx").c_str(), O_RDWR | O_CREAT, 0644);
    TagHeader h;
    h.key_length = kKeyLength;
    h.expression = "K";
    std::string bytes = build_tag_header(h);
    write_at(fd, bytes.data(), bytes.size(), 0);
    EXPECT_EQ(tree().build(sorted_entries(entries)), 0);
  }
  ~TreeFile() { ::close(fd); }
  TagTree tree() { return TagTree(fd, 0, kShape, false); }
};

void swap_keys(Node& n, int a, int b) {
  std::swap_ranges(n.keys.begin() + a * n.key_length, n.keys.begin() + (a + 1) * n.key_length,
                   n.keys.begin() + b * n.key_length);
}

struct PlanSpoil {
  const char* name;
  int entries;  // in the tree: 20 fit one leaf; 2000 give full leaves under a root
  void (*spoil)(TagTree::PlannedInsert& plan);
  const char* caught;  // what the check names
};

const PlanSpoil kPlanSpoils[] = {
    {"leaf_keys_swapped", 20, [](auto& p) { swap_keys(p.leaf, 2, 7); }, "keys are out of order"},
    {"leaf_links_to_itself", 2000, [](auto& p) { p.leaf.right = p.leaf.page; },
     "sibling link leads to the page itself"},
    {"leaf_link_off_a_page", 2000, [](auto& p) { p.leaf.left = p.leaf.page + 7; },
     "sibling link is not a page"},
    {"root_leaf_with_a_sibling", 20, [](auto& p) { p.leaf.left = 2048; }, "the root has a sibling"},
    {"full_leaf_keys_swapped_then_split", 2000, [](auto& p) { swap_keys(p.leaf, 0, p.leaf.size() - 1); },
     "keys are out of order"},
    {"split_parent_with_a_child_twice", 2000,
     [](auto& p) { p.path.back().node.children[p.path.back().index == 0 ? 1 : 0] = p.leaf.page; },
     "two entries lead to one child page"},
    {"split_parent_leading_to_itself", 2000,
     [](auto& p) {
       auto& parent = p.path.back();
       parent.node.children[parent.index == 0 ? 1 : 0] = static_cast<std::uint32_t>(parent.node.page);
     },
     "child pointer leads to the page itself"},
    {"leaf_key_of_another_length", 20, [](auto& p) { p.leaf.keys.push_back('x'); },
     "not one key length each"},
};

class SpoiledInsert : public ::testing::TestWithParam<PlanSpoil> {};

TEST_P(SpoiledInsert, IsCaughtBeforeThePageIsWritten) {
  SKIP_WHERE_INVARIANTS_ARE_OFF();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const PlanSpoil& c = GetParam();
  TreeFile f(c.entries);
  TagTree tree = f.tree();
  TagTree::PlannedInsert plan;
  // Between two keys of a leaf, so the change writes that leaf.
  // A large record number widens every entry of the leaf: a full one splits.
  ASSERT_EQ(tree.plan_insert(key_of(2 * (c.entries / 2) + 1), 0xFFFFFF, false, plan), 0);
  ASSERT_FALSE(plan.nothing_to_do);
  if (c.entries > 20) {
    ASSERT_FALSE(plan.path.empty()) << "the tree should have a root above its leaves";
    ASSERT_GT(leaf_bytes(plan.leaf, kShape), kLeafArea) << "the insert should split its leaf";
  }
  c.spoil(plan);
  EXPECT_DEATH(tree.apply_insert(plan), std::string("invariant broken: .*") + c.caught);
}

INSTANTIATE_TEST_SUITE_P(Tree, SpoiledInsert, ::testing::ValuesIn(kPlanSpoils),
                         [](const auto& info) { return std::string(info.param.name); });

// The same insert unspoiled passes every check and lands.
TEST(SpoiledInsert, TheSameInsertUnspoiledLandsAndTheTreeVerifies) {
  for (int entries : {20, 2000}) {
    TreeFile f(entries);
    TagTree tree = f.tree();
    TagTree::PlannedInsert plan;
    ASSERT_EQ(tree.plan_insert(key_of(2 * (entries / 2) + 1), 0xFFFFFF, false, plan), 0);
    ASSERT_EQ(tree.apply_insert(plan), 0);
    std::vector<Entry> seen;
    std::string problem;
    EXPECT_EQ(f.tree().verify(seen, problem), 0) << problem;
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(entries + 1));
  }
}

// A build given keys out of order: each leaf may be in order by itself, but
// the tree is not, and the check after the build names it.
TEST(SpoiledBuild, KeysOutOfOrderAcrossLeavesAreCaughtAfterTheBuild) {
  SKIP_WHERE_INVARIANTS_ARE_OFF();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TreeFile f(0);
  std::vector<Entry> entries = sorted_entries(2000);
  std::rotate(entries.begin(), entries.begin() + 1000, entries.end());
  TagTree tree = f.tree();
  EXPECT_DEATH(tree.build(entries), "invariant broken: .*out of order");
}

// A page as encoded, spoiled in memory: the check of a written page reads
// it back and names what no longer matches the node.
TEST(EncodedPage, ASpoiledByteIsNamed) {
  Node leaf;
  leaf.page = 2048;
  leaf.key_length = kKeyLength;
  for (int i = 0; i < 12; ++i)
    leaf.insert(i, reinterpret_cast<const unsigned char*>(key_of(i).data()), static_cast<std::uint32_t>(i + 1), 0);
  unsigned char page[kPageSize];
  ASSERT_TRUE(encode_node(leaf, kShape, page));
  EXPECT_EQ(encoded_node_fault(leaf, page, kShape, false), nullptr);
  struct Spoil {
    int at;
    unsigned char value;
    const char* caught;
  } spoils[] = {
      {12, 0x01, "free bytes do not match"},             // the free-byte count
      {2, 0x0B, "reads back as another node"},           // the key count
      {kPageSize - 1, 'Z', "reads back as another node"},  // a key byte
      {8, 0x00, "reads back as another node"},           // the right sibling
  };
  for (const Spoil& s : spoils) {
    unsigned char copy[kPageSize];
    std::memcpy(copy, page, sizeof copy);
    copy[s.at] = s.value;
    const char* fault = encoded_node_fault(leaf, copy, kShape, false);
    ASSERT_NE(fault, nullptr) << "byte " << s.at;
    EXPECT_NE(std::strstr(fault, s.caught), nullptr) << "byte " << s.at << ": " << fault;
  }
}

}  // namespace
}  // namespace wray::table
