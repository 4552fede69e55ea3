// The directories a run holds, one run at a time each: the area, and the
// directory of a user file that every area shares.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>

#include "common/dir_lock.h"

namespace sequara {

// The current directory as an absolute native path.
std::string native_current_directory();

class RunLocks {
 public:
  explicit RunLocks(std::FILE* out) : out_(out) {}

  // Locks the current directory, the area; says so and gives false when
  // another run holds it.
  bool lock_area(const std::string& shown);

  // Locks another directory (a native path) for the rest of the run, once;
  // nothing to do for the area itself or one already held.
  bool lock_other(const std::string& directory);

 private:
  std::FILE* out_;
  std::optional<dos::DirectoryLock> area_lock_;
  std::optional<dos::DirectoryLock> other_lock_;
  std::pair<dev_t, ino_t> area_id_{};
  std::pair<dev_t, ino_t> other_id_{};
};

}  // namespace sequara
