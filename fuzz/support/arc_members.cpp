/*
 * Lists the members of an archive held in memory. The bytes are copied and opened as a read-only
 * stream for tessaron's own header walk, and each member's data is then cut from the archive at
 * the place the walk found.
 */
#include "arc_members.h"

#include <memory>
#include <stdio.h>  // fmemopen

#include "fuzz_support.h"
#include "tessaron/arc_format.h"
#include "tessaron/arc_members.h"

namespace fuzz {

bool arc_members_of(std::string_view archive, std::vector<ArcMember>& members) {
  members.clear();
  std::string bytes(archive);
  if (bytes.empty()) return false;  // fmemopen wants a buffer
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::fmemopen(bytes.data(), bytes.size(), "rb"), std::fclose);
  if (!file) fail("fmemopen failed");
  const auto scan = tessaron::arc::scan_members(file.get(), static_cast<std::int64_t>(bytes.size()), null_console());
  if (!scan.valid) return false;
  for (const auto& m : scan.members) {
    // The data starts one byte and the type's header size past the position: position 100 with a
    // 20-byte header gives 121.
    const auto data_start = m.position + 1 + static_cast<std::int64_t>(tessaron::arc::header_size(m.type));
    members.emplace_back(
        m.name, m.date, m.time, m.type,
        archive.substr(static_cast<std::size_t>(data_start), static_cast<std::size_t>(m.compressed_size)));
  }
  return true;
}

}  // namespace fuzz
