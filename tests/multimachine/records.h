// The table the cross-mount nodes share, and the values each record must
// hold: every record's key, text and memo follow from its node and number,
// so a record that was lost, torn or overwritten by another node's shows
// as missing or "bad" wherever it is read.
#pragma once

#include <cstdio>
#include <string>

#include "platform/table/table.h"

namespace wray::test::mm {

inline const FieldSpec kFields[] = {{"NODE", 'N', 3, 0},   {"SEQ", 'N', 6, 0},    {"KEY", 'C', 12, 0},
                                    {"TEXT", 'C', 40, 0},  {"NOTES", 'M', 10, 0}, {"", 0, 0, 0}};
// Keys sort by number first, so the nodes' keys interleave all over the
// tree; the second tag orders the same records the other way.
inline const TagSpec kTags[] = {{"KEY", "KEY", "", 0, 0}, {"NODESEQ", "NODE+SEQ", "", 0, 1}, {"", "", "", 0, 0}};

struct RecordValues {
  std::string key, text, memo;
};

inline RecordValues values_of(int node, int seq) {
  char key[16], text[48];
  std::snprintf(key, sizeof key, "K%06d-%03d", seq, node);
  std::snprintf(text, sizeof text, "node %d wrote record %d", node, seq);
  return {key, text, std::string(text) + ": " + std::string(static_cast<size_t>(40 + seq % 300), 'a' + seq % 26)};
}

inline std::string trimmed(const char* s) {
  std::string out = s ? s : "";
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace wray::test::mm
