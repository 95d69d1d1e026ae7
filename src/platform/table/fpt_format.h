// The FPT memo file. Numbers are big-endian.
//
//   header (512 bytes): 0 next free block, uint32; 6 block size, uint16
//   memo at block n (file offset n * block size): 0 type (1 = text),
//   4 data length, 8 the data; a memo fills whole blocks.
//
// New memos are always appended at the next free block (under the data
// file's append lock), and the record then points to them, so a reader
// never sees a memo that is half written.
#pragma once

#include <cstdint>
#include <string>

namespace wray::table {

constexpr int kFptHeaderSize = 512;
constexpr int kFptDefaultBlockSize = 64;

// The 512-byte header of a new, empty memo file.
std::string build_fpt_header(int block_size);

// Reads the next free block and the block size; 0 or kTableErrMemo.
int read_fpt_header(int fd, std::uint32_t& next_block, int& block_size);

// Reads the memo at `block`; 0 or kTableErrMemo when it lies outside the
// file or its length runs past the end.
int read_memo(int fd, std::uint32_t block, std::string& text);

// Appends a text memo and advances the header; `block` receives its block
// number. 0 or a negative table error.
int append_memo(int fd, const std::string& text, std::uint32_t& block);

// The memo field's block number (10 ASCII digits, or 4 binary bytes in VFP
// tables); 0 for none.
std::uint32_t memo_block_of(const char* field, int width);
// The block number as stored, strictly: false when a 10-byte field holds
// anything but blanks, or digits right-aligned behind blanks, or a number
// past 32 bits.
bool parse_memo_block(const char* field, int width, std::uint32_t& block);
void store_memo_block(char* field, int width, std::uint32_t block);

}  // namespace wray::table
