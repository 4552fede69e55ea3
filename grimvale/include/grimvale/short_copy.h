// Copies of the short texts of list lines and records (names, phones,
// flags: mostly under 40 bytes), done in a few overlapping words instead of a
// library call or a loop per byte (up to 64 bytes). Never reads or writes
// past either end; all words are read before any is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace grimvale {

inline void copy_short(void* to_bytes, const void* from_bytes, std::size_t n) {
  auto* to = static_cast<unsigned char*>(to_bytes);
  const auto* from = static_cast<const unsigned char*>(from_bytes);
  struct Word16 {
    unsigned char bytes[16];
  };
  if (n > 64) {
    std::memcpy(to, from, n);
  } else if (n > 32) {
    Word16 a, b, c, d;
    std::memcpy(&a, from, 16);
    std::memcpy(&b, from + 16, 16);
    std::memcpy(&c, from + n - 32, 16);
    std::memcpy(&d, from + n - 16, 16);
    std::memcpy(to, &a, 16);
    std::memcpy(to + 16, &b, 16);
    std::memcpy(to + n - 32, &c, 16);
    std::memcpy(to + n - 16, &d, 16);
  } else if (n > 16) {
    Word16 head, tail;
    std::memcpy(&head, from, 16);
    std::memcpy(&tail, from + n - 16, 16);
    std::memcpy(to, &head, 16);
    std::memcpy(to + n - 16, &tail, 16);
  } else if (n >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

}  // namespace grimvale
