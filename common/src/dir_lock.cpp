/*
 * Takes an exclusive flock on a directory without waiting and holds it while the object keeps its
 * descriptor open. The constructor turns the DOS name into a native one, opens it and records the
 * outcome, with errno kept on failure. Moving hands the descriptor over, so just one object closes
 * it.
 */
#include "common/dir_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "common/dos_path.h"

namespace dos {

namespace {

std::string native_directory(std::string_view directory) {
  if (directory.empty()) return ".";
  const auto native = resolve(directory);
  return native ? *native : native_path(directory);
}

}  // namespace

DirectoryLock::DirectoryLock(std::string_view directory) {
  const std::string native = native_directory(directory);
  fd_ = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    outcome_ = Outcome::Held;
    return;
  }
  // Saved before close, which may change errno; EWOULDBLOCK means that another open of the
  // directory holds the lock.
  error_ = errno;
  outcome_ = error_ == EWOULDBLOCK ? Outcome::Busy : Outcome::Failed;
  ::close(fd_);
  fd_ = -1;
}

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor ends the flock
}

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), outcome_(other.outcome_), error_(other.error_) {
  other.outcome_ = Outcome::Failed;
}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    outcome_ = std::exchange(other.outcome_, Outcome::Failed);
    error_ = other.error_;
  }
  return *this;
}

// Compares device and inode, so different spellings of one directory match; the answer is false
// when either cannot be examined.
bool same_directory(std::string_view first, std::string_view second) {
  struct stat a {
  }, b{};
  return ::stat(native_directory(first).c_str(), &a) == 0 && ::stat(native_directory(second).c_str(), &b) == 0 &&
         S_ISDIR(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace dos
