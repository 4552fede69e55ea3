// What a run does first in its area: clears the temporary files a stopped run
// left, and finishes the plan of a journal it finds, exactly, before its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "sequara/run_locks.h"

namespace sequara {

// Lines that end a run with 1.
constexpr const char* kNothingChanged = "Nothing in the area has been changed\n";
constexpr const char* kRunAgain =
    "The rest of the run is kept in SEQUARA.JNL: run sequara again on this area to finish it\n";

// What a journal knows its area by: the directory's inode, and when the
// directory was made, as inode numbers repeat across file systems (an area
// restored or copied elsewhere is another area).
struct AreaId {
  std::uint64_t inode = 0;
  std::uint64_t birth = 0;  // ns since 1970, 0 where the file system does not say
};
AreaId area_id_of(const std::string& directory);

// The journal's temporary file and a pointer file's, of a run stopped while
// it wrote them; under the area's lock they are this program's own.
void remove_left_over_temporary_files();

enum class Recovery {
  kNothingToDo,  // no journal
  kFinished,     // a journal's plan made to the end and the journal removed
  kPassedOver,   // as kFinished, but a step's file was gone or another one (said)
  kStopped,      // the run must end with 1 (said why)
};

// Finishes the plan of a journal in the current directory. A journal that is
// damaged, belongs to another area or names files no run changes is set aside
// as SEQUARA.BAD, an entry of its name that is no file stops the run; nothing
// else is changed then. A journal that changes a user file outside
// `start_directory` (the native directory the run started in) is left for a
// run started where that file is.
Recovery finish_interrupted_run(RunLocks& locks, const std::string& start_directory, std::FILE* out);

}  // namespace sequara
