// Numbers as the host screens show them.
#pragma once

#include <cstdint>
#include <string>

namespace wray::host {

// Decimal with a comma before every group of three digits from the right and
// a leading minus when negative: 1234567 -> "1,234,567", -1234 -> "-1,234".
std::string with_thousands(std::int32_t value);

}  // namespace wray::host
