/*
 * Maps drive letters to Linux directories and keeps a current drive plus a remembered directory
 * for each drive. drive_table() fills the table from the environment when first asked, and the
 * public functions work on that one shared table until reset_drives() clears it. select_disk() and
 * chdir() move the Linux working directory as well as the table, so the process stands in the
 * current drive's directory. Both change the table only after the checks and system calls have
 * succeeded, so a failed call leaves it as it was.
 */
#include "common/drives.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/ascii.h"
#include "drive_state.h"

namespace dos {
namespace detail {

std::string working_directory() {
  std::string buffer(PATH_MAX, '\0');
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return {};
  // Cuts the buffer at the terminator getcwd wrote; with the padding zeros left on, the
  // comparisons with drive roots in load() would not match.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

namespace {

std::string real_path_or_self(const std::string& path) {
  char resolved[PATH_MAX];
  // getcwd gives a path without symbolic links, so roots are resolved the same way before load()
  // compares the two. A root that cannot be resolved stays as written and is still mapped.
  if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  return path;
}

void load(DriveTable& table) {
  table = DriveTable{};
  table.loaded = true;
  const std::string here = working_directory();
  std::size_t best_length = 0;
  for (int drive = 1; drive <= kDriveCount; ++drive) {
    const std::string name = std::string("DOSDRIVE_") + static_cast<char>('A' + drive - 1);
    const char* value = std::getenv(name.c_str());
    if (value == nullptr || *value == '\0') continue;
    std::string root = real_path_or_self(value);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    table.roots[static_cast<std::size_t>(drive)] = root;
    // The drive whose directory holds the working directory is current.
    const bool inside = here == root || (here.size() > root.size() && here.compare(0, root.size(), root) == 0 &&
                                         (root == "/" || here[root.size()] == '/'));
    // With nested roots the longest one wins, and of equal roots the later letter. With C at /srv,
    // D at /srv/bbs and the process in /srv/bbs/in, C is taken first and then replaced by D, whose
    // directory becomes the single component "in".
    if (inside && root.size() >= best_length) {
      best_length = root.size();
      table.current = drive;
      table.cwd[static_cast<std::size_t>(drive)] = split_components(std::string_view(here).substr(root.size()));
    }
  }
}

}  // namespace

DriveTable& drive_table() {
  static DriveTable table;
  if (!table.loaded) load(table);
  return table;
}

}  // namespace detail

namespace {

using detail::drive_table;

bool valid_drive(int drive) { return drive >= 1 && drive <= detail::kDriveCount; }

bool is_directory_native(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::optional<std::string> drive_root(int drive) {
  if (!valid_drive(drive)) return std::nullopt;
  return drive_table().roots[static_cast<std::size_t>(drive)];
}

int select_disk(int drive) {
  if (!valid_drive(drive)) return kErrorPathNotFound;
  auto& table = drive_table();
  const auto& root = table.roots[static_cast<std::size_t>(drive)];
  if (!root) return kErrorPathNotFound;
  const std::string native = detail::join_native(*root, table.cwd[static_cast<std::size_t>(drive)]);
  // The move comes before the table changes: if the drive's remembered directory has gone, the old
  // drive stays current.
  if (::chdir(native.c_str()) != 0) return kErrorPathNotFound;
  table.current = drive;
  return kNoError;
}

int current_disk() { return drive_table().current; }

int chdir(std::string_view path) {
  auto& table = drive_table();
  const auto start = detail::locate(path);
  if (!start) return kErrorPathNotFound;
  if (start->drive == 0) {
    const auto found = detail::match_components(start->base, start->components);
    const std::string native = detail::join_native(start->base, found);
    if (!is_directory_native(native) || ::chdir(native.c_str()) != 0) return kErrorPathNotFound;
    // A rooted Linux path leaves the drives behind.
    if (!path.empty() && path.front() == '/') table.current = 0;
    return kNoError;
  }
  const auto found = detail::match_components(start->base, start->components);
  const std::string native = detail::join_native(start->base, found);
  if (!is_directory_native(native)) return kErrorPathNotFound;
  // Only the current drive moves the process. For another drive the directory is just remembered,
  // and select_disk() goes there later.
  if (start->drive == table.current && ::chdir(native.c_str()) != 0) return kErrorPathNotFound;
  table.cwd[static_cast<std::size_t>(start->drive)] = found;
  return kNoError;
}

// Drive 0 asks for the current drive, or for the Linux directory when no drive is current.
// Components {"BBS", "IN"} on drive 3 give "C:\BBS\IN", and a drive at its root gives "C:\".
std::optional<std::string> current_directory(int drive) {
  auto& table = drive_table();
  if (drive == 0) drive = table.current;
  if (drive == 0) {
    std::string here = detail::working_directory();
    if (here.empty()) return std::nullopt;
    return here;
  }
  if (!valid_drive(drive) || !table.roots[static_cast<std::size_t>(drive)]) return std::nullopt;
  std::string text;
  text += static_cast<char>('A' + drive - 1);
  text += ":\\";
  const auto& components = table.cwd[static_cast<std::size_t>(drive)];
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) text += '\\';
    text += components[i];
  }
  return text;
}

// A fresh table has loaded unset, so the next use reads the environment again. The Linux working
// directory stays where it is.
void reset_drives() { drive_table() = detail::DriveTable{}; }

}  // namespace dos
