// The tag B-tree against a sorted model of the same entries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>

#include "platform/table/cdx_format.h"
#include "platform/table/cdx_key.h"
#include "platform/table/cdx_tree.h"
#include "platform/table/file_io.h"
#include "support/tempdir.h"

namespace wray::table {
namespace {

// One tag in a file of its own: header at 0, tree after it.
struct TreeFile {
  test::TempDir dir;
  int fd;
  KeyShape shape;
  bool descending;
  TreeFile(int key_length, bool chars, bool desc)
      : shape{key_length, static_cast<unsigned char>(chars ? ' ' : 0), chars}, descending(desc) {
    fd = ::open(dir.file("t.cdx").c_str(), O_RDWR | O_CREAT, 0644);
    TagHeader h;
    h.key_length = key_length;
    h.descending = desc;
    h.expression = "K";
    std::string bytes = build_tag_header(h);
    write_at(fd, bytes.data(), bytes.size(), 0);
    TagTree(fd, 0, shape, desc).build({});
  }
  ~TreeFile() { ::close(fd); }
  TagTree tree() { return TagTree(fd, 0, shape, descending); }

  std::vector<Entry> walk() {
    std::vector<Entry> out;
    EXPECT_EQ(tree().walk([&](const Entry& e) {
      out.push_back(e);
      return true;
    }), 0);
    return out;
  }
};

struct Model {
  bool descending;
  bool operator()(const Entry& a, const Entry& b) const {
    if (a.key != b.key) return (a.key < b.key) != descending;
    return a.recno < b.recno;
  }
};

std::string char_key(std::mt19937& rng, int length) {
  // Few distinct prefixes so keys share leading bytes and trail blanks.
  static const char* stems[] = {"Wraylen", "Cyclops", "Viper", "Dazur", "Rozazuda", "Bat"};
  std::string k = stems[rng() % 6];
  int digits = static_cast<int>(rng() % 8);
  for (int i = 0; i < digits; ++i) k.push_back(static_cast<char>('0' + rng() % 10));
  k.resize(static_cast<std::size_t>(length), ' ');
  return k;
}

void expect_same(TreeFile& f, const std::set<Entry, Model>& model) {
  std::vector<Entry> seen = f.walk();
  ASSERT_EQ(seen.size(), model.size());
  auto it = model.begin();
  for (std::size_t i = 0; i < seen.size(); ++i, ++it) {
    ASSERT_EQ(seen[i].key, it->key) << "at " << i;
    ASSERT_EQ(seen[i].recno, it->recno) << "at " << i;
  }
}

struct Case {
  const char* name;
  int key_length;
  bool chars;
  bool descending;
};

class TreeAgainstModel : public ::testing::TestWithParam<Case> {};

// Random inserts and removals on a tree of at least three levels, then
// removal of long runs that empty whole leaves, checked against a sort.
TEST_P(TreeAgainstModel, StaysInOrderThroughSplitsAndMerges) {
  const Case c = GetParam();
  TreeFile f(c.key_length, c.chars, c.descending);
  std::set<Entry, Model> model(Model{c.descending});
  std::mt19937 rng(1234);
  auto make_key = [&] {
    if (c.chars) return char_key(rng, c.key_length);
    return number_key(static_cast<double>(static_cast<int>(rng() % 200000) - 100000) / 4);
  };
  const std::uint32_t kKeys = c.chars ? 50000 : 20000;
  std::vector<std::string> key_of_record(kKeys + 1);
  for (std::uint32_t r = 1; r <= kKeys; ++r) {
    Entry e{make_key(), r};
    ASSERT_EQ(f.tree().insert(e.key, e.recno, false), 0);
    model.insert(e);
    key_of_record[r] = e.key;
    if (r % 5 == 0) {  // change a random earlier record's key
      std::uint32_t old = 1 + static_cast<std::uint32_t>(rng() % r);
      ASSERT_EQ(f.tree().remove(key_of_record[old], old), 0);
      model.erase(Entry{key_of_record[old], old});
      key_of_record[old] = make_key();
      ASSERT_EQ(f.tree().insert(key_of_record[old], old, false), 0);
      model.insert(Entry{key_of_record[old], old});
    }
  }
  int depth = 0;
  ASSERT_EQ(f.tree().depth(depth), 0);
  if (c.key_length >= 36) {
    EXPECT_GE(depth, 3);
  }
  expect_same(f, model);

  // Remove a contiguous third of the order (whole leaves go) and a random
  // half of the rest.
  std::vector<Entry> all(model.begin(), model.end());
  for (std::size_t i = all.size() / 3; i < 2 * all.size() / 3; ++i) {
    ASSERT_EQ(f.tree().remove(all[i].key, all[i].recno), 0);
    model.erase(all[i]);
  }
  for (std::size_t i = 0; i < all.size(); i += 2) {
    int rc = f.tree().remove(all[i].key, all[i].recno);
    ASSERT_EQ(rc, model.erase(all[i]) ? 0 : 1);
  }
  expect_same(f, model);

  // Seeks: the first entry not before a key, and the one before it.
  for (int i = 0; i < 200; ++i) {
    Entry probe{make_key(), static_cast<std::uint32_t>(rng() % kKeys)};
    Entry got;
    bool found;
    ASSERT_EQ(f.tree().lower_bound(probe.key, probe.recno, got, found), 0);
    auto want = model.lower_bound(probe);
    ASSERT_EQ(found, want != model.end());
    if (found) {
      EXPECT_EQ(got.recno, want->recno);
    }
    ASSERT_EQ(f.tree().last_before(probe.key, probe.recno, got, found), 0);
    ASSERT_EQ(found, want != model.begin());
    if (found) {
      EXPECT_EQ(got.recno, std::prev(want)->recno);
    }
  }

  // Emptied completely, the tree still takes new keys.
  for (const Entry& e : std::vector<Entry>(model.begin(), model.end()))
    ASSERT_EQ(f.tree().remove(e.key, e.recno), 0);
  model.clear();
  expect_same(f, model);
  ASSERT_EQ(f.tree().depth(depth), 0);
  EXPECT_EQ(depth, 1);
  ASSERT_EQ(f.tree().insert(make_key(), 7, false), 0);
  EXPECT_EQ(f.walk().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Tags, TreeAgainstModel,
                         ::testing::Values(Case{"Character36", 36, true, false},
                                           Case{"Character36Descending", 36, true, true},
                                           Case{"Numeric", 8, false, false},
                                           Case{"NumericDescending", 8, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TreeBuild, BulkBuildMatchesInsertsAndKeepsTheChangeCounterMoving) {
  TreeFile f(10, true, false);
  std::vector<Entry> sorted;
  for (std::uint32_t r = 1; r <= 20000; ++r) {
    char k[16];
    std::snprintf(k, sizeof k, "K%07u", (r * 7919u) % 20000u);
    std::string key = k;
    key.resize(10, ' ');
    sorted.push_back({key, r});
  }
  std::sort(sorted.begin(), sorted.end(), Model{false});
  ASSERT_EQ(f.tree().build(sorted), 0);
  std::vector<Entry> seen = f.walk();
  ASSERT_EQ(seen.size(), sorted.size());
  for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i].recno, sorted[i].recno);
  std::uint32_t before, after;
  ASSERT_EQ(f.tree().counter(before), 0);
  ASSERT_EQ(f.tree().insert(sorted[5].key, 99999, false), 0);
  ASSERT_EQ(f.tree().counter(after), 0);
  EXPECT_EQ(after, before + 1);
}

TEST(Keys, NumbersSortAsBytesAndDatesAreJulianDays) {
  EXPECT_EQ(number_key(0), std::string("\x80\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(number_key(1), std::string("\xBF\xF0\0\0\0\0\0\0", 8));
  EXPECT_EQ(number_key(-1), std::string("\x40\x0F\xFF\xFF\xFF\xFF\xFF\xFF", 8));
  double values[] = {-1e9, -2.5, -1, -0.001, 0, 0.001, 1, 2.5, 3, 1e9};
  for (std::size_t i = 1; i < std::size(values); ++i)
    EXPECT_LT(number_key(values[i - 1]), number_key(values[i])) << values[i];
  for (double v : values)
    EXPECT_EQ(key_number(reinterpret_cast<const unsigned char*>(number_key(v).data())), v);
  EXPECT_EQ(julian_day(2000, 1, 1), 2451545);
  EXPECT_EQ(julian_day(1994, 11, 21), 2449678);
}

}  // namespace
}  // namespace wray::table
