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
#include "platform/table/table.h"
#include "support/tempdir.h"
#include "table_test_support.h"

namespace wray::table {
namespace {

// One tag in a file of its own: header at 0, tree after it.
struct TreeFile {
  // The destructor body closes fd before this member is destroyed, so the file is closed while its
  // directory still stands.
  test::TempDir dir;
  int fd;
  KeyShape shape;
  bool descending;
  TreeFile(int key_length, bool chars, bool desc)
      : shape{key_length, static_cast<unsigned char>(chars ? ' ' : 0), chars}, descending(desc) {
    fd = ::open(dir.file("t.cdx").c_str(), O_RDWR | O_CREAT, 0644);
    // The header goes in first and an empty build follows, so a test starts from a tree with no
    // entries whose key length and direction are already on disk.
    TagHeader h;
    h.key_length = key_length;
    h.descending = desc;
    h.expression = "K";
    std::string bytes = build_tag_header(h);
    write_at(fd, bytes.data(), bytes.size(), 0);
    TagTree(fd, 0, shape, desc).build({});
  }
  ~TreeFile() { ::close(fd); }
  // Each call makes a new TagTree, so nothing held in the object carries over from one operation
  // to the next.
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

// The order the tree must keep. Descending turns round only the keys; equal keys still go by
// rising record number, so a descending tag lists B/9, A/1, A/2. std::string compares bytes as
// unsigned, which binary number keys with a high first byte rely on.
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
  // Zero to seven digits after a stem of at most eight letters give at most 15 characters, so at
  // length 36 the resize only pads. Equal keys are common ("Bat" with no digits, say), which makes
  // the record number decide the order.
  int digits = static_cast<int>(rng() % 8);
  for (int i = 0; i < digits; ++i) k.push_back(static_cast<char>('0' + rng() % 10));
  k.resize(static_cast<std::size_t>(length), ' ');
  return k;
}

// The sizes are compared first because the loop steps the model's iterator once per entry seen and
// would otherwise run past its end. A failed ASSERT leaves only this helper, not the calling test.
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
    // Quarter steps from -25000 to 24999.75: both signs and fractions, each exactly representable
    // as a double.
    return number_key(static_cast<double>(static_cast<int>(rng() % 200000) - 100000) / 4);
  };
  const std::uint32_t kKeys = c.chars ? 50000 : 20000;
  // Indexed by record number, which starts at 1, so slot 0 stays unused.
  std::vector<std::string> key_of_record(kKeys + 1);
  for (std::uint32_t r = 1; r <= kKeys; ++r) {
    Entry e{make_key(), r};
    ASSERT_EQ(f.tree().insert(e.key, e.recno, false), 0);
    model.insert(e);
    key_of_record[r] = e.key;
    if (r % 5 == 0) {  // change a random earlier record's key
      // The pick ranges over 1 to r, so it may be the record just inserted. Removal needs the key
      // currently stored for that record, which is why key_of_record is updated along with the
      // tree and the model.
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
  // Only the wide keys must reach three levels; the 8-byte number keys pack more entries to a
  // page, so their depth is not tested.
  if (c.key_length >= 36) {
    EXPECT_GE(depth, 3);
  }
  expect_same(f, model);

  // Remove a contiguous third of the order (whole leaves go) and a random
  // half of the rest.
  std::vector<Entry> all(model.begin(), model.end());
  // With 50000 entries this takes positions 16666 to 33332, neighbours in tag order, so whole
  // leaves run empty one after another.
  for (std::size_t i = all.size() / 3; i < 2 * all.size() / 3; ++i) {
    ASSERT_EQ(f.tree().remove(all[i].key, all[i].recno), 0);
    model.erase(all[i]);
  }
  // Even positions of the full list, including those the loop above already removed. For these the
  // model erases nothing and the tree must answer 1, not found; for the others it must answer 0.
  for (std::size_t i = 0; i < all.size(); i += 2) {
    int rc = f.tree().remove(all[i].key, all[i].recno);
    ASSERT_EQ(rc, model.erase(all[i]) ? 0 : 1);
  }
  expect_same(f, model);

  // Seeks: the first entry not before a key, and the one before it; half
  // the character keys cut short, so they share all they have with a run
  // of keys and end in blanks where those go on.
  for (int i = 0; i < 400; ++i) {
    Entry probe{make_key(), static_cast<std::uint32_t>(rng() % kKeys)};
    if (c.chars && i % 2) {
      // The cut length runs from 0 to one less than the key length, so a probe can even be all
      // blanks. "Viper123" cut to 6 becomes "Viper1" and blanks, sorting before the longer keys
      // that start the same way.
      probe.key.resize(rng() % static_cast<std::size_t>(c.key_length));
      probe.key.resize(static_cast<std::size_t>(c.key_length), ' ');
    }
    Entry got;
    bool found;
    ASSERT_EQ(f.tree().lower_bound(probe.key, probe.recno, got, found), 0);
    // The model searches by key and record number together, as the tree does, so a probe can land
    // in the middle of a run of equal keys.
    auto want = model.lower_bound(probe);
    ASSERT_EQ(found, want != model.end());
    if (found) {
      EXPECT_EQ(got.recno, want->recno);
      EXPECT_EQ(got.key, want->key);
    }
    ASSERT_EQ(f.tree().last_before(probe.key, probe.recno, got, found), 0);
    // An entry lies before the probe unless the answer was the very first one. When the probe is
    // past all entries, want is end() and the entry before it is the last in the tag.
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
  // An empty tree is still one level deep: removals must bring the height back down.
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
    // 7919 shares no factor with 20000, so the 20000 records get each number from 0 to 19999 once,
    // in scattered order: record 1 gets K0007919, record 3 gets K0003757. With no key repeated,
    // comparing record numbers below is enough to prove the order.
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
  // The key is already in the tree under another record number, so this also inserts a duplicate
  // key.
  ASSERT_EQ(f.tree().insert(sorted[5].key, 99999, false), 0);
  ASSERT_EQ(f.tree().counter(after), 0);
  EXPECT_EQ(after, before + 2);  // odd while the pages change, even after
  EXPECT_EQ(after % 2, 0u);
}

TEST(Keys, NumbersSortAsBytesAndDatesAreJulianDays) {
  // The expected bytes are the IEEE double, high byte first, changed so that plain byte order is
  // numeric order: positive numbers get the sign bit flipped (1 is 3FF0..., stored BFF0...),
  // negative ones have all bits inverted (-1 is BFF0..., stored 400FFF...). The explicit length 8
  // keeps the zero bytes in the string.
  EXPECT_EQ(number_key(0), std::string("\x80\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(number_key(1), std::string("\xBF\xF0\0\0\0\0\0\0", 8));
  EXPECT_EQ(number_key(-1), std::string("\x40\x0F\xFF\xFF\xFF\xFF\xFF\xFF", 8));
  // Listed in rising order, since the loop below compares each value with its neighbour.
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

namespace wray {
namespace {

std::uint32_t le32_at(const std::string& s, std::size_t at) {
  // The cast to unsigned char stops a byte such as FF from being sign-extended over the higher
  // bytes; at() throws if the offset lies past the end.
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s.at(at + i))); };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}
// Child offsets in interior pages are stored high byte first, unlike the root and sibling offsets.
// The bytes 00 00 0A 00 are 2560 here but 655360 through le32_at.
std::uint32_t be32_at(const std::string& s, std::size_t at) {
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s.at(at + i))); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}
std::string le32_bytes(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

// A two-level tag (TAG_K at 1536), then one change to its pages.
struct IndexDamage {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* what;
  // Returns the offset and bytes to write, given the file.
  std::pair<std::size_t, std::string> (*where)(const std::string& cdx);
};

// The first four bytes of the tag header hold the file offset of the root page.
std::size_t root_of(const std::string& f) { return le32_at(f, 1536); }
// Follows the first or last child down to a leaf (key length 10).
std::size_t edge_leaf(const std::string& f, bool last) {
  // Needs an undamaged file: a child offset leading back up would keep the loop going for ever.
  std::size_t page = root_of(f);
  while (!(static_cast<unsigned char>(f[page]) & 2)) {
    std::size_t n = static_cast<unsigned char>(f[page + 2]);
    // Interior entries start at byte 12 and take 18 bytes: the 10-byte key, four more bytes, then
    // the child offset at +14. With 3 entries the last child is read at page + 12 + 36 + 14. A
    // page of 512 bytes holds at most 27 of them, so the low byte of the count is enough.
    page = be32_at(f, page + 12 + (last ? n - 1 : 0) * 18 + 14);
  }
  return page;
}
std::size_t first_leaf(const std::string& f) { return edge_leaf(f, false); }
std::size_t last_leaf(const std::string& f) { return edge_leaf(f, true); }

// Each function works out its offset from the intact file and returns bytes that overwrite the
// same number in place. In a leaf, +2 is the key count, +8 the next leaf's offset, +23 the width
// of an entry and +24 the first entry. Strings with zero bytes need their length given, or they
// would end at the first one.
const IndexDamage kIndexDamage[] = {
    {"root_past_the_file", [](const std::string&) { return std::make_pair<std::size_t, std::string>(1536, le32_bytes(0x00FFFE00)); }},
    {"root_off_a_page", [](const std::string& f) { return std::make_pair(std::size_t{1536}, le32_bytes(static_cast<std::uint32_t>(root_of(f) + 3))); }},
    {"root_is_the_header", [](const std::string&) { return std::make_pair(std::size_t{1536}, le32_bytes(1536)); }},
    {"child_is_its_parent", [](const std::string& f) {
       std::string be(4, '\0');
       std::uint32_t r = static_cast<std::uint32_t>(root_of(f));
       // High byte first, as child offsets are stored. The first child then names the root itself,
       // so a descent along it never reaches a leaf.
       for (int i = 0; i < 4; ++i) be[i] = static_cast<char>(r >> (24 - 8 * i));
       return std::make_pair(root_of(f) + 12 + 14, be);
     }},
    {"leaf_sibling_loops_to_itself", [](const std::string& f) { return std::make_pair(first_leaf(f) + 8, le32_bytes(static_cast<std::uint32_t>(first_leaf(f)))); }},
    {"last_leaf_leads_back_to_the_first", [](const std::string& f) { return std::make_pair(last_leaf(f) + 8, le32_bytes(static_cast<std::uint32_t>(first_leaf(f)))); }},
    {"leaf_key_count_too_big", [](const std::string& f) { return std::make_pair(first_leaf(f) + 2, std::string("\xFF\x7F", 2)); }},
    {"interior_key_count_too_big", [](const std::string& f) { return std::make_pair(root_of(f) + 2, std::string("\xFF\x00", 2)); }},
    {"leaf_entry_width_zero", [](const std::string& f) { return std::make_pair(first_leaf(f) + 23, std::string("\0", 1)); }},
    {"leaf_duplicates_past_the_key", [](const std::string& f) { return std::make_pair(first_leaf(f) + 24 + 3 * 4, std::string("\xFF\xFF\xFF\xFF", 4)); }},
    {"tag_key_length_zero", [](const std::string&) { return std::make_pair(std::size_t{1536 + 12}, std::string("\0\0", 2)); }},
    {"directory_root_garbage", [](const std::string&) { return std::make_pair(std::size_t{0}, le32_bytes(0x12345678)); }},
    {"directory_points_past_the_file", [](const std::string&) { return std::make_pair(std::size_t{1024 + 24}, std::string("\xFF\xFF\xFF", 3)); }},
};

// Every case builds the same index, so the offsets in the table fit whichever damage is applied.
class DamagedIndex : public ::testing::TestWithParam<IndexDamage> {};

TEST_P(DamagedIndex, GivesANegativeErrorWithoutHangingOrCrashing) {
  test::TableFixture fx;
  const FieldSpec fields[] = {{"K", 'C', 10, 0}, {"", 0, 0, 0}};
  const TagSpec tags[] = {{"TAG_K", "K", "", 0, 0}, {"", "", "", 0, 0}};
  Table* t = table_create(fx.settings, fx.path("k"), fields, tags);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(table_lock_append(t), 0);
  for (int i = 0; i < 3000; ++i) {
    table_append_start(t, 0);
    table_blank(t);
    // 7 and 3000 share no factor, so each key from K10000 to K12999 is used once, out of order.
    // The walk below relies on exactly 3000 entries.
    field_assign(table_field(t, "K"), "K" + std::to_string(10000 + (i * 7) % 3000));
    ASSERT_EQ(table_append(t), 0);
  }
  // Everything is closed before the file is edited, so the later open starts from the damaged
  // bytes.
  table_lib_close_all(fx.settings);
  std::string f = fx.dir.read("k.cdx");
  // The damage table assumes an interior root with leaves below it; a root that is itself a leaf
  // would put the changes in the wrong fields.
  ASSERT_NE(static_cast<unsigned char>(f[root_of(f)]) & 2, 2) << "root should be interior";
  auto [at, bytes] = GetParam().where(f);
  f.replace(at, bytes.size(), bytes);
  fx.dir.write("k.cdx", f);
  const std::size_t size = f.size();

  TableResult why;
  bool rebuilt = false;
  // Stays true once any call reports a finished rebuild, whatever later calls say.
  fx.settings.on_damaged_tag = [&](const std::string&, const std::string&, bool done) { rebuilt |= done; };
  t = table_open(fx.settings, fx.path("k"), &why);
  // Refusing to open is an accepted outcome too, as long as the reason is a negative code.
  if (!t) {
    EXPECT_LT(why.code, 0);
    return;
  }
  table_select_tag(t, table_tag(t, "TAG_K"));
  int steps = 0;
  // The cap turns an endless loop through the leaves into a failed expectation instead of a
  // hanging test.
  for (int rc = table_top(t); rc == 0 && !table_eof(t) && steps < 10000; rc = table_skip(t, 1)) ++steps;
  // Either the damage is met (an error, or the tag rebuilt and walked) or
  // the walk did not need the damaged part and went through the keys
  // once, in order.
  EXPECT_TRUE(table_result(t).failed() || steps == 3000) << "walked " << steps;
  // The error is cleared before each new kind of move, so that the seek and the backward steps are
  // tried even after the walk has failed.
  table_error_set(t, 0);
  table_seek(t, "K1");
  table_error_set(t, 0);
  for (int rc = table_top(t), i = 0; rc == 0 && !table_eof(t) && i < 10000; rc = table_skip(t, -1), ++i) {}
  table_error_set(t, 0);
  // A move that met the damage rebuilt the tag; what no move met stays.
  if (rebuilt) {
    // An empty answer means the check found nothing wrong; damage that was not repaired must still
    // be reported.
    EXPECT_EQ(table_check(t), "");
  } else {
    EXPECT_NE(table_check(t), "");
  }
  // Writes into the damaged tree stop at an error or stay within bounds.
  for (int i = 0; i < 50 && !table_result(t).failed(); ++i) {
    table_append_start(t, 0);
    table_blank(t);
    field_assign(table_field(t, "K"), "K" + std::to_string(i));
    table_append(t);
  }
  table_lib_close_all(fx.settings);
  // Fifty appends, and a rebuild if there was one, may add at most 60 pages of 512 bytes, so a
  // damaged offset cannot make the file grow far beyond its size.
  EXPECT_LE(fx.dir.read("k.cdx").size(), size + 60 * 512);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedIndex, ::testing::ValuesIn(kIndexDamage),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace wray
