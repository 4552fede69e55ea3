/*
 * Manages the staging directories in which members wait until they are placed, so that a stopped
 * run can be taken up again. make_staging creates one in the current directory, write_record
 * stores the bundle's identity and the options in it, and remove_staging takes it away. After a
 * stop, leftover_staging_names lists candidates, is_own_staging tests one, and read_record gets
 * the stored values back. Record writes, removals and renames pass through seamed, and failures
 * are told through errno.
 */
#include "tessaron/staging.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "common/dir_entries.h"
#include "common/dos_file.h"
#include "common/fault_seam.h"

namespace tessaron {

namespace {

constexpr const char* kRecordHeader = "tessaron staging 1";
constexpr const char* kRecordEnd = "end";

// Two lower-case digits per byte: "A b" becomes 412062. The record is read word by word, and hex
// keeps blanks and line ends in a path from splitting it.
std::string hex_of(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : text) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

std::optional<std::string> text_of_hex(const std::string& hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string text;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = hex.substr(i, 2);
    const long value = std::strtol(pair.c_str(), &end, 16);
    // Both characters must be used up: "4g" stops after the 4, and the whole text is refused.
    if (end != pair.c_str() + 2) return std::nullopt;
    text += static_cast<char>(value);
  }
  return text;
}

// Runs one file change through the fault seam.
template <typename Change>
int seamed(Change change) {
  // A nonzero answer from the seam means the change is not run at all, and the caller sees that
  // error in errno.
  if (const int error = dos::fault::begin_change(); error != 0) {
    errno = error;
    return -1;
  }
  const int result = change();
  // errno must outlive end_change, as callers read it after a failure.
  const int saved = errno;
  dos::fault::end_change();
  errno = saved;
  return result;
}

}  // namespace

// Gives nothing for a path that is not a regular file. Without follow_symlink a link is refused
// too, since lstat then describes the link itself. Size and modification time are kept beside
// device and inode, so a file rewritten in place can be told from the recorded one.
std::optional<FileIdentity> identity_of(const std::string& path, bool follow_symlink) {
  struct stat info {};
  const int rc = follow_symlink ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (rc != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, static_cast<std::int64_t>(info.st_size),
                      static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

std::optional<std::string> make_staging() {
  std::string name = std::string(kStagingPrefix) + "XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) return std::nullopt;  // made with mode 0700
  // The directory is of no use without its members subdirectory, so it is removed again, and the
  // errno of the failed mkdir is the one handed on.
  if (::mkdir((name + "/" + kStagingMembers).c_str(), 0700) != 0) {
    const int error = errno;
    ::rmdir(name.c_str());
    errno = error;
    return std::nullopt;
  }
  return name;
}

bool write_record(const std::string& staging, const StagingRecord& record) {
  char text[512];
  std::snprintf(
      text, sizeof text, "%s\nmode %s\noverwrite %d\ndelete %d\nidentity %ju %ju %" PRId64 " %" PRId64 " %" PRId64 "\n",
      kRecordHeader, record.bundle_mode ? "bundle" : "single", record.overwrite ? 1 : 0, record.delete_bundle ? 1 : 0,
      static_cast<std::uintmax_t>(record.identity.device), static_cast<std::uintmax_t>(record.identity.inode),
      record.identity.size, record.identity.mtime_seconds, record.identity.mtime_nanoseconds);
  // The path has no fixed length, so it is added outside the fixed buffer.
  const std::string bytes = std::string(text) + "path " + hex_of(record.bundle_path) + "\n" + kRecordEnd + "\n";
  const std::string path = staging + "/" + kStagingRecord;
  // O_EXCL makes this fail when a record is already there: a record is written once and not
  // replaced.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const int written =
      seamed([&] { return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) ? 0 : -1; });
  // A failed write skips the sync, so errno still tells of the write.
  const bool synced = written == 0 && dos::fault::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  // The file's bytes are synced first, then the directory that holds its name; true means both
  // succeeded.
  return synced && dos::sync_directory(staging);
}

// Gives nothing when the record is absent, cut short or malformed, so a caller gets all of its
// fields or none.
std::optional<StagingRecord> read_record(const std::string& staging) {
  const std::string path = staging + "/" + kStagingRecord;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[1024];
  // Reading stops once 65536 bytes are held, which bounds the memory an odd file can take.
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0 && bytes.size() < 65536;)
    bytes.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  // The lines, in order: header, mode, overwrite, delete, identity, path, end.
  std::istringstream lines(bytes);
  std::string header, mode_word, mode, overwrite_word, delete_word, identity_word, path_word, path_hex, end;
  int overwrite = -1, remove = -1;
  std::uintmax_t device = 0, inode = 0;
  std::int64_t size = 0, seconds = 0, nanoseconds = 0;
  if (!bytes.ends_with(std::string("\n") + kRecordEnd + "\n")) return std::nullopt;  // cut short
  if (!std::getline(lines, header) || header != kRecordHeader) return std::nullopt;
  lines >> mode_word >> mode >> overwrite_word >> overwrite >> delete_word >> remove >> identity_word >> device >>
      inode >> size >> seconds >> nanoseconds >> path_word >> path_hex >> end;
  // The stream state catches a field that is absent or not a number; the words are then checked
  // one by one, so fields in another order are refused.
  if (!lines || mode_word != "mode" || overwrite_word != "overwrite" || delete_word != "delete" ||
      identity_word != "identity" || path_word != "path" || end != kRecordEnd || (mode != "bundle" && mode != "single"))
    return std::nullopt;
  const auto bundle_path = text_of_hex(path_hex);
  if (!bundle_path) return std::nullopt;
  StagingRecord record;
  record.bundle_mode = mode == "bundle";
  // Any number other than 1 counts as off, here and for delete.
  record.overwrite = overwrite == 1;
  record.delete_bundle = remove == 1;
  record.bundle_path = *bundle_path;
  record.identity = {static_cast<dev_t>(device), static_cast<ino_t>(inode), size, seconds, nanoseconds};
  return record;
}

int remove_staging(const std::string& staging) {
  // The record goes first: a stop in between leaves a staging directory
  // without one, which the next run removes, never a record without members
  // that would look finished.
  const std::string record = staging + "/" + kStagingRecord;
  struct stat info {};
  // A directory without a record passes this step. If the record cannot be unlinked, the rest is
  // left as it is.
  if (::lstat(record.c_str(), &info) == 0 && seamed([&] { return ::unlink(record.c_str()); }) != 0) return -1;
  // The whole tree counts as a single change for the seam, and the library's error code is turned
  // into errno like the others.
  return seamed([&] {
    std::error_code error;
    std::filesystem::remove_all(staging, error);  // removes links, never what they point to
    if (!error) return 0;
    errno = error.value();
    return -1;
  });
}

// Only the prefix is tested, so a plain file or another user's directory can be listed;
// is_own_staging makes those checks. Sorting gives an order that does not hang on the file system.
std::vector<std::string> leftover_staging_names() {
  std::vector<std::string> names;
  dos::for_each_entry("", [&](const dos::DirEntry& entry) {
    if (entry.name.starts_with(kStagingPrefix)) names.emplace_back(entry.name);
  });
  std::sort(names.begin(), names.end());
  return names;
}

bool is_own_staging(const std::string& name) {
  struct stat info {
  }, members{};
  // lstat refuses a symbolic link to a directory. The owner must be the effective user and the
  // mode exactly 0700, as make_staging leaves it.
  if (::lstat(name.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & 07777) != 0700)
    return false;
  // A stop right after the directory was made leaves it without m/.
  if (::lstat((name + "/" + kStagingMembers).c_str(), &members) != 0) return errno == ENOENT;
  return S_ISDIR(members.st_mode);
}

int unlink_native(const std::string& path) {
  return seamed([&] { return ::unlink(path.c_str()); });
}

int rename_native(const std::string& from, const std::string& to) {
  return seamed([&] {
    const int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    // Only EINVAL leads on to the link below; a taken name returns here with EEXIST.
    if (result == 0 || errno != EINVAL) return result;
    // A file system without the no-replace rename: a link fails on a taken name.
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    // The new name exists before the old one goes, so the file is never without a name. If this
    // unlink fails, the result is -1 with both names present.
    return ::unlink(from.c_str());
  });
}

}  // namespace tessaron
