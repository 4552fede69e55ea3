// The ARC member sorter: validates an ARC archive, measures its ARC level and,
// unless sorting is off or the archive has extended headers, rewrites it with
// its members in date, time and name order through VEVORAMP.$$$ in the
// archive's directory. The sorted copy is on disk (fsync) before the archive
// is deleted, so after result 4 VEVORAMP.$$$ really holds the members.
//
// An existing VEVORAMP.$$$ is never replaced: it may be the only copy of an
// earlier archive's members. The sort is then refused like any other failure
// to create the file (result 1, archive unchanged).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tessaron {

inline constexpr const char* kSortTempName = "VEVORAMP.$$$";

struct ArcLevel {
  std::uint8_t highest = 0;  // 0 when the archive did not open
  bool extended = false;
};

struct SortRequest {
  std::string directory;     // native, empty or ending in "/"
  std::string name;
  bool sort_wanted = true;
  bool quiet = false;
};

// 0 done (sorted, already in order, or not to be sorted); 1 cannot open,
// invalid headers, or temporary file not created; 2 the copy or its closing
// failed (temporary file deleted, archive unchanged); 3 the archive cannot be
// deleted (temporary file deleted); 4 the archive is deleted but the sorted
// copy kept the temporary name; 5 out of memory.
int sort_arc_archive(const SortRequest& request, ArcLevel& level, std::FILE* out);

}  // namespace tessaron
