// Directory search with DOS wildcards: find first, find next, find name.
//
// Patterns may hold a directory part ("IN\*.MO?", "C:\MSGS\*.MSG"), resolved
// like any path. The name part is matched against each entry without regard to
// case, field by field as DOS does: the text after the last "." is the
// extension; "?" matches one character or the end of its field; "*" matches
// the rest of its field; a pattern without "." matches only names without an
// extension. Names of any length and bytes >= 0x80 are matched by these same
// rules ("?" takes one byte).
//
// Entries: "." and ".." are never returned; a name starting with "." is hidden;
// a directory has kAttrDirectory; other entries than files and directories
// (sockets, dangling links, ...) are skipped. The mask says which of hidden,
// system and directory entries may come back; 0 means ordinary files only.
//
// One search at a time: find_first ends any search under way. errno is 0
// after a success and 2 (ENOENT, "no such file") after -1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

constexpr std::uint8_t kAttrReadOnly = 0x01;
constexpr std::uint8_t kAttrHidden = 0x02;
constexpr std::uint8_t kAttrSystem = 0x04;
constexpr std::uint8_t kAttrDirectory = 0x10;
constexpr std::uint8_t kAttrArchive = 0x20;

struct FindRecord {
  std::uint8_t attribute = 0;
  std::uint16_t write_time = 0;  // MS-DOS packed time, local
  std::uint16_t write_date = 0;  // MS-DOS packed date, local
  std::uint32_t size = 0;
  std::string name;  // name only, as stored on disk
};

// 0 with the record filled, or -1 when nothing (more) matches.
int find_first(std::string_view pattern, unsigned attribute_mask, FindRecord& record);
int find_next(FindRecord& record);

// Starts (continue_search false) or continues the search; puts the name found
// in `name` and gives its attribute, or an empty name and 0 when nothing more
// is found.
unsigned find_name(std::string_view pattern, bool continue_search, unsigned attribute_mask, std::string& name);

// The DOS wildcard match of one name against one name pattern (no directory).
bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace dos
