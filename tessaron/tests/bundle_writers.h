// Archives the tests write byte by byte where no packer makes what they need:
// stored ZIP members with any name (zip drops a leading "/"), and stored
// -lh0- LHA archives (Debian has no LHA packer). Both formats are written
// from their published layouts, little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tessaron/arc_format.h"

namespace tessaron::testing {

struct StoredMember {
  std::string name;
  std::string data;
};

inline void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

constexpr std::uint16_t kFixtureTime = 0x6000;  // 12:00:00
constexpr std::uint16_t kFixtureDate = 0x5195;  // 2020-12-21

inline std::string zip_archive(const std::vector<StoredMember>& members) {
  std::string out, directory;
  for (const auto& m : members) {
    const auto offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t crc = crc32(m.data);
    const auto size = static_cast<std::uint32_t>(m.data.size());
    const auto name_length = static_cast<std::uint32_t>(m.name.size());
    put_le(out, 0x04034B50, 4);
    put_le(out, 10, 2);
    put_le(out, 0, 2);
    put_le(out, 0, 2);
    put_le(out, kFixtureTime, 2);
    put_le(out, kFixtureDate, 2);
    put_le(out, crc, 4);
    put_le(out, size, 4);
    put_le(out, size, 4);
    put_le(out, name_length, 2);
    put_le(out, 0, 2);
    out += m.name + m.data;
    put_le(directory, 0x02014B50, 4);
    put_le(directory, 20, 2);
    put_le(directory, 10, 2);
    put_le(directory, 0, 2);
    put_le(directory, 0, 2);
    put_le(directory, kFixtureTime, 2);
    put_le(directory, kFixtureDate, 2);
    put_le(directory, crc, 4);
    put_le(directory, size, 4);
    put_le(directory, size, 4);
    put_le(directory, name_length, 2);
    put_le(directory, 0, 2);
    put_le(directory, 0, 2);
    put_le(directory, 0, 2);
    put_le(directory, 0, 2);
    put_le(directory, 0, 4);
    put_le(directory, offset, 4);
    directory += m.name;
  }
  const auto directory_at = static_cast<std::uint32_t>(out.size());
  out += directory;
  put_le(out, 0x06054B50, 4);
  put_le(out, 0, 2);
  put_le(out, 0, 2);
  put_le(out, static_cast<std::uint32_t>(members.size()), 2);
  put_le(out, static_cast<std::uint32_t>(members.size()), 2);
  put_le(out, static_cast<std::uint32_t>(directory.size()), 4);
  put_le(out, directory_at, 4);
  put_le(out, 0, 2);
  return out;
}

// Level 0 headers: size, checksum, "-lh0-", sizes, DOS time and date,
// attribute, level, name, CRC-16; then the data; a zero byte ends the archive.
inline std::string lha_archive(const std::vector<StoredMember>& members) {
  std::string out;
  for (const auto& m : members) {
    std::string header = "-lh0-";
    put_le(header, static_cast<std::uint32_t>(m.data.size()), 4);
    put_le(header, static_cast<std::uint32_t>(m.data.size()), 4);
    put_le(header, kFixtureTime, 2);
    put_le(header, kFixtureDate, 2);
    put_le(header, 0x20, 1);
    put_le(header, 0, 1);
    put_le(header, static_cast<std::uint32_t>(m.name.size()), 1);
    header += m.name;
    const std::vector<std::uint8_t> data(m.data.begin(), m.data.end());
    put_le(header, arc::crc16(data), 2);
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    out += static_cast<char>(header.size());
    out += static_cast<char>(sum & 0xFF);
    out += header + m.data;
  }
  return out + std::string(1, '\0');
}

}  // namespace tessaron::testing
