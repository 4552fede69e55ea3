// Walking the entries of a directory without a heap block per listing.
//
// opendir takes a 32 KiB block from the heap for every listing; the DOS
// layer lists a directory for every name it looks up without regard to case,
// so a run lists hundreds of times. These read with getdents64 into a buffer
// on the stack instead.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>

namespace dos {

// One entry as the directory gives it: the type is DT_UNKNOWN where the file
// system does not say (then fstatat on the directory's handle tells).
struct DirEntry {
  std::string_view name;
  unsigned char type;
  std::uint64_t inode;
};

// Calls visit(const DirEntry&) for every entry of the directory open as `fd`
// (from its start on), "." and ".." left out; the name is valid during the
// call only and ends in a NUL byte, so name.data() serves as a C string. False with errno set when the directory cannot
// be read.
template <class Visit>
bool for_each_entry(int fd, Visit&& visit) {
  alignas(dirent64) char buffer[8192];
  if (::lseek(fd, 0, SEEK_SET) != 0) return false;
  while (true) {
    const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      visit(DirEntry{name, entry->d_type, static_cast<std::uint64_t>(entry->d_ino)});
    }
  }
}

// The same for the directory at a system path ("" for the current one).
template <class Visit>
bool for_each_entry(const char* native_directory, Visit&& visit) {
  const int fd = ::open(*native_directory == '\0' ? "." : native_directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool listed = for_each_entry(fd, visit);
  const int error = errno;
  ::close(fd);
  errno = error;
  return listed;
}

}  // namespace dos
