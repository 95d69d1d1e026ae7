// Code page 437, the character set of the game's screens, against Unicode.
// Bytes 1 to 31 and 127 stand for their screen glyphs (☺ ☻ ♥ ... ⌂), as the
// PC's display showed them; 32 to 126 are ASCII; 128 to 255 the standard
// table.
#pragma once

namespace wray::os {

// The character shown for a byte (byte 0 has none and gives U+0000).
char32_t cp437_glyph(unsigned char byte);

// The byte that shows the character, or -1 when code page 437 has none.
// A few look-alikes writers type for the same glyph are accepted too
// (β for ß, μ for µ, Ω the ohm sign, ∑, ∈, ϕ).
int cp437_byte(char32_t c);

}  // namespace wray::os
