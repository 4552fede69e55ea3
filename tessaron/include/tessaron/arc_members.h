// The member table of an ARC archive: the header walk that validates the
// archive and measures its ARC level, and the order the sorter writes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tessaron::arc {

struct MemberRecord {
  std::int64_t position = 0;  // offset of the member's marker byte
  std::int32_t compressed_size = 0;
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  std::string name;
  std::uint8_t type = 0;
};

struct ScanResult {
  bool valid = false;
  bool out_of_memory = false;
  std::uint8_t highest_level = 0;     // largest header type from 1 to 19 met
  bool extended = false;              // a header type of 20 or above was met
  std::vector<MemberRecord> members;  // empty after a failed scan
};

// Walks the member headers from the start of the file, whose length is given.
// Prints "Invalid header seen.\n", "Seek error.\n" or "Out of memory.\n" when
// the walk fails. The highest level and extended flag are those of the
// headers met, also after a failure.
ScanResult scan_members(std::FILE* archive, std::int64_t file_length, std::FILE* out);

// True when a goes before b: by date, then time, then name (unsigned bytes).
bool goes_before(const MemberRecord& a, const MemberRecord& b);

// Puts the table in order by selection (for each position in turn, the first
// record with the smallest key from there on is exchanged into it), which
// decides where members of equal key go. True when anything was exchanged;
// false means the archive already is in order.
bool sort_members(std::vector<MemberRecord>& members);

}  // namespace tessaron::arc
