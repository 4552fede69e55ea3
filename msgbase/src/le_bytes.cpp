/*
 * Moves text between strings and fixed-width, zero-padded fields.
 */
#include "msgbase/le_bytes.h"

#include <algorithm>
#include <cstring>

namespace msgbase::le {

std::string get_text(const std::uint8_t* at, std::size_t width) {
  const auto* end = std::find(at, at + width, std::uint8_t{0});
  return std::string(reinterpret_cast<const char*>(at), static_cast<std::size_t>(end - at));
}

void put_text(std::uint8_t* at, std::size_t width, std::string_view text) {
  std::memset(at, 0, width);
  if (width == 0) return;
  // The last byte stays zero: a width of 36 takes at most 35 characters and cuts the rest.
  const std::size_t length = std::min(text.size(), width - 1);
  std::memcpy(at, text.data(), length);
}

}  // namespace msgbase::le
