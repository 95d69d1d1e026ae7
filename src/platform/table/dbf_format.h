// The DBF data file (FoxPro 2.x):
//
//   0   version: 0x03 without memo, 0xF5 with an FPT memo (0x30.. VFP, read)
//   1   date of last update, binary year mod 100, month, day
//   4   record count, uint32 LE        8  header length, uint16 LE
//   10  record length incl. the deletion byte, uint16 LE
//   28  flags: 0x01 a structural CDX exists   29 code page mark (0x01 cp437)
//   32  field descriptors, 32 bytes each: name[11] NUL-padded, type, offset
//       in the record (uint32 LE), width, decimals, 14 reserved bytes
//   then 0x0D (VFP adds a 263-byte backlink before the first record)
//
// Records follow at the header length: one deletion byte (' ' live, '*'
// deleted) and the fields packed without separators; the file ends with
// 0x1A. Locks: the header (and append) lock at 0x7FFFFFFE, record n at
// 0x7FFFFFFE - n, one byte each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wray::table {

constexpr std::int64_t kHeaderLockOffset = 0x7FFFFFFE;
constexpr std::uint8_t kVersionPlain = 0x03;
constexpr std::uint8_t kVersionMemo = 0xF5;
constexpr std::uint8_t kFlagHasCdx = 0x01;
constexpr std::uint8_t kCodePage437 = 0x01;
constexpr char kLiveMark = ' ';
constexpr char kDeletedMark = '*';
constexpr char kEofByte = 0x1A;

inline std::int64_t record_lock_offset(std::int64_t record) { return kHeaderLockOffset - record; }

struct DbfField {
  std::string name;
  char type;
  int offset;  // inside the record; the deletion byte is at 0
  int width;
  int decimals;
};

struct DbfHeader {
  std::uint8_t version = kVersionPlain;
  std::uint8_t flags = 0;
  std::uint8_t code_page = kCodePage437;
  std::uint32_t record_count = 0;
  std::uint16_t header_length = 0;
  std::uint16_t record_length = 1;
  std::vector<DbfField> fields;
};

// Reads and checks the header of an open data file of the given size.
// Returns 0 or a negative table error.
int read_dbf_header(int fd, std::int64_t file_size, DbfHeader& out);

// Header bytes for a new file (computes offsets, lengths and the version).
// `today` is year, month, day.
std::string build_dbf_header(DbfHeader& h, int year, int month, int day);

// The 8 bytes at offset 1..8 after an update: date and record count.
std::string header_update_bytes(std::uint32_t count, int year, int month, int day);

// Reads the record count stored at offset 4 (false when unreadable).
bool read_record_count(int fd, std::uint32_t& count);

inline std::int64_t record_offset(const DbfHeader& h, std::uint32_t record) {
  return h.header_length + static_cast<std::int64_t>(record - 1) * h.record_length;
}

bool is_memo_field(const DbfField& f);

}  // namespace wray::table
