/*
 * Reads a 32-bit decimal number from the front of a text, giving 0 when no digits are found, and
 * tells whether an argument is a path by a second slash or an existing entry.
 */
#include "common/command_args.h"

#include <limits>

#include "common/dos_path.h"

namespace dos {
namespace {

bool skipped(char c, LeadingSpace rule) {
  if (c == ' ' || c == '\t') return true;
  return rule == LeadingSpace::kAnyAsciiSpace && c >= '\t' && c <= '\r';
}

}  // namespace

std::int32_t decimal_value(std::string_view text, LeadingSpace rule) {
  std::size_t at = 0;
  while (at < text.size() && skipped(text[at], rule)) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
  std::int64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    // Holding the value at 2147483648 keeps the next multiplication within 64 bits however many
    // digits follow, and still lets "-2147483648" come out exactly.
    if (value > kLimit + 1) value = kLimit + 1;
  }
  if (negative) return static_cast<std::int32_t>(-value);
  return static_cast<std::int32_t>(value > kLimit ? kLimit : value);
}

bool names_linux_path(std::string_view arg) {
  if (arg.empty() || arg[0] != '/') return false;
  return arg.find('/', 1) != std::string_view::npos || exists(arg);
}

}  // namespace dos
