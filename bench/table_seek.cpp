// Random seeks on the name tag of a 100,000-record players table, against
// two peers on the same file in the same run: Perl's XBase::Index seeking the
// same keys, and the bare reads of the index pages on each key's search path
// (root to leaf, no decoding), the floor for a seek that trusts no cache.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/os/dosfs.h"
#include "table_fixture.h"

namespace wray::bench {
namespace {

constexpr int kRecords = 100000;
constexpr int kKeys = 2000;
constexpr int kPasses = 10;  // our seeks and the bare reads repeat the key list

std::uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint32_t be32(const unsigned char* p) { return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

struct Page {
  unsigned char b[512];
};

Page read_page(int fd, std::uint32_t offset) {
  Page p;
  if (::pread(fd, p.b, 512, offset) != 512) std::memset(p.b, 0, 512);
  return p;
}

// The keys and record numbers of one compact leaf (the published layout).
std::vector<std::pair<std::string, std::uint32_t>> leaf_entries(const Page& p, int key_length) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  int count = le16(p.b + 2);
  std::uint32_t rec_mask = le32(p.b + 14);
  int dup_mask = p.b[18], trail_mask = p.b[19], rbits = p.b[20], dbits = p.b[21], bytes = p.b[23];
  int key_end = 512;
  std::string previous;
  for (int i = 0; i < count; ++i) {
    std::uint64_t v = 0;
    for (int j = 0; j < bytes; ++j) v |= std::uint64_t(p.b[24 + i * bytes + j]) << (8 * j);
    int dup = static_cast<int>((v >> rbits) & dup_mask);
    int trail = static_cast<int>((v >> (rbits + dbits)) & trail_mask);
    int stored = key_length - dup - trail;
    key_end -= stored;
    std::string key = previous.substr(0, dup) + std::string(reinterpret_cast<const char*>(p.b + key_end), stored) +
                      std::string(trail, ' ');
    out.emplace_back(key, static_cast<std::uint32_t>(v & rec_mask));
    previous = key;
  }
  return out;
}

// The index pages a seek for key reads, root first.
std::vector<std::uint32_t> search_path(int fd, std::uint32_t root, int key_length, const std::string& key) {
  std::string target = key.substr(0, key_length);
  target.resize(key_length, ' ');
  std::vector<std::uint32_t> path;
  std::uint32_t at = root;
  for (int depth = 0; depth < 16; ++depth) {
    path.push_back(at);
    Page p = read_page(fd, at);
    if (le16(p.b) & 2) break;  // a leaf
    int count = le16(p.b + 2), entry = key_length + 8;
    std::uint32_t child = 0;
    for (int i = 0; i < count; ++i) {
      const unsigned char* e = p.b + 12 + i * entry;
      child = be32(e + key_length + 4);
      if (std::memcmp(e, target.data(), key_length) >= 0) break;
    }
    at = child;
  }
  return path;
}

struct TagRoot {
  std::uint32_t root = 0;
  int key_length = 0;
};

TagRoot find_tag(int fd, const std::string& name) {
  Page directory = read_page(fd, 0);
  Page leaf = read_page(fd, le32(directory.b));
  for (const auto& [key, offset] : leaf_entries(leaf, le16(directory.b + 12))) {
    if (key.substr(0, name.size()) == name) {
      Page header = read_page(fd, offset);
      return {le32(header.b), le16(header.b + 12)};
    }
  }
  return {};
}

}  // namespace
}  // namespace wray::bench

int main(int argc, char** argv) {
  using namespace wray;
  using namespace wray::bench;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DATA_DIR PERL_SEEK_SCRIPT\n", argv[0]);
    return 2;
  }
  std::printf("table_seek: random seeks on TAG_P_NAME, %d records\n", kRecords);
  std::string path = players_table(argv[1], kRecords);
  std::mt19937 rng(42);
  std::vector<int> picks;
  std::vector<std::string> names;  // made before any timing, as the peers' are
  for (int i = 0; i < kKeys; ++i) {
    picks.push_back(static_cast<int>(rng() % kRecords));
    names.push_back(player_name(picks.back()));
  }

  // Ours.
  TableSettings s;
  session_settings(s);
  Table* t = table_open(s, path);
  if (!t) return std::fprintf(stderr, "cannot open %s\n", path.c_str()), 1;
  table_select_tag(t, table_tag(t, "TAG_P_NAME"));
  auto start = std::chrono::steady_clock::now();
  int wrong = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    for (int k = 0; k < kKeys; ++k) {
      if (table_seek(t, names[k]) != 0 || table_record_number(t) != picks[k] + 1) ++wrong;
    }
  }
  double ours = seconds_since(start) / (kPasses * kKeys) * 1e6;
  table_close(t);

  // The bare page reads on each key's search path.
  std::vector<std::string> cdx_names = os::find_files(argv[1], os::base_name(path) + ".cdx");
  std::string cdx = cdx_names.empty() ? "" : os::join_path(argv[1], cdx_names.front());
  int fd = ::open(cdx.c_str(), O_RDONLY);
  if (fd < 0) return std::fprintf(stderr, "no index file beside %s\n", path.c_str()), 1;
  TagRoot tag = find_tag(fd, "TAG_P_NAME");
  std::vector<std::vector<std::uint32_t>> paths;
  for (int i : picks) paths.push_back(search_path(fd, tag.root, tag.key_length, player_name(i)));
  start = std::chrono::steady_clock::now();
  unsigned char buffer[512];
  long checksum = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    for (const auto& p : paths) {
      for (std::uint32_t offset : p) {
        if (::pread(fd, buffer, 512, offset) == 512) checksum += buffer[2];
      }
    }
  }
  double bare = seconds_since(start) / (kPasses * kKeys) * 1e6;
  ::close(fd);

  // Perl's XBase::Index on the same file and keys.
  std::string keys_file = std::string(argv[1]) + "/seek_keys.txt";
  {
    std::ofstream keys(keys_file, std::ios::binary);
    for (int i : picks) keys << player_name(i) << '\t' << i + 1 << '\n';
  }
  std::string command = "perl '" + std::string(argv[2]) + "' '" + cdx + "' TAG_P_NAME '" + keys_file + "'";
  double perl = 0;
  int perl_wrong = -1;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%lf %d", &perl, &perl_wrong) != 2) perl = 0;
    ::pclose(pipe);
  }

  report("this layer: one seek", ours, "us");
  report("bare reads of the search path's index pages", bare, "us");
  std::printf("  %-58s %12zu pages\n", "pages on a search path", paths.front().size());
  report("Perl XBase::Index: one seek", perl, "us");
  if (wrong || perl_wrong != 0) {
    std::printf("  seeks that missed their record: ours %d, Perl %d\n", wrong, perl_wrong);
  }
  report_ratio("Perl XBase::Index time / ours", perl / ours, ">= 100x");
  report_ratio("ours / bare page reads", ours / bare, "<= 3x");
  (void)checksum;
  return wrong == 0 ? 0 : 1;
}
