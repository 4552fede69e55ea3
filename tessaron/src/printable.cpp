/*
 * Makes text fit to print on one line. Printable ASCII and well-formed UTF-8 for visible
 * characters pass unchanged, and each other byte becomes an escape such as \x1B. A refused
 * sequence is escaped byte by byte, with the scan taken up again at the very next byte.
 */
#include "tessaron/printable.h"

#include <cstdint>
#include <cstdio>

namespace tessaron {

namespace {

// The length of the well-formed UTF-8 sequence at `at` that stands for a
// character shown as it is, or 0.
std::size_t shown_sequence(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  std::uint32_t code = 0;
  // C0 and C1 could only begin overlong forms, and F5 upward would exceed 0x10FFFF, so none of
  // them counts as a lead byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3Fu);
  }
  constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // The table is indexed by length and refuses overlong forms: E0 80 AF decodes to 0x2F, below the
  // 0x800 that three bytes must reach. Surrogates are refused too.
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  // C1 controls, and the marks and separators that reorder or break lines.
  const bool hidden = code < 0xA0 || code == 0x061C || code == 0x200E || code == 0x200F ||
                      (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
  return hidden ? 0 : length;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += text[at++];
      continue;
    }
    if (const std::size_t length = byte >= 0x80 ? shown_sequence(text, at) : 0; length > 0) {
      shown.append(text.substr(at, length));
      at += length;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    shown += escaped;
    ++at;
  }
  return shown;
}

}  // namespace tessaron
