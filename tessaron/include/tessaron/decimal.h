// Decimal numbers as the command line and the configuration write them:
// leading blanks and tabs skipped, an optional sign, digits up to the first
// other character; no digits gives 0. Values beyond 32 bits stop at the limit.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessaron {

std::int32_t parse_decimal(std::string_view text);

}  // namespace tessaron
