#include "tessaron/placing.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "common/ascii.h"
#include "common/dir_entries.h"
#include "common/dos_file.h"
#include "common/fault_seam.h"
#include "tessaron/staging.h"

namespace tessaron {

namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The names of the current directory, upper case: a name counts as taken in
// any case.
std::set<std::string> destination_names() {
  std::set<std::string> names;
  dos::for_each_entry("", [&](const dos::DirEntry& entry) { names.insert(dos::to_upper(entry.name)); });
  return names;
}

// The entry of the current directory equal to a name in any case, exact first.
std::optional<std::string> existing_entry(const std::string& name) {
  struct stat info {};
  if (::lstat(name.c_str(), &info) == 0) return name;
  std::optional<std::string> found;
  dos::for_each_entry("", [&](const dos::DirEntry& entry) {
    if (dos::iequals(entry.name, name) && (!found || entry.name < *found)) found = std::string(entry.name);
  });
  return found;
}

// True when the current directory holds this very file under some name.
bool placed_already(const struct stat& file) {
  bool found = false;
  dos::for_each_entry("", [&](const dos::DirEntry& entry) {
    struct stat info {};
    if (!found && ::lstat(entry.name.data(), &info) == 0 && info.st_dev == file.st_dev && info.st_ino == file.st_ino)
      found = true;
  });
  return found;
}

// Renames a member out of the staging directory into the current directory,
// through the fault seam; never replaces unless `replace`.
int move_member(const std::string& from, const std::string& to, bool replace) {
  if (const int error = dos::fault::begin_change(); error != 0) {
    errno = error;
    return -1;
  }
  int result = 0;
  if (replace) {
    result = ::rename(from.c_str(), to.c_str());
  } else {
    result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (result != 0 && errno == EINVAL) {
      // A file system without the no-replace rename: a link fails on a taken name.
      result = ::link(from.c_str(), to.c_str());
      if (result == 0) ::unlink(from.c_str());
    }
  }
  const int saved = errno;
  dos::fault::end_change();
  errno = saved;
  return result;
}

// Where a packet's free name starts: its own number plus one when it is
// eight hex digits, else the clock's seconds.
std::uint32_t first_candidate(const std::string& name) {
  const auto dot = name.rfind('.');
  const std::string stem = name.substr(0, dot);
  if (stem.size() == 8 && std::all_of(stem.begin(), stem.end(), is_hex_digit))
    return static_cast<std::uint32_t>(std::stoul(stem, nullptr, 16)) + 1;
  return static_cast<std::uint32_t>(std::time(nullptr));
}

// The first free eight-hex-digit name from `start` on, with the member's own
// extension.
template <typename Taken>
std::string free_packet_name(std::uint32_t start, const std::string& extension, Taken is_taken) {
  for (std::uint64_t step = 0; step <= 0xFFFFFFFFu; ++step) {
    char stem[9];
    std::snprintf(stem, sizeof stem, "%08X", static_cast<unsigned>(start + static_cast<std::uint32_t>(step)));
    const std::string candidate = stem + extension;
    if (!is_taken(candidate)) return candidate;
  }
  return {};
}

}  // namespace

std::optional<std::vector<StagedMember>> staged_members(const std::string& directory) {
  std::vector<StagedMember> members;
  const bool listed = dos::for_each_entry(directory.c_str(), [&](const dos::DirEntry& entry) {
    const std::string name(entry.name);
    struct stat info {};
    StagedMember member{name, false, 0};
    if (::lstat((directory + "/" + name).c_str(), &info) == 0) {
      member.regular = S_ISREG(info.st_mode);
      member.size = static_cast<std::uint64_t>(info.st_size);
    }
    members.push_back(std::move(member));
  });
  if (!listed) return std::nullopt;
  std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return members;
}

std::uint64_t total_size(const std::vector<StagedMember>& members) {
  std::uint64_t total = 0;
  for (const auto& member : members)
    if (member.regular) total += member.size;
  return total;
}

bool is_packet_name(const std::string& name) {
  if (name.size() < 5 || name.front() == '.' || !dos::iequals(name.substr(name.size() - 4), ".PKT")) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

PlaceResult place_members(const std::string& members_dir, PlaceMode mode, std::FILE* out,
                          const std::optional<FileIdentity>& never_replace) {
  PlaceResult result;
  const auto members = staged_members(members_dir);
  if (!members) {
    if (errno != ENOENT) result.error = errno;  // no m/: nothing left to place
    return result;
  }
  std::set<std::string> taken = destination_names();
  // A member gets the mode a file this process makes gets, whatever bits the
  // archive gave it (no program bits, no set-user-ID).
  const mode_t mask = ::umask(0);
  ::umask(mask);
  for (const auto& member : *members) {
    const std::string from = members_dir + "/" + member.name;
    // A stop between the link and the unlink of a placing without the
    // no-replace rename leaves the member in place and here: it is placed.
    if (struct stat own{}; ::lstat(from.c_str(), &own) == 0 && own.st_nlink > 1 && placed_already(own)) {
      if (unlink_native(from) != 0) {
        result.error = errno;
        return result;
      }
      continue;
    }
    // Archivers do not sync what they write: a member's bytes are made
    // durable before its name appears, so a power cut never leaves a packet
    // cut short whose bundle is already deleted. A member that cannot be
    // synced stays here for the next run. Its mode is set first, so that one
    // the archive made unreadable can be opened.
    ::fchmodat(AT_FDCWD, from.c_str(), 0666 & ~mask, AT_SYMLINK_NOFOLLOW);
    const int fd = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const bool synced = fd >= 0 && dos::fault::fsync(fd) == 0;
    const int error = errno;
    if (fd >= 0) ::close(fd);
    if (!synced) {
      result.error = error;
      return result;
    }
    std::string target = member.name;
    bool replace = false;
    if (mode == PlaceMode::Overwrite) {
      if (const auto existing = existing_entry(member.name)) {
        struct stat info {};
        if (::lstat(existing->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
          std::fprintf(out, "Error: %s is a directory; member %s is not unpacked.\n", printable(*existing).c_str(),
                       printable(member.name).c_str());
          result.kept_out.push_back(member.name);
          continue;
        }
        struct stat followed {};
        if (never_replace && ::stat(existing->c_str(), &followed) == 0 && followed.st_dev == never_replace->device &&
            followed.st_ino == never_replace->inode) {
          std::fprintf(out, "Error: %s is the configuration file in use; member %s is not unpacked.\n",
                       printable(*existing).c_str(), printable(member.name).c_str());
          result.kept_out.push_back(member.name);
          continue;
        }
        target = *existing;
        replace = true;
      }
    }
    for (;;) {
      const bool name_taken = !replace && taken.contains(dos::to_upper(target));
      if (!name_taken) {
        if (move_member(from, target, replace) == 0) {
          taken.insert(dos::to_upper(target));
          break;
        }
        if (errno != EEXIST) {
          result.error = errno;
          return result;
        }
        taken.insert(dos::to_upper(target));  // made by someone else since the directory was read
        if (mode == PlaceMode::Overwrite) {
          replace = true;
          continue;
        }
      }
      if (mode == PlaceMode::Keep) {
        std::fprintf(out, "Error: %s exists; member %s is not unpacked (-O replaces it).\n",
                     printable(existing_entry(target).value_or(target)).c_str(), printable(member.name).c_str());
        result.kept_out.push_back(member.name);
        break;
      }
      const std::string extension = member.name.substr(member.name.rfind('.'));
      const std::string free_name = free_packet_name(first_candidate(target), extension, [&](const std::string& name) {
        return taken.contains(dos::to_upper(name));
      });
      if (free_name.empty()) {
        result.error = ENOSPC;
        return result;
      }
      std::fprintf(out, "Packet %s is placed as %s: its name is taken.\n", printable(member.name).c_str(),
                   free_name.c_str());
      target = free_name;
    }
  }
  // The new names, before the bundle is deleted.
  if (!dos::sync_directory("")) result.unsynced = errno;
  return result;
}

}  // namespace tessaron
