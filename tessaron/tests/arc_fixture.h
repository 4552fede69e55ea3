// ARC archives for tests: stored members (method 2, or the old type 1) with
// real CRCs, so the real archivers read them too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/dos_time.h"
#include "tessaron/arc_format.h"

namespace tessaron::testing {

struct ArcMember {
  std::string name;
  std::uint16_t date = dos::pack_date(1991, 1, 5);
  std::uint16_t time = dos::pack_time(10, 0, 0);
  std::string data = "data";
  std::uint8_t type = 2;
};

inline std::string arc_member_bytes(const ArcMember& member) {
  arc::Header header;
  header.type = member.type;
  header.name = member.name;
  header.date = member.date;
  header.time = member.time;
  const std::vector<std::uint8_t> data(member.data.begin(), member.data.end());
  header.crc = arc::crc16(data);
  header.original_size = static_cast<std::int32_t>(data.size());
  const auto bytes = arc::encode_member(header, data);
  return std::string(bytes.begin(), bytes.end());
}

inline std::string arc_archive(const std::vector<ArcMember>& members, const std::string& after_end = {}) {
  std::string bytes;
  for (const auto& member : members) bytes += arc_member_bytes(member);
  return bytes + std::string("\x1A\x00", 2) + after_end;
}

}  // namespace tessaron::testing
