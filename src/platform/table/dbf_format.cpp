/*
 * Turns the header of a DBF data file into a DbfHeader and back. Reading takes the fixed 32 bytes,
 * then walks the field descriptors to their terminator, and accepts the result only when the
 * lengths agree with each other and with the file. Building goes the other way: it derives
 * offsets, lengths and version from the field list and takes its date and count bytes from
 * header_update_bytes.
 */
#include "platform/table/dbf_format.h"

#include <cstring>

#include "platform/table/byte_order.h"
#include "platform/table/file_io.h"
#include "platform/table/table.h"

namespace wray::table {
namespace {

constexpr int kDescriptorSize = 32;

}  // namespace

bool is_memo_field(const DbfField& f) { return f.type == 'M' || f.type == 'G' || f.type == 'P'; }

// Fills out as it goes, so after an error it holds a partial header and must not be used.
int read_dbf_header(int fd, std::int64_t file_size, DbfHeader& out) {
  unsigned char fixed[32];
  if (file_size < 33 || !read_at(fd, fixed, sizeof fixed, 0)) return kTableErrData;
  out.version = fixed[0];
  out.record_count = le32(fixed + 4);
  out.header_length = le16(fixed + 8);
  out.record_length = le16(fixed + 10);
  out.flags = fixed[28];
  out.code_page = fixed[29];
  // The lower bound of 33 also keeps the subtraction below from wrapping and leaves at least one
  // byte for the terminator.
  if (out.header_length < 33 || out.header_length > file_size || out.record_length < 1)
    return kTableErrData;
  std::string rest(out.header_length - 32u, '\0');
  if (!read_at(fd, rest.data(), rest.size(), 32)) return kTableErrData;

  out.fields.clear();
  // Offset 0 is the deletion byte, so the first field starts at 1.
  int offset = 1;
  std::size_t pos = 0;
  while (true) {
    if (pos >= rest.size()) return kTableErrData;  // no terminator
    if (rest[pos] == 0x0D) break;
    if (pos + kDescriptorSize > rest.size()) return kTableErrData;
    const auto* d = reinterpret_cast<const unsigned char*>(rest.data() + pos);
    DbfField f;
    // A name may fill all 11 bytes with no NUL, hence the bounded length.
    f.name.assign(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), 11));
    f.type = static_cast<char>(d[11]);
    f.width = d[16];
    f.decimals = d[17];
    // The decimals byte is the high half of the width here: bytes 44 and 1 give 44 + 256 = 300.
    if (f.type == 'C') f.width |= d[17] << 8, f.decimals = 0;  // wide character fields
    if (f.width == 0 || f.name.empty()) return kTableErrData;
    f.offset = offset;
    offset += f.width;
    out.fields.push_back(f);
    pos += kDescriptorSize;
  }
  // The fields must fill the record exactly: widths 10 and 8 need a record length of 1 + 10 + 8 =
  // 19.
  if (out.fields.empty() || offset != out.record_length) return kTableErrData;
  // The size after the count: another process's append writes its record
  // before it raises the count, so the file is never shorter than this.
  file_size = file_length(fd);
  // Widened to 64 bits before multiplying, since a 32-bit count times the record length can pass
  // 32 bits.
  std::int64_t data_end = out.header_length +
                          static_cast<std::int64_t>(out.record_count) * out.record_length;
  if (data_end > file_size) return kTableErrData;
  return 0;
}

std::string build_dbf_header(DbfHeader& h, int year, int month, int day) {
  bool memo = false;
  int offset = 1;
  for (auto& f : h.fields) {
    f.offset = offset;
    offset += f.width;
    memo = memo || is_memo_field(f);
  }
  h.version = memo ? kVersionMemo : kVersionPlain;
  h.record_length = static_cast<std::uint16_t>(offset);
  // Two fields give 32 + 64 + 1 = 97, the last byte being the terminator.
  h.header_length = static_cast<std::uint16_t>(32 + kDescriptorSize * h.fields.size() + 1);
  std::string out(h.header_length, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  p[0] = h.version;
  std::string upd = header_update_bytes(h.record_count, year, month, day);
  std::memcpy(p + 1, upd.data(), upd.size());
  put_le16(p + 8, h.header_length);
  put_le16(p + 10, h.record_length);
  p[28] = h.flags;
  p[29] = h.code_page;
  for (std::size_t i = 0; i < h.fields.size(); ++i) {
    unsigned char* d = p + 32 + kDescriptorSize * i;
    const DbfField& f = h.fields[i];
    // At most 10 bytes are copied, so the eleventh stays NUL.
    std::memcpy(d, f.name.data(), std::min<std::size_t>(f.name.size(), 10));
    d[11] = static_cast<unsigned char>(f.type);
    put_le32(d + 12, static_cast<std::uint32_t>(f.offset));
    d[16] = static_cast<unsigned char>(f.width);
    d[17] = static_cast<unsigned char>(f.decimals);
  }
  p[h.header_length - 1] = 0x0D;
  return out;
}

// Returns seven bytes, for offsets 1 to 7 of the file; the year 2024 is stored as 24.
std::string header_update_bytes(std::uint32_t count, int year, int month, int day) {
  unsigned char b[7];
  b[0] = static_cast<unsigned char>(year % 100);
  b[1] = static_cast<unsigned char>(month);
  b[2] = static_cast<unsigned char>(day);
  put_le32(b + 3, count);
  return std::string(reinterpret_cast<char*>(b), sizeof b);
}

bool read_record_count(int fd, std::uint32_t& count) {
  unsigned char b[4];
  if (!read_at(fd, b, 4, 4)) return false;
  count = le32(b);
  return true;
}

}  // namespace wray::table
