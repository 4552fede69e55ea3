/*
 * Converts ARC member headers between their byte layout and the Header struct, builds whole
 * members and the end marker, and computes the checksum. Decoding and encoding share one set of
 * field offsets, so the two stay in step. No file is touched here: bytes come in and bytes go out.
 */
#include "tessaron/arc_format.h"

#include "common/record_fields.h"

namespace tessaron::arc {

namespace {

// Offsets count from the byte after the marker. The original size is last, at 24, so a short
// header can simply end there.
constexpr std::size_t kTypeAt = 0;
constexpr std::size_t kNameAt = 1;
constexpr std::size_t kCompressedSizeAt = 14;
constexpr std::size_t kDateAt = 18;
constexpr std::size_t kTimeAt = 20;
constexpr std::size_t kCrcAt = 22;
constexpr std::size_t kOriginalSizeAt = 24;
static_assert(kOriginalSizeAt + 4 == kHeaderSize);
static_assert(kOriginalSizeAt == kShortHeaderSize);

}  // namespace

Header decode_header(std::span<const std::uint8_t> bytes) {
  using namespace dos::fields;
  Header header;
  header.type = get_u8(bytes, kTypeAt);
  header.name = get_text(bytes, kNameAt, kNameSize);
  header.compressed_size = static_cast<std::int32_t>(get_u32(bytes, kCompressedSizeAt));
  header.date = get_u16(bytes, kDateAt);
  header.time = get_u16(bytes, kTimeAt);
  header.crc = get_u16(bytes, kCrcAt);
  // A short header has no original size field, so the compressed size stands for both.
  header.original_size = header.type == kShortHeaderType ? header.compressed_size
                                                         : static_cast<std::int32_t>(get_u32(bytes, kOriginalSizeAt));
  return header;
}

std::vector<std::uint8_t> encode_member(const Header& header, std::span<const std::uint8_t> data) {
  using namespace dos::fields;
  // Full header size at first, so that the original size can be put for each type; the resize
  // below cuts it off again for a short header.
  std::vector<std::uint8_t> member(1 + kHeaderSize, 0);
  std::span<std::uint8_t> fields(member.data() + 1, kHeaderSize);
  member[0] = kMarker;
  put_u8(fields, kTypeAt, header.type);
  put_text(fields, kNameAt, kNameSize, header.name);
  // The size comes from the data given and not from header.compressed_size, while the CRC is taken
  // from the header as it is.
  put_u32(fields, kCompressedSizeAt, static_cast<std::uint32_t>(data.size()));
  put_u16(fields, kDateAt, header.date);
  put_u16(fields, kTimeAt, header.time);
  put_u16(fields, kCrcAt, header.crc);
  put_u32(fields, kOriginalSizeAt, static_cast<std::uint32_t>(header.original_size));
  member.resize(1 + header_size(header.type));
  member.insert(member.end(), data.begin(), data.end());
  return member;
}

std::vector<std::uint8_t> end_marker() { return {kMarker, kEndType}; }

// Bitwise CRC-16, lowest bit first, starting from 0: empty input gives 0 and the single byte 0x01
// gives 0xC0C1.
std::uint16_t crc16(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0;
  for (std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
  }
  return crc;
}

}  // namespace tessaron::arc
