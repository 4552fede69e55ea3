/*
 * Reduces a subject to a 16-bit CRC, so that a reply and its original get equal keys: one leading
 * "Re: " is dropped, and the rest is upper-cased, cut to kSubjectKeyLength and hashed with its
 * zero padding.
 */
#include "corvane/subject_key.h"

#include "common/ascii.h"

namespace corvane {

static_assert(4 + kSubjectKeyLength <= msgbase::kSubjectSize, "the key never reads past the subject field");

std::uint16_t crc16_xmodem(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
  for (std::uint8_t byte : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ (byte << 8));
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
  }
  return crc;
}

std::array<std::uint8_t, kSubjectKeyLength> subject_key_bytes(
    const std::array<std::uint8_t, msgbase::kSubjectSize>& subject) {
  std::size_t start = 0;
  // The blank is required: "Re: test" gives the key of "TEST", while "Re:Test" keeps its prefix
  // and falls in another chain.
  if ((subject[0] == 'R' || subject[0] == 'r') && (subject[1] == 'E' || subject[1] == 'e') && subject[2] == ':' &&
      subject[3] == ' ')
    start = 4;
  std::array<std::uint8_t, kSubjectKeyLength> key{};
  for (std::size_t i = 0; i < kSubjectKeyLength; ++i) {
    const std::uint8_t c = subject[start + i];
    // Bytes after the terminating zero are ignored, so leftovers there cannot part equal subjects.
    if (c == 0) break;
    key[i] = static_cast<std::uint8_t>(dos::ascii_upper(static_cast<char>(c)));
  }
  return key;
}

std::uint16_t subject_key(const std::array<std::uint8_t, msgbase::kSubjectSize>& subject) {
  const auto key = subject_key_bytes(subject);
  return crc16_xmodem(key);
}

}  // namespace corvane
