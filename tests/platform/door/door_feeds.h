// Untrusted input fed to the door layer whole: a caller's keys through every
// prompt, drop-file and configuration text, telnet bytes from a socket. Used
// by the fuzz targets and replayed by the tests over kept and generated
// inputs. Each returns false when an invariant broke (a crash fails anyway).
#pragma once

#include <cstddef>
#include <cstdint>

namespace wray::door {

bool feed_door_input(const std::uint8_t* data, std::size_t size);
bool feed_drop_file(const std::uint8_t* data, std::size_t size);
bool feed_telnet(const std::uint8_t* data, std::size_t size);

}  // namespace wray::door
