#include "sequara/run_locks.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace sequara {

namespace {

// One run at a time on a directory; says so when another run holds it.
std::optional<dos::DirectoryLock> lock_directory(const std::string& directory, const std::string& shown,
                                                 std::FILE* out) {
  dos::DirectoryLock lock(directory);
  if (lock.held()) return lock;
  if (lock.outcome() == dos::DirectoryLock::Outcome::Busy)
    std::fprintf(out, "Another run is working on '%s' now; try again later\n", shown.c_str());
  else std::fprintf(out, "Cannot lock '%s' for this run (%s)\n", shown.c_str(), std::strerror(lock.error()));
  return std::nullopt;
}

}  // namespace

std::string native_current_directory() {
  std::error_code error;
  const auto here = std::filesystem::current_path(error);
  return error ? std::string(".") : here.string();
}

bool RunLocks::lock_area(const std::string& shown) {
  area_lock_ = lock_directory(".", shown, out_);
  if (!area_lock_) return false;
  struct stat info {};
  if (::stat(".", &info) == 0) area_id_ = {info.st_dev, info.st_ino};
  return true;
}

bool RunLocks::lock_other(const std::string& directory) {
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0) {
    std::fprintf(out_, "Cannot lock '%s' for this run (%s)\n", directory.c_str(), std::strerror(errno));
    return false;
  }
  const std::pair<dev_t, ino_t> id{info.st_dev, info.st_ino};
  if (id == area_id_ || (other_lock_ && id == other_id_)) return true;
  // The directory is native and absolute, which the DOS layer takes as it
  // stands; "." would be the current directory of a mapped drive.
  auto lock = lock_directory(directory, directory, out_);
  if (!lock) return false;
  other_lock_ = std::move(*lock);
  other_id_ = id;
  return true;
}

}  // namespace sequara
