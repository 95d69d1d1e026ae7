/*
 * Reads and writes numbers and texts at byte offsets inside a LordPlayer's raw bytes, building
 * numbers byte by byte so the machine's own byte order does not matter. Setters change only bytes
 * of their own field. Offsets are not checked, so the caller must pass one that leaves the whole
 * field inside the record.
 */
#include "host/lord_record.h"

#include <algorithm>

namespace wray::host {

std::int16_t get_i16(const LordPlayer& p, int offset) {
  const auto* b = &p.bytes[static_cast<std::size_t>(offset)];
  // The low byte comes first, so 2C 01 gives 300; the signed cast turns FF FF into -1.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | (b[1] << 8)));
}

std::int32_t get_i32(const LordPlayer& p, int offset) {
  const auto* b = &p.bytes[static_cast<std::size_t>(offset)];
  // Widened before shifting, since a top byte of 80 hex or more would reach the sign bit of an
  // int.
  const std::uint32_t v = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                          (static_cast<std::uint32_t>(b[2]) << 16) |
                          (static_cast<std::uint32_t>(b[3]) << 24);
  return static_cast<std::int32_t>(v);
}

std::uint8_t get_u8(const LordPlayer& p, int offset) {
  return p.bytes[static_cast<std::size_t>(offset)];
}

void set_i16(LordPlayer& p, int offset, std::int16_t value) {
  const auto v = static_cast<std::uint16_t>(value);
  p.bytes[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(v & 0xFF);
  p.bytes[static_cast<std::size_t>(offset) + 1] = static_cast<std::uint8_t>(v >> 8);
}

void set_i32(LordPlayer& p, int offset, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) {
    p.bytes[static_cast<std::size_t>(offset + i)] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
  }
}

void set_u8(LordPlayer& p, int offset, std::uint8_t value) {
  p.bytes[static_cast<std::size_t>(offset)] = value;
}

std::string get_text(const LordPlayer& p, TextField field) {
  // A length byte of 200 in a 20-character field yields 20 characters.
  const int length = std::min<int>(p.bytes[static_cast<std::size_t>(field.offset)], field.width);
  const auto* start = &p.bytes[static_cast<std::size_t>(field.offset) + 1];
  return std::string(reinterpret_cast<const char*>(start), static_cast<std::size_t>(length));
}

void set_text(LordPlayer& p, TextField field, const std::string& text) {
  const std::size_t length = std::min<std::size_t>(text.size(), static_cast<std::size_t>(field.width));
  // The length is stored in one byte, so a field's width must stay at or below 255.
  p.bytes[static_cast<std::size_t>(field.offset)] = static_cast<std::uint8_t>(length);
  std::copy_n(text.begin(), length, p.bytes.begin() + field.offset + 1);
}

}  // namespace wray::host
