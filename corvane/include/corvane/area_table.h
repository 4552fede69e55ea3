// The areas named in AREAS.BBS: directory and tag of each, in file order.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct AreaEntry {
  std::string directory;  // upper case (a Linux path as written), no trailing "\"
  std::string tag;        // upper case
};

struct AreaTable {
  std::vector<AreaEntry> entries;

  // The directory of the first entry whose tag equals the text without regard
  // to case, or nullptr.
  const AreaEntry* find_tag(std::string_view tag) const;
};

enum class AreaTableStatus { kLoaded, kCannotOpen, kOutOfMemory };

// Reads the area file: every area line whose location is a directory, or an
// Opus 1.0x area number whose directory exists, and that has a tag becomes an
// entry. Lines that cannot be used are reported and ignored; beyond kMaxAreas
// entries the rest of the file is left unread, said once.
AreaTableStatus load_area_table(std::string_view name, AreaTable& table, std::FILE* out);

}  // namespace corvane
