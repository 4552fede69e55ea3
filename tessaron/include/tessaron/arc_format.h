// The ARC archive format, as tessaron reads and rewrites it. Every member is a
// marker byte 0x1A, a header and the member's compressed data; the archive
// ends with 0x1A 0x00. Header, after the marker (little-endian):
//    0  1  type (compression method): 0 end, 1 stored with the old short
//          header, 2..19 methods, 20 and above extended records
//    1 13  name, zero-terminated
//   14  4  compressed size (signed), the length of the data after the header
//   18  2  date, MS-DOS packed
//   20  2  time, MS-DOS packed
//   22  2  CRC-16 of the member
//   24  4  uncompressed size (absent in type 1 headers)
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessaron::arc {

constexpr std::uint8_t kMarker = 0x1A;
constexpr std::uint8_t kEndType = 0;
constexpr std::uint8_t kShortHeaderType = 1;
constexpr std::uint8_t kFirstExtendedType = 20;
constexpr std::size_t kHeaderSize = 28;       // after the marker
constexpr std::size_t kShortHeaderSize = 24;  // type 1
constexpr std::size_t kNameSize = 13;

struct Header {
  std::uint8_t type = 0;
  std::string name;
  std::int32_t compressed_size = 0;
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  std::uint16_t crc = 0;
  std::int32_t original_size = 0;  // the compressed size for type 1
};

constexpr std::size_t header_size(std::uint8_t type) {
  return type == kShortHeaderType ? kShortHeaderSize : kHeaderSize;
}

// Bytes a member takes in the archive: marker, header and data.
constexpr std::int64_t member_length(std::uint8_t type, std::int64_t compressed_size) {
  return 1 + static_cast<std::int64_t>(header_size(type)) + compressed_size;
}

// Decodes a header (header_size(bytes[0]) bytes, after the marker).
Header decode_header(std::span<const std::uint8_t> bytes);

// A whole member: marker, header (short for type 1) and data; the header's
// compressed size is the data's length.
std::vector<std::uint8_t> encode_member(const Header& header, std::span<const std::uint8_t> data);

// The two end bytes.
std::vector<std::uint8_t> end_marker();

// CRC-16 as ARC (and LHA) compute it: polynomial 0xA001, starting from 0.
std::uint16_t crc16(std::span<const std::uint8_t> bytes);

}  // namespace tessaron::arc
