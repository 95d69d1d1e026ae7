/*
 * Reads and appends memos in an FPT file and converts the block numbers that records use to point
 * at them. A block number times the block size from the header gives a memo's file offset, so both
 * read_memo and append_memo read the header first. append_memo returns the block number, which
 * store_memo_block puts into the record's field and memo_block_of or parse_memo_block gets back
 * out.
 */
#include "platform/table/fpt_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/table/byte_order.h"
#include "platform/table/file_io.h"
#include "platform/table/table.h"

namespace wray::table {

std::string build_fpt_header(int block_size) {
  std::string h(kFptHeaderSize, '\0');
  auto* p = reinterpret_cast<unsigned char*>(h.data());
  // Rounded up to the first block wholly behind the header: with 64-byte blocks, (512 + 63) / 64 =
  // 8.
  put_be32(p, static_cast<std::uint32_t>((kFptHeaderSize + block_size - 1) / block_size));
  p[6] = static_cast<unsigned char>(block_size >> 8);
  p[7] = static_cast<unsigned char>(block_size);
  return h;
}

int read_fpt_header(int fd, std::uint32_t& next_block, int& block_size) {
  unsigned char h[8];
  if (!read_at(fd, h, sizeof h, 0)) return kTableErrMemo;
  next_block = be32(h);
  block_size = (h[6] << 8) | h[7];
  // Callers divide by the block size, so zero is refused here.
  if (block_size == 0) return kTableErrMemo;
  return 0;
}

int read_memo(int fd, std::uint32_t block, std::string& text) {
  std::uint32_t next;
  int block_size;
  if (int rc = read_fpt_header(fd, next, block_size)) return rc;
  std::int64_t size = file_length(fd);
  std::int64_t at = static_cast<std::int64_t>(block) * block_size;
  unsigned char h[8];
  // A block inside the header is refused too, which covers block 0, the value for no memo.
  if (at < kFptHeaderSize || at + 8 > size || !read_at(fd, h, sizeof h, at)) return kTableErrMemo;
  std::uint32_t length = be32(h + 4);
  // The length comes from the file, so it is checked before it sizes the buffer; the test above
  // keeps the right side from going negative.
  if (length > size - at - 8) return kTableErrMemo;
  text.assign(length, '\0');
  if (length && !read_at(fd, text.data(), length, at + 8)) return kTableErrMemo;
  return 0;
}

int append_memo(int fd, const std::string& text, std::uint32_t& block) {
  std::uint32_t next;
  int block_size;
  if (int rc = read_fpt_header(fd, next, block_size)) return rc;
  std::int64_t first_free = (kFptHeaderSize + block_size - 1) / block_size;
  // A new memo goes after everything in the file. The header's next free
  // block normally says just that; pointing past the end (a damaged header)
  // it would send the write far outside the file, and pointing back into it
  // (a memo written before a crash kept its header from moving) over blocks
  // that may be in use.
  std::int64_t end = (file_length(fd) + block_size - 1) / block_size;
  // Block numbers are stored in 32 bits; the check comes before the cast that would cut a larger
  // one.
  if (end > 0xFFFFFFFFll) return kTableErrMemo;
  next = static_cast<std::uint32_t>(std::max(first_free, end));
  // Counts the 8-byte memo header and rounds up: 100 bytes of text in 64-byte blocks take (108 +
  // 63) / 64 = 2 blocks. The zero-filled rest is written as well, so the file ends on a block
  // boundary.
  std::int64_t blocks = (8 + static_cast<std::int64_t>(text.size()) + block_size - 1) / block_size;
  if (next + blocks > 0xFFFFFFFFll) return kTableErrMemo;
  std::string out(static_cast<std::size_t>(blocks * block_size), '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  put_be32(p, 1);
  put_be32(p + 4, static_cast<std::uint32_t>(text.size()));
  std::memcpy(p + 8, text.data(), text.size());
  // The memo first, then the header that hands its blocks out.
  if (!write_at(fd, out.data(), out.size(), static_cast<std::int64_t>(next) * block_size))
    return kTableErrWrite;
  unsigned char nb[4];
  put_be32(nb, static_cast<std::uint32_t>(next + blocks));
  if (!write_at(fd, nb, 4, 0)) return kTableErrWrite;
  // Set only after both writes succeed, so on an error the caller's value is unchanged.
  block = next;
  return 0;
}

// Lenient counterpart of parse_memo_block: a field it cannot read gives 0, the same as no memo.
std::uint32_t memo_block_of(const char* field, int width) {
  if (width == 4) {
    const auto* p = reinterpret_cast<const unsigned char*>(field);
    // Least significant byte first, unlike the numbers inside the memo file.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  }
  std::uint32_t n = 0;
  for (int i = 0; i < width; ++i) {
    char c = field[i];
    if (c >= '0' && c <= '9') {
      // Stops before the multiplication could wrap: 429496728 * 10 + 9 still fits in 32 bits.
      if (n > 429496728u) return 0;
      n = n * 10 + static_cast<std::uint32_t>(c - '0');
    } else if (c != ' ') {
      return 0;
    }
  }
  return n;
}

bool parse_memo_block(const char* field, int width, std::uint32_t& block) {
  // An all-blank field passes every check below and leaves this 0, with true returned.
  block = 0;
  if (width == 4) return block = memo_block_of(field, width), true;
  int i = 0;
  while (i < width && field[i] == ' ') ++i;
  std::uint64_t n = 0;
  for (; i < width; ++i) {
    if (field[i] < '0' || field[i] > '9') return false;
    n = n * 10 + static_cast<std::uint64_t>(field[i] - '0');
    // Tested after each digit, so the 64-bit n cannot overflow however wide the field is.
    if (n > 0xFFFFFFFFu) return false;
  }
  block = static_cast<std::uint32_t>(n);
  return true;
}

void store_memo_block(char* field, int width, std::uint32_t block) {
  if (width == 4) {
    for (int i = 0; i < 4; ++i) field[i] = static_cast<char>(block >> (8 * i));
    return;
  }
  std::memset(field, ' ', static_cast<std::size_t>(width));
  // No memo is stored as blanks, not as a digit 0.
  if (block == 0) return;
  char digits[16];
  int n = std::snprintf(digits, sizeof digits, "%u", block);
  // Right-aligned: block 123 in a 10-byte field is seven blanks and then the digits.
  if (n <= width) std::memcpy(field + width - n, digits, static_cast<std::size_t>(n));
}

}  // namespace wray::table
