// The nodelist CRC-16: polynomial 0x1021, most significant bit first, start
// value 0, no final XOR (the XMODEM form), computed through a 256-entry table.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace grimvale {

using Crc16Table = std::array<std::uint16_t, 256>;

// Entry i is the CRC of the single byte i with a zero register.
constexpr Crc16Table make_crc16_table() {
  Crc16Table table{};
  for (unsigned i = 0; i < table.size(); ++i) {
    unsigned crc = i << 8;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
    }
    table[i] = static_cast<std::uint16_t>(crc & 0xFFFF);
  }
  return table;
}

inline constexpr Crc16Table kCrc16Table = make_crc16_table();
static_assert(kCrc16Table[0] == 0x0000);
static_assert(kCrc16Table[1] == 0x1021);
static_assert(kCrc16Table[255] == 0x1EF0);

// One byte into the register: crc = (crc << 8) xor table[(crc >> 8) xor byte].
constexpr std::uint16_t crc16_byte(std::uint16_t crc, unsigned char byte) {
  return static_cast<std::uint16_t>((crc << 8) ^ kCrc16Table[((crc >> 8) ^ byte) & 0xFF]);
}

namespace crc16_detail {

// Tables for four bytes at a time: entry i of table k is the CRC of byte i
// followed by k zero bytes. Since the CRC is linear, four steps of the byte
// rule equal the xor of four independent look-ups, which runs much faster.
using SlicedTables = std::array<Crc16Table, 4>;
constexpr SlicedTables make_sliced_tables() {
  SlicedTables tables{};
  tables[0] = kCrc16Table;
  for (std::size_t k = 1; k < tables.size(); ++k) {
    for (unsigned i = 0; i < 256; ++i) tables[k][i] = crc16_byte(tables[k - 1][i], 0);
  }
  return tables;
}
inline constexpr SlicedTables kSliced = make_sliced_tables();

}  // namespace crc16_detail

// Adds the bytes to a running CRC and gives the new value; the same as
// crc16_byte for each byte in turn.
constexpr std::uint16_t crc16_update(std::uint16_t crc, std::string_view bytes) {
  const auto& t = crc16_detail::kSliced;
  std::size_t i = 0;
  for (; i + 4 <= bytes.size(); i += 4) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    const auto b2 = static_cast<unsigned char>(bytes[i + 2]);
    const auto b3 = static_cast<unsigned char>(bytes[i + 3]);
    crc = static_cast<std::uint16_t>(t[3][((crc >> 8) ^ b0) & 0xFF] ^ t[2][(crc ^ b1) & 0xFF] ^ t[1][b2] ^ t[0][b3]);
  }
  for (; i < bytes.size(); ++i) crc = crc16_byte(crc, static_cast<unsigned char>(bytes[i]));
  return crc;
}

// The standard check value of the XMODEM CRC.
static_assert(crc16_update(0, "123456789") == 0x31C3);

}  // namespace grimvale
