// Writing a whole index file: the tag directory and every tag built from
// the records (for a new table, and for pack and reindex).
#include <algorithm>

#include "platform/table/file_io.h"
#include "platform/table/table_internal.h"

namespace wray::table {
namespace {

KeyShape shape_for(KeyType type, int key_length) {
  bool chars = type == KeyType::kChar;
  return KeyShape{key_length, static_cast<unsigned char>(chars ? ' ' : 0), chars};
}

}  // namespace

std::vector<std::int64_t> fresh_tag_offsets(std::size_t tags) {
  std::vector<std::int64_t> offsets;
  for (std::size_t i = 0; i < tags; ++i) offsets.push_back(static_cast<std::int64_t>(1536 + i * kTagHeaderSize));
  return offsets;
}

int write_index_file(Table* t, int fd, const std::vector<TagHeader>& defs,
                     const std::vector<std::string>& names, const std::vector<std::int64_t>& offsets) {
  if (!truncate_to(fd, 0)) return kTableErrWrite;
  TagHeader dir;
  dir.key_length = kNameLength;
  dir.options = kOptDirectory;
  std::string dh = build_tag_header(dir);
  if (!write_at(fd, dh.data(), dh.size(), 0)) return kTableErrWrite;
  std::vector<Entry> dir_entries;
  for (std::size_t i = 0; i < defs.size(); ++i) {
    std::string key = names[i];
    key.resize(kNameLength, ' ');
    dir_entries.push_back({key, static_cast<std::uint32_t>(offsets[i])});
  }
  std::sort(dir_entries.begin(), dir_entries.end(),
            [](const Entry& a, const Entry& b) { return a.key < b.key; });
  auto write_headers = [&] {
    for (std::size_t i = 0; i < defs.size(); ++i) {
      TagHeader h = defs[i];
      h.root = 0;
      h.free_list = 0;
      std::string bytes = build_tag_header(h);
      if (!write_at(fd, bytes.data(), bytes.size(), offsets[i])) return false;
    }
    return true;
  };
  // The directory's leaf goes at 1024 unless a tag header sits there.
  bool leaf_first = std::all_of(offsets.begin(), offsets.end(), [](std::int64_t o) { return o >= 1536; });
  TagTree directory(fd, 0, KeyShape{kNameLength, ' ', true}, false);
  if (!leaf_first && !write_headers()) return kTableErrWrite;
  if (int rc = directory.build(dir_entries)) return rc;
  if (leaf_first && !write_headers()) return kTableErrWrite;
  // Each tag's tree from the records.
  std::uint32_t count = 0;
  if (int rc = read_count(t, count)) return rc;
  for (std::size_t i = 0; i < defs.size(); ++i) {
    KeyExpression e;
    if (!parse_key_expression(defs[i].expression, t->header.fields, e)) return kTableErrExpression;
    Tag tag{t, names[i], offsets[i], defs[i],
            shape_for(e.type, e.length), e, true};
    std::vector<Entry> entries;
    entries.reserve(count);
    std::string rec(t->header.record_length, ' ');
    for (std::uint32_t n = 1; n <= count; ++n) {
      if (!read_at(t->dbf_fd, rec.data(), rec.size(), record_offset(t->header, n))) return kTableErrData;
      entries.push_back({key_of(tag, rec), n});
    }
    TagTree tree(fd, offsets[i], tag.shape, defs[i].descending);
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
      return tree.compare(reinterpret_cast<const unsigned char*>(a.key.data()), a.recno,
                          reinterpret_cast<const unsigned char*>(b.key.data()), b.recno) < 0;
    });
    if (defs[i].options & kOptUnique) {
      auto last = std::unique(entries.begin(), entries.end(),
                              [](const Entry& a, const Entry& b) { return a.key == b.key; });
      entries.erase(last, entries.end());
    }
    if (int rc = tree.build(entries)) return rc;
  }
  return 0;
}

}  // namespace wray::table
