// Entry points shared by the libFuzzer targets and the corpus replay: each
// takes one input as the bytes of a DBF, FPT or CDX file, opens it through
// the table layer's public operations beside well-formed companion files, and
// walks everything the layer can read, then changes the table. A hostile file
// must give library errors: never a crash, an endless loop or a stray write.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wray::fuzz {

void feed_dbf(const std::uint8_t* data, std::size_t size);
void feed_fpt(const std::uint8_t* data, std::size_t size);
void feed_cdx(const std::uint8_t* data, std::size_t size);

}  // namespace wray::fuzz
