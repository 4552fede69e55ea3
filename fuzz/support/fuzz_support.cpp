/*
 * Gives the fuzz targets their scratch directory, input splitting, path screening and failure
 * exit. A Visit remembers the current directory, has clear() empty the scratch directory and then
 * moves into it; its end moves back. Emptying works on open directory descriptors and recurses,
 * while reading and writing build their names from path_. Nearly every failed system call ends in
 * fail(), so a target does not run on with a half-prepared directory.
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/dir_entries.h"

namespace fuzz {

namespace fs = std::filesystem;

std::vector<std::string_view> split_parts(const std::uint8_t* data, std::size_t size, std::size_t limit) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // One place is held back for the rest of the input: with a limit of 3 at most two cuts are made.
  // There is at least one part, even for an empty input.
  while (parts.size() + 1 < limit) {
    const std::size_t marker = input.find(kPartMarker, start);
    if (marker == std::string_view::npos) break;
    parts.push_back(input.substr(start, marker - start));
    start = marker + kPartMarker.size();
  }
  parts.push_back(input.substr(start));
  return parts;
}

bool names_outside(std::string_view text) {
  // The length is given because the set holds a zero byte, which would otherwise end it early.
  static constexpr std::string_view kWordEnds(" \t\r\n\0\x1a,;=+\"'|<>", 15);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(kWordEnds, start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(start, end - start);
    start = end + 1;
    if (word.size() >= 2 && word[1] == ':') continue;  // a drive, mapped to nothing
    if (!word.empty() && (word.front() == '/' || word.front() == '\\' || word.front() == '~')) return true;
    // Depth counts the directories entered so far and is tested at each "..": "a/../b" goes 1, 0,
    // 1 and passes, while "a/../../b" reaches -1 and is refused, whatever follows.
    int depth = 0;
    std::size_t at = 0;
    while (at <= word.size()) {
      std::size_t stop = word.find_first_of("/\\", at);
      if (stop == std::string_view::npos) stop = word.size();
      const std::string_view part = word.substr(at, stop - at);
      at = stop + 1;
      if (part == "..") {
        if (--depth < 0) return true;
      } else if (!part.empty() && part != ".") {
        ++depth;
      }
    }
  }
  return false;
}

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (fs::temp_directory_path() / "velmora-fuzz-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so the pattern holds the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make the scratch directory");
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // The error_code form does not throw on a failed removal, which must not leave a destructor.
  fs::remove_all(path_, ignored);
}

ScratchDirectory::Visit::Visit(const ScratchDirectory& scratch, std::initializer_list<std::string_view> directories) {
  char here[PATH_MAX];
  if (::getcwd(here, sizeof here) == nullptr) fail("cannot tell the current directory");
  // Must be taken before the chdir below, as the destructor has no other record of the way back.
  return_to_ = here;
  scratch.clear(directories);
  if (::chdir(scratch.path().c_str()) != 0) fail("cannot enter the scratch directory");
}

ScratchDirectory::Visit::~Visit() {
  if (::chdir(return_to_.c_str()) != 0) fail("cannot return to the fuzzer's directory");
}

namespace {

// An entry of a directory: its name and its type (a DT_ value).
struct Entry {
  std::string name;
  unsigned char type;
};

// The entries of the open directory but "." and "..".
std::vector<Entry> entries_of(int directory) {
  std::vector<Entry> entries;
  const bool listed = dos::for_each_entry(directory, [&](const dos::DirEntry& entry) {
    entries.push_back({std::string(entry.name), entry.type});
  });
  if (!listed) fail("cannot list a scratch directory");
  return entries;
}

// Removes everything in the directory open as `directory`, but empties the
// subdirectories named in `kept` and leaves them. Plain calls on the open
// directory, not std::filesystem: this runs before every input, and a run of
// the programs takes little more than it.
void remove_entries(int directory, std::initializer_list<std::string_view> kept = {}) {
  // The names are all copied out before the first removal, so deleting cannot disturb the listing.
  for (const auto& [name, type] : entries_of(directory)) {
    const bool keep = std::find(kept.begin(), kept.end(), name) != kept.end();
    struct stat status {};
    // A link counts as no directory here, even if it points to one, so a kept name that became a
    // link is removed and its target left alone.
    if (keep && (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode))) {
      ::unlinkat(directory, name.c_str(), 0);  // no longer a directory: made again afterwards
      continue;
    }
    // An entry of unknown type is tried as a file first; if the unlink fails it is handled as a
    // directory below. One that is already gone counts as removed.
    if (!keep && type != DT_DIR && (::unlinkat(directory, name.c_str(), 0) == 0 || errno == ENOENT)) continue;
    // A directory (an input may have made one, and taken its rights away).
    ::fchmodat(directory, name.c_str(), S_IRWXU, 0);
    // O_NOFOLLOW makes a link fail to open, so the recursion cannot empty a directory elsewhere.
    const int inner = ::openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) fail("cannot remove a scratch file");
    // No kept names are passed down: they hold for the top level only, and everything deeper goes.
    remove_entries(inner);
    ::close(inner);
    // A kept directory gets 0755 back, since its rights were narrowed to the owner above.
    if (keep) {
      ::fchmodat(directory, name.c_str(), 0755, 0);
    } else if (::unlinkat(directory, name.c_str(), AT_REMOVEDIR) != 0) {
      fail("cannot remove a scratch directory");
    }
  }
}

}  // namespace

void ScratchDirectory::clear(std::initializer_list<std::string_view> directories) const {
  const int directory = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) fail("cannot open the scratch directory");
  remove_entries(directory, directories);
  for (const std::string_view name : directories) {
    // EEXIST is the usual case from the second input on, because remove_entries left the directory
    // standing.
    if (::mkdirat(directory, std::string(name).c_str(), 0755) != 0 && errno != EEXIST) {
      fail("cannot make a scratch subdirectory");
    }
  }
  ::close(directory);
}

void ScratchDirectory::write(const std::string& name, std::string_view bytes) const {
  const std::string file = path_ + '/' + name;
  const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) fail("cannot write a scratch file");
  // One write may take fewer bytes than asked, so the rest is sent in further rounds. A result of
  // zero is a failure, or the loop might not end.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = ::write(out, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) fail("cannot write a scratch file");
    done += static_cast<std::size_t>(wrote);
  }
  // Some file systems report a failed write only at the close.
  if (::close(out) != 0) fail("cannot write a scratch file");
}

std::string ScratchDirectory::read(const std::string& name) const { return file_bytes(path_ + '/' + name); }

std::string file_bytes(const std::string& file) {
  // Without O_NONBLOCK, opening a pipe that has no writer would wait here. The type is checked on
  // the open descriptor, so the file tested is the file read.
  const int in = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return {};
  struct stat status {};
  std::string bytes;
  if (::fstat(in, &status) == 0 && S_ISREG(status.st_mode)) {
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (true) {
      // The end shows only when a read with room left gives nothing. A 100-byte file grows the
      // buffer to 4196, reads zero bytes and is cut back to 100.
      if (done == bytes.size()) bytes.resize(done + 4096);  // it grew meanwhile
      const ssize_t got = ::read(in, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
  }
  ::close(in);
  return bytes;
}

std::vector<std::string> regular_files_in(const std::string& directory) {
  std::vector<std::string> names;
  const int listed = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return names;
  for (auto& [name, type] : entries_of(listed)) {
    struct stat status {};
    // A link or an unknown type is settled by fstatat, which follows links; a dangling link fails
    // there and is left out.
    if (type == DT_REG || ((type == DT_UNKNOWN || type == DT_LNK) && ::fstatat(listed, name.c_str(), &status, 0) == 0 &&
                           S_ISREG(status.st_mode))) {
      names.push_back(std::move(name));
    }
  }
  ::close(listed);
  return names;
}

std::map<std::string, std::string> ScratchDirectory::files() const {
  std::map<std::string, std::string> found;
  for (std::string& name : regular_files_in(path_)) {
    // Read before the name is moved into the map.
    std::string bytes = read(name);
    found.emplace(std::move(name), std::move(bytes));
  }
  return found;
}

std::FILE* null_console() {
  // Shared by all callers for the life of the process, so none may close it.
  static std::FILE* const console = std::fopen("/dev/null", "w");
  if (console == nullptr) fail("cannot open /dev/null");
  return console;
}

void fail(const char* what) {
  std::fprintf(stderr, "fuzz target check failed: %s\n", what);
  // abort() runs no destructors, so the scratch directory stays on disk after a failed check.
  std::abort();
}

}  // namespace fuzz
