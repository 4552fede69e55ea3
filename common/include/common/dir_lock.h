// One run at a time per directory: an advisory lock (flock) held on the
// directory itself for as long as the DirectoryLock lives. The lock ends with
// its process, so one left by a killed run never blocks the next run.
//
// Two locks on one directory conflict even within one process (each holds its
// own open file description), so a caller that locks two directories which may
// be the same one checks same_directory() first and takes one lock.
#pragma once

#include <string>
#include <string_view>

namespace dos {

class DirectoryLock {
 public:
  enum class Outcome {
    Held,    // this object holds the lock
    Busy,    // another process (or another lock of this one) holds it
    Failed,  // the directory cannot be opened or locked; errno() tells why
  };

  // Takes the lock on the directory (a DOS path, resolved as for opening)
  // without waiting.
  explicit DirectoryLock(std::string_view directory);
  ~DirectoryLock();
  DirectoryLock(DirectoryLock&& other) noexcept;
  DirectoryLock& operator=(DirectoryLock&& other) noexcept;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  Outcome outcome() const { return outcome_; }
  bool held() const { return outcome_ == Outcome::Held; }
  // The errno of a failed lock (0 otherwise).
  int error() const { return error_; }

 private:
  int fd_ = -1;
  Outcome outcome_ = Outcome::Failed;
  int error_ = 0;
};

// True when both DOS paths name one existing directory (same device and inode).
bool same_directory(std::string_view first, std::string_view second);

}  // namespace dos
