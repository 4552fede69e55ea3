// The key under which messages of one subject are grouped into a chain.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "msgbase/msg_header.h"

namespace corvane {

// Number of subject bytes that go into the key.
constexpr std::size_t kSubjectKeyLength = 41;

// CRC-16/XMODEM: polynomial 0x1021, most significant bit first, start 0.
std::uint16_t crc16_xmodem(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);

// The 41 key bytes of a subject: one leading "Re: " (any case) dropped, ASCII
// letters upper-cased, zero bytes from the end of the text on.
std::array<std::uint8_t, kSubjectKeyLength> subject_key_bytes(
    const std::array<std::uint8_t, msgbase::kSubjectSize>& subject);

std::uint16_t subject_key(const std::array<std::uint8_t, msgbase::kSubjectSize>& subject);

}  // namespace corvane
