#include "tessaron/arc_sorter.h"

#include "tessaron/printable.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/ascii.h"
#include "common/dos_file.h"
#include "common/dos_path.h"
#include "common/fault_seam.h"
#include "tessaron/arc_format.h"
#include "tessaron/arc_members.h"
#include "tessaron/status.h"

namespace tessaron {

namespace {

constexpr std::size_t kCopyBufferSize = 32760;

// The sorted copy being written: a handle of the DOS layer (its writes are
// file changes the fault seam sees) and where the next bytes go.
struct SortedCopy {
  int fd = -1;
  off_t written = 0;

  bool put(const std::uint8_t* bytes, std::size_t size) {
    if (dos::write_at(fd, bytes, size, written) != static_cast<ssize_t>(size)) return false;
    written += static_cast<off_t>(size);
    return true;
  }
};

std::vector<std::uint8_t> copy_buffer() {
  for (std::size_t size = kCopyBufferSize; size > 0; size /= 2) {
    try {
      return std::vector<std::uint8_t>(size);
    } catch (const std::bad_alloc&) {
    }
  }
  return {};
}

// Reads exactly size bytes at an offset of the archive.
bool read_whole(int fd, std::uint8_t* bytes, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, bytes, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

// Each member (marker, header and data, exactly as they stand) in the sorted
// order, in pieces of the buffer's size, then the end marker.
bool copy_members(std::FILE* archive, const std::vector<arc::MemberRecord>& members, SortedCopy& copy, bool quiet,
                  std::FILE* out) {
  std::vector<std::uint8_t> buffer = copy_buffer();
  if (buffer.empty()) {
    std::fputs("Out of memory.\n", out);
    return false;
  }
  const int archive_fd = ::fileno(archive);
  for (const auto& member : members) {
    const std::int64_t length = arc::member_length(member.type, member.compressed_size);
    if (!quiet)
      std::fprintf(out, "  Copying: %-13s - loc=%-6ld  len=%-6ld\n", member.name.c_str(),
                   static_cast<long>(member.position), static_cast<long>(length));
    auto from = static_cast<off_t>(member.position);
    for (std::int64_t left = length; left > 0;) {
      const auto piece =
          static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
      if (!read_whole(archive_fd, buffer.data(), piece, from)) {
        std::fputs("Read error.\n", out);
        return false;
      }
      if (!copy.put(buffer.data(), piece)) {
        std::fputs("Write error.\n", out);
        return false;
      }
      from += static_cast<off_t>(piece);
      left -= static_cast<std::int64_t>(piece);
    }
  }
  const auto end = arc::end_marker();
  if (!copy.put(end.data(), end.size())) {
    std::fputs("Write error.\n", out);
    return false;
  }
  return true;
}

// Gives the copy the archive's mode and modification time, flushes it to disk
// and closes it; false when any of it fails, with the errno of a failed sync
// in `sync_error`.
bool finish_copy(SortedCopy& copy, const struct stat& original, int& sync_error) {
  const struct timespec times[2] = {original.st_atim, original.st_mtim};
  const bool kept = ::fchmod(copy.fd, original.st_mode & 07777) == 0 && ::futimens(copy.fd, times) == 0;
  const bool synced = kept && dos::fault::fsync(copy.fd) == 0;
  if (kept && !synced) sync_error = errno;
  const bool closed = ::close(copy.fd) == 0;
  copy.fd = -1;
  return synced && closed;
}

// The sorted copy takes the archive's name in one rename that replaces it;
// a file change for the fault seam.
int replace_archive(const std::string& from, const std::string& to) {
  if (const int error = dos::fault::begin_change(); error != 0) {
    errno = error;
    return -1;
  }
  const int result = ::rename(from.c_str(), to.c_str());
  const int saved = errno;
  dos::fault::end_change();
  errno = saved;
  return result;
}

std::optional<FileIdentity> identity_of_open(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, static_cast<std::int64_t>(info.st_size),
                      static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

}  // namespace

int sort_arc_archive(const SortRequest& request, ArcLevel& level, std::FILE* out) {
  level = ArcLevel{};
  const std::string archive_path = request.directory + request.name;
  if (!request.quiet) std::fprintf(out, "Searching:  %s\n", printable(archive_path).c_str());
  std::FILE* archive = dos::fopen(archive_path, "rb");
  if (archive == nullptr) {
    std::fprintf(out, "Can't open %s.\n", printable(archive_path).c_str());
    return kStatusFailed;
  }
  const auto opened = identity_of_open(::fileno(archive));
  if (request.expected && opened != request.expected) {
    level.changed = true;
    std::fclose(archive);
    return kStatusFailed;
  }
  struct stat original {};
  ::fstat(::fileno(archive), &original);
  std::int64_t length = -1;
  if (std::fseek(archive, 0, SEEK_END) == 0) length = std::ftell(archive);
  std::rewind(archive);

  arc::ScanResult scan = arc::scan_members(archive, length, out);
  level.highest = scan.highest_level;
  if (scan.valid) level.members = scan.members.size();
  level.extended = scan.extended;
  if (scan.out_of_memory) {
    std::fclose(archive);
    return kStatusOutOfMemory;
  }
  if (!scan.valid) {
    level.invalid = true;
    std::fputs("Invalid file format, not changed.\n", out);
    std::fclose(archive);
    return kStatusFailed;
  }
  // The sort's own temporary file, unpacked by hand, is not sorted through itself.
  if (scan.extended || !request.sort_wanted || dos::iequals(request.name, kSortTempName)) {
    std::fclose(archive);
    return kStatusDone;
  }
  if (!arc::sort_members(scan.members)) {
    std::fputs("Already in order, not changed.\n", out);
    std::fclose(archive);
    return kStatusDone;
  }

  const std::string temp_path = request.directory + kSortTempName;
  SortedCopy copy;
  copy.fd = dos::open(temp_path, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (copy.fd < 0) {
    std::fprintf(out, "Can't create: %s\n", printable(temp_path).c_str());
    std::fclose(archive);
    return kStatusFailed;
  }
  const bool copied = copy_members(archive, scan.members, copy, request.quiet, out);
  std::fclose(archive);
  scan.members.clear();
  scan.members.shrink_to_fit();
  int sync_error = 0;
  const bool closed = finish_copy(copy, original, sync_error);

  if (copied && closed) {
    const auto native_archive = dos::resolve(archive_path);
    const auto native_temp = dos::resolve(temp_path);
    if (!native_archive || !native_temp || identity_of(*native_archive) != opened) {
      level.changed = true;
      dos::remove(temp_path);
      return kStatusFailed;
    }
    if (replace_archive(*native_temp, *native_archive) == 0) {
      level.sorted = identity_of(*native_archive);
      if (dos::sync_directory(request.directory)) return kStatusDone;
      // The sorted archive holds every member either way; it is unpacked
      // once the disk has confirmed which one has the name.
      std::fprintf(out, "Error: cannot sync %s to the disk after sorting it: %s; it is left for the next run.\n",
                   printable(archive_path).c_str(), std::strerror(errno));
      return kStatusMachineFailure;
    }
    std::fprintf(out, "Rename error: %d, original left unsorted.\n", errno);
    dos::remove(temp_path);
    return kStatusSortedDataInTemp;
  }
  dos::remove(temp_path);
  if (copied && sync_error != 0) {
    std::fprintf(out, "Error: cannot sync the sorted copy of %s to the disk: %s; the archive is left unsorted.\n",
                 printable(archive_path).c_str(), std::strerror(sync_error));
    return kStatusMachineFailure;
  }
  if (copied) std::fprintf(out, "Can't close: %s\n", printable(temp_path).c_str());
  return kStatusSortFailed;
}

}  // namespace tessaron
