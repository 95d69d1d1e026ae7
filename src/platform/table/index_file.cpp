// Writing a whole index file (the tag directory and every tag, for a new
// table and for pack and reindex), and rebuilding one tag in place.
#include <algorithm>
#include <climits>

#include "platform/table/byte_order.h"
#include "platform/table/file_io.h"
#include "platform/table/table_internal.h"

namespace wray::table {
namespace {

KeyShape shape_for(KeyType type, int key_length) {
  bool chars = type == KeyType::kChar;
  return KeyShape{key_length, static_cast<unsigned char>(chars ? ' ' : 0), chars};
}

// The sorted entries of every record in `tag` (reading through `tree`'s
// order); a unique tag keeps the first record of each key.
int keys_from_records(Table* t, const Tag& tag, const TagTree& tree, std::uint32_t count, std::vector<Entry>& out) {
  out.clear();
  out.reserve(count);
  std::string rec(t->header.record_length, ' ');
  for (std::uint32_t n = 1; n <= count; ++n) {
    if (!t->dbf_map.read(rec.data(), rec.size(), record_offset(t->header, n))) return kTableErrData;
    out.push_back({key_of(tag, rec), n});
  }
  std::sort(out.begin(), out.end(), [&](const Entry& a, const Entry& b) {
    return tree.compare(reinterpret_cast<const unsigned char*>(a.key.data()), a.recno,
                        reinterpret_cast<const unsigned char*>(b.key.data()), b.recno) < 0;
  });
  if (tag.header.options & kOptUnique) {
    auto last = std::unique(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.key == b.key; });
    out.erase(last, out.end());
  }
  return 0;
}

}  // namespace

std::vector<std::int64_t> fresh_tag_offsets(std::size_t tags) {
  std::vector<std::int64_t> offsets;
  for (std::size_t i = 0; i < tags; ++i) offsets.push_back(static_cast<std::int64_t>(1536 + i * kTagHeaderSize));
  return offsets;
}

int collect_keys(Table* t, const Tag& tag, std::uint32_t count, std::vector<Entry>& out) {
  return keys_from_records(t, tag, tree_of(tag), count, out);
}

int write_index_file(Table* t, int fd, std::vector<TagPlan>& tags) {
  if (!truncate_to(fd, 0)) return kTableErrWrite;
  TagHeader dir;
  dir.key_length = kNameLength;
  dir.options = kOptDirectory;
  std::string dh = build_tag_header(dir);
  if (!write_at(fd, dh.data(), dh.size(), 0)) return kTableErrWrite;
  std::vector<Entry> dir_entries;
  for (const TagPlan& p : tags) {
    std::string key = p.name;
    key.resize(kNameLength, ' ');
    dir_entries.push_back({key, static_cast<std::uint32_t>(p.offset)});
  }
  std::sort(dir_entries.begin(), dir_entries.end(),
            [](const Entry& a, const Entry& b) { return a.key < b.key; });
  auto write_headers = [&] {
    for (const TagPlan& p : tags) {
      TagHeader h = p.def;
      h.root = 0;
      h.free_list = 0;
      std::string bytes = build_tag_header(h);
      if (!write_at(fd, bytes.data(), bytes.size(), p.offset)) return false;
    }
    return true;
  };
  // The directory's leaf goes at 1024 unless a tag header sits there.
  bool leaf_first = std::all_of(tags.begin(), tags.end(), [](const TagPlan& p) { return p.offset >= 1536; });
  TagTree directory(fd, 0, KeyShape{kNameLength, ' ', true}, false);
  if (!leaf_first && !write_headers()) return kTableErrWrite;
  if (int rc = directory.build(dir_entries)) return rc;
  if (leaf_first && !write_headers()) return kTableErrWrite;
  // Each tag's tree: from the records, or the keys the plan carries.
  std::uint32_t count = 0;
  if (int rc = read_count(t, count)) return rc;
  for (TagPlan& p : tags) {
    KeyExpression e;
    if (p.from_records && !parse_key_expression(p.def.expression, t->header.fields, e)) return kTableErrExpression;
    if (!p.from_records) {
      e.type = p.key_type;
      e.length = p.def.key_length;
    }
    Tag tag{t, p.name, p.offset, p.def, shape_for(e.type, e.length), e, p.from_records, nullptr};
    TagTree tree(fd, p.offset, tag.shape, p.def.descending);
    if (p.from_records)
      if (int rc = keys_from_records(t, tag, tree, count, p.keys)) return rc;
    if (int rc = tree.build(p.keys)) return rc;
    p.keys = {};
  }
  return 0;
}

int rebuild_tag_in_place(Table* t, const Tag& tag) {
  if (!tag.computable) return kTableErrExpression;
  std::uint32_t count = 0;
  if (int rc = read_count(t, count)) return rc;
  std::vector<Entry> keys;
  if (int rc = collect_keys(t, tag, count, keys)) return rc;
  return tree_of(tag).build(keys);
}

int read_heads(Table* t, TagHeads& heads) {
  // Farther apart than this, the headers are read one by one.
  constexpr std::int64_t kLongestSpan = 8192 + kTagHeaderSize;
  heads.bytes.clear();
  if (t->tags.empty()) return 0;
  std::int64_t lo = INT64_MAX, hi = 0;
  for (const auto& tag : t->tags) {
    lo = std::min(lo, tag->header_offset);
    hi = std::max(hi, tag->header_offset + kTagHeaderSize);
  }
  if (lo < 0 || hi - lo > kLongestSpan) return 0;
  heads.lo = lo;
  heads.bytes.resize(static_cast<std::size_t>(hi - lo));
  // Each header whole inside the file, as a change's own look checks.
  if (!t->cdx_map.read(heads.bytes.data(), heads.bytes.size(), lo)) return kTableErrIndex;
  return 0;
}

int repair_interrupted(Table* t, TagHeads* heads) {
  bool rebuilt = false;
  for (auto& tag : t->tags) {
    // A tag whose expression is not understood is never written here (a
    // table with one takes no appends or key changes): left as it is.
    if (!tag->computable) continue;
    bool odd = false;
    if (const unsigned char* head = heads ? heads->of(*tag) : nullptr) odd = le32(head + 8) & 1;
    else if (int rc = tree_of(*tag).interrupted(odd)) return rc;
    if (!odd) continue;
    if (int rc = rebuild_tag_in_place(t, *tag)) return rc;
    rebuilt = true;
  }
  return rebuilt && heads ? read_heads(t, *heads) : 0;
}

}  // namespace wray::table
