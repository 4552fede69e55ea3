// The ARC member sorter: validates an ARC archive, measures its ARC level and,
// unless sorting is off or the archive has extended headers, rewrites it with
// its members in date, time and name order through VEVORAMP.$$$ in the
// archive's directory. The sorted copy gets the archive's mode and
// modification time, is on disk (fsync), and then replaces the archive in one
// rename (and the directory is synced): there is no moment when only
// VEVORAMP.$$$ holds the members, so a VEVORAMP.$$$ found later is a partial
// copy beside its intact archive.
//
// The archive is a bundle a sender may still be writing: when its identity
// (file, size, modification time) is not the one expected when it is opened,
// or changes before the sorted copy would replace it, nothing is replaced and
// the result says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "tessaron/staging.h"

namespace tessaron {

inline constexpr const char* kSortTempName = "VEVORAMP.$$$";

// What a sort found besides its result.
struct ArcLevel {
  std::uint8_t highest = 0;  // 0 when the archive did not open
  bool extended = false;
  std::size_t members = 0;             // the member headers of a valid archive
  bool invalid = false;                // the headers are invalid (result 1)
  bool changed = false;                // the archive changed under the sort (result 1, nothing replaced)
  std::optional<FileIdentity> sorted;  // the archive's identity once the sorted copy replaced it
};

struct SortRequest {
  std::string directory;  // native, empty or ending in "/"
  std::string name;
  bool sort_wanted = true;
  bool quiet = false;
  std::optional<FileIdentity> expected;  // the archive as listed
};

// 0 done (sorted, already in order, or not to be sorted); 1 cannot open,
// invalid headers, changed, or temporary file not created; 2 the copy or its
// closing failed (temporary file deleted, archive unchanged); 4 the sorted
// copy could not take the archive's name (temporary file deleted, archive
// unchanged); 5 out of memory; 11 the disk did not confirm the sorted copy
// (deleted, archive unchanged) or, after it replaced the archive, the
// directory (the sorted archive is kept). The archive is never lost.
int sort_arc_archive(const SortRequest& request, ArcLevel& level, std::FILE* out);

}  // namespace tessaron
