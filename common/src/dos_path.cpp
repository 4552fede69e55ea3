#include "common/dos_path.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/ascii.h"
#include "common/dir_entries.h"
#include "common/fault_seam.h"
#include "drive_state.h"

namespace dos {
namespace detail {

std::vector<std::string> split_components(std::string_view text) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : text) {
    if (is_separator(c)) {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

std::string join_native(const std::string& base, const std::vector<std::string>& components) {
  std::string path = base;
  for (const auto& part : components) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += part;
  }
  // An empty result is handed back as a new string rather than assigned into
  // path: GCC 12, optimising, inlines that assignment after the appends and
  // warns (-Wrestrict), wrongly, that copying "." may overlap path's buffer.
  if (path.empty()) return std::string(".");
  return path;
}

namespace {

// Applies "." and ".." to components below a drive root; ".." stops at the root.
std::vector<std::string> normalise_below_root(std::vector<std::string> components) {
  std::vector<std::string> result;
  for (auto& part : components) {
    if (part == ".") continue;
    if (part == "..") {
      if (!result.empty()) result.pop_back();
      continue;
    }
    result.push_back(std::move(part));
  }
  return result;
}

bool entry_exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The first entry of the directory equal to the name without regard to case,
// in byte order so the choice does not depend on the directory's order.
std::optional<std::string> find_case_insensitive(const std::string& directory, const std::string& name) {
  std::optional<std::string> best;
  const bool listed = for_each_entry(directory.c_str(), [&](const DirEntry& entry) {
    if (iequals(entry.name, name) && (!best || entry.name < *best)) best = std::string(entry.name);
  });
  if (!listed) return std::nullopt;
  return best;
}

// A path on a mapped drive: "\..." from its root, anything else from the
// drive's own current directory.
PathStart on_drive(const DriveTable& table, int drive, std::string_view rest) {
  PathStart start;
  start.drive = drive;
  start.base = *table.roots[static_cast<std::size_t>(drive)];
  std::vector<std::string> components;
  if (rest.empty() || !is_separator(rest.front())) components = table.cwd[static_cast<std::size_t>(drive)];
  for (auto& part : split_components(rest)) components.push_back(std::move(part));
  start.components = normalise_below_root(std::move(components));
  return start;
}

}  // namespace

std::optional<PathStart> locate(std::string_view path) {
  const auto& table = drive_table();
  if (has_drive(path)) {
    const int drive = drive_of(path);
    if (!table.roots[static_cast<std::size_t>(drive)]) return std::nullopt;
    return on_drive(table, drive, path.substr(2));
  }
  PathStart start;
  if (!path.empty() && path.front() == '/') {
    start.base = "/";
    start.components = split_components(path);
    return start;
  }
  if (table.current != 0) return on_drive(table, table.current, path);
  start.base = (!path.empty() && is_separator(path.front())) ? "/" : "";
  start.components = split_components(path);
  return start;
}

std::vector<std::string> match_components(const std::string& base, const std::vector<std::string>& components) {
  std::vector<std::string> found;
  found.reserve(components.size());
  bool matching = true;
  std::string directory = base;
  for (const auto& part : components) {
    std::string name = part;
    if (matching && part != "." && part != "..") {
      const std::string exact = join_native(directory, {part});
      if (!entry_exists(exact)) {
        if (auto other = find_case_insensitive(directory, part)) {
          name = *other;
        } else {
          matching = false;
        }
      }
    }
    found.push_back(name);
    directory = join_native(directory, {name});
  }
  return found;
}

}  // namespace detail

bool has_drive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

int drive_of(std::string_view path) {
  if (!has_drive(path)) return 0;
  return ascii_upper(path[0]) - 'A' + 1;
}

std::optional<std::string> resolve(std::string_view path) {
  const auto start = detail::locate(path);
  if (!start) return std::nullopt;
  return detail::join_native(start->base, detail::match_components(start->base, start->components));
}

std::string native_path(std::string_view path) {
  if (auto resolved = resolve(path)) return *resolved;
  std::string text(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

bool exists(std::string_view path) {
  const auto native = resolve(path);
  struct stat info {};
  return native && ::stat(native->c_str(), &info) == 0;
}

bool is_existing_directory(std::string_view path) {
  const auto native = resolve(path);
  struct stat info {};
  return native && ::stat(native->c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

// Runs one file change through the fault seam: the seam may fail it instead,
// or end the process right after it.
template <typename Change>
int seamed_change(Change change) {
  if (const int error = fault::begin_change(); error != 0) {
    errno = error;
    return -1;
  }
  const int result = change();
  const int saved = errno;
  fault::end_change();
  errno = saved;
  return result;
}

// The native name a new name gets: its directory matched as existing
// directories are, its last component as written. Nothing for a path on an
// unmapped drive or without a name.
std::optional<std::string> new_name_target(std::string_view to) {
  const auto start = detail::locate(to);
  if (!start || start->components.empty()) return std::nullopt;
  std::vector<std::string> parent(start->components.begin(), start->components.end() - 1);
  const std::string directory = detail::join_native(start->base, detail::match_components(start->base, parent));
  return detail::join_native(directory, {start->components.back()});
}

}  // namespace

int remove(std::string_view path) {
  const auto native = resolve(path);
  if (!native) {
    errno = ENOENT;
    return -1;
  }
  return seamed_change([&] { return ::unlink(native->c_str()); });
}

int rename(std::string_view from, std::string_view to) {
  const auto source = resolve(from);
  const auto target = new_name_target(to);
  if (!source || !target) {
    errno = ENOENT;
    return -1;
  }
  if (const auto existing = resolve(to)) {
    struct stat old_info {
    }, new_info{};
    if (::stat(existing->c_str(), &new_info) == 0) {
      const bool same_file = ::stat(source->c_str(), &old_info) == 0 && old_info.st_dev == new_info.st_dev &&
                             old_info.st_ino == new_info.st_ino;
      if (!same_file) {
        errno = EEXIST;
        return -1;
      }
    }
  }
  return seamed_change([&] { return std::rename(source->c_str(), target->c_str()); });
}

int rename_exact(std::string_view from, std::string_view to) {
  const auto source = resolve(from);
  const auto target = new_name_target(to);
  if (!source || !target) {
    errno = ENOENT;
    return -1;
  }
  return seamed_change([&] {
    const int result = ::renameat2(AT_FDCWD, source->c_str(), AT_FDCWD, target->c_str(), RENAME_NOREPLACE);
    if (result == 0 || errno != EINVAL) return result;
    // A file system without the no-replace rename: test, then rename.
    struct stat info {};
    if (::lstat(target->c_str(), &info) == 0) {
      errno = EEXIST;
      return -1;
    }
    return std::rename(source->c_str(), target->c_str());
  });
}

}  // namespace dos
