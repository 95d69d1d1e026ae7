// Random seeks on the name tag of a 100,000-record players table, against
// two peers on the same file in the same run: Perl's XBase::Index seeking the
// same keys, and the bare reads of the index pages on each key's search path
// (root to leaf, no decoding), the floor for a seek that reads each page from
// the file with a system call.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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
constexpr int kRounds = 3;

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

// The seeks to time: keys and the record each must land on, made before
// any timing, as the peers' are.
struct Workload {
  std::string path;  // the table, without extension
  std::string cdx;
  std::vector<int> picks;
  std::vector<std::string> names;
};

// Microseconds a seek through this layer, the table opened afresh (so its
// files are mapped anew, as in a new node); `wrong` counts misses.
double time_ours(const Workload& w, int& wrong) {
  TableSettings s;
  session_settings(s);
  Table* t = table_open(s, w.path);
  if (!t) return std::fprintf(stderr, "cannot open %s\n", w.path.c_str()), 0;
  table_select_tag(t, table_tag(t, "TAG_P_NAME"));
  auto start = std::chrono::steady_clock::now();
  for (int pass = 0; pass < kPasses; ++pass) {
    for (int k = 0; k < kKeys; ++k) {
      if (table_seek(t, w.names[k]) != 0 || table_record_number(t) != w.picks[k] + 1) ++wrong;
    }
  }
  double us = seconds_since(start) / (kPasses * kKeys) * 1e6;
  table_close(t);
  return us;
}

// Microseconds for the bare page reads of one key's search path.
double time_bare_reads(const Workload& w, int& pages) {
  int fd = ::open(w.cdx.c_str(), O_RDONLY);
  if (fd < 0) return std::fprintf(stderr, "cannot open %s\n", w.cdx.c_str()), 0;
  TagRoot tag = find_tag(fd, "TAG_P_NAME");
  std::vector<std::vector<std::uint32_t>> paths;
  for (int i : w.picks) paths.push_back(search_path(fd, tag.root, tag.key_length, player_name(i)));
  pages = static_cast<int>(paths.front().size());
  auto start = std::chrono::steady_clock::now();
  unsigned char buffer[512];
  long checksum = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    for (const auto& p : paths) {
      for (std::uint32_t offset : p) {
        if (::pread(fd, buffer, 512, offset) == 512) checksum += buffer[2];
      }
    }
  }
  double us = seconds_since(start) / (kPasses * kKeys) * 1e6;
  ::close(fd);
  return checksum >= 0 ? us : 0;
}

// Microseconds a seek in Perl's XBase::Index, run as its own process.
double time_perl(const Workload& w, const std::string& data_dir, const std::string& script, int& wrong) {
  std::string keys_file = data_dir + "/seek_keys.txt";
  {
    std::ofstream keys(keys_file, std::ios::binary);
    for (int i : w.picks) keys << player_name(i) << '\t' << i + 1 << '\n';
  }
  std::string command = "perl '" + script + "' '" + w.cdx + "' TAG_P_NAME '" + keys_file + "'";
  double us = 0;
  int missed = -1;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%lf %d", &us, &missed) != 2) us = 0;
    ::pclose(pipe);
  }
  wrong += missed < 0 ? 1 : missed;
  return us;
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
  Workload w;
  w.path = players_table(argv[1], kRecords);
  std::vector<std::string> cdx_names = os::find_files(argv[1], os::base_name(w.path) + ".cdx");
  if (cdx_names.empty()) return std::fprintf(stderr, "no index file beside %s\n", w.path.c_str()), 1;
  w.cdx = os::join_path(argv[1], cdx_names.front());
  std::mt19937 rng(42);
  for (int i = 0; i < kKeys; ++i) {
    w.picks.push_back(static_cast<int>(rng() % kRecords));
    w.names.push_back(player_name(w.picks.back()));
  }

  // Rounds of all three in turn, so a slow spell of the machine falls on
  // each; the best round of each counts.
  double ours = 1e30, bare = 1e30, perl = 1e30;
  int wrong = 0, perl_wrong = 0, pages = 0;
  for (int round = 1; round <= kRounds; ++round) {
    double o = time_ours(w, wrong), b = time_bare_reads(w, pages);
    double p = time_perl(w, argv[1], argv[2], perl_wrong);
    std::printf("  round %d: ours %.3f us, bare reads %.3f us, Perl %.3f us\n", round, o, b, p);
    ours = std::min(ours, o);
    bare = std::min(bare, b);
    perl = std::min(perl, p);
  }

  report("this layer: one seek (best round)", ours, "us");
  report("bare reads of the search path's index pages", bare, "us");
  std::printf("  %-58s %12d pages\n", "pages on a search path", pages);
  report("Perl XBase::Index: one seek", perl, "us");
  if (wrong || perl_wrong != 0) {
    std::printf("  seeks that missed their record: ours %d, Perl %d\n", wrong, perl_wrong);
  }
  report_ratio("Perl XBase::Index time / ours", perl / ours, ">= 100x");
  report_ratio("ours / bare page reads", ours / bare, "<= 3x");
  return wrong == 0 ? 0 : 1;
}
