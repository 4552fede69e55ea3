/*
 * Lists the message files of the current directory once and answers later lookups from that
 * snapshot. Entries matching *.MSG are split into regular files and others, both counted under
 * their upper-case names, since several names may differ only in case. file_for turns a formed
 * name into the spelling that is there, and read_message_header opens the file through it.
 */
#include "msgbase/message_files.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/ascii.h"
#include "common/dir_entries.h"
#include "common/dos_path.h"
#include "common/find.h"

namespace msgbase {

// Takes leading digits only: "12AB.MSG" gives 12 and "X.MSG" gives 0. Stopping at the first value
// over the limit keeps the int from overflowing.
int message_number_of(std::string_view name) {
  int number = 0;
  for (char c : name) {
    if (c < '0' || c > '9') break;
    number = number * 10 + (c - '0');
    if (number > kMaxMessageNumber) return kMaxMessageNumber + 1;
  }
  return number;
}

std::string reading_name(int number) { return std::to_string(number) + ".MSG"; }

std::string rewriting_name(int number) { return std::to_string(number) + ".msg"; }

// Accepts digits without a leading zero, then the extension in either case: "5.msg" passes, while
// "05.MSG", "0.MSG" and ".MSG" do not.
bool is_formed_message_name(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == 0 || dot == std::string_view::npos || name[0] == '0') return false;
  for (std::size_t i = 0; i < dot; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return dos::iequals(name.substr(dot), ".MSG");
}

MessageDirectory MessageDirectory::list() {
  MessageDirectory directory;
  const auto here = dos::resolve("");
  const int dir = ::open(here ? here->c_str() : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory that cannot be opened looks the same to the caller as one without messages.
  if (dir < 0) return directory;
  dos::for_each_entry(dir, [&](const dos::DirEntry& found) {
    const std::string_view name = found.name;
    if (name.front() == '.' || !dos::wildcard_match("*.MSG", name)) return;
    // Not followed: a link is judged as itself, never by what it points at.
    // The directory says what each entry is on most file systems; only
    // where it does not is the entry looked at.
    bool regular = found.type == DT_REG;
    std::uint64_t inode = found.inode;
    if (found.type == DT_UNKNOWN) {
      struct stat info {};
      if (::fstatat(dir, name.data(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
      regular = S_ISREG(info.st_mode);
      inode = static_cast<std::uint64_t>(info.st_ino);
    }
    if (!regular) {
      directory.not_regular_.emplace_back(name);
      ++directory.others_by_upper_name_[dos::to_upper(name)];
      return;
    }
    // The index is taken before names_ grows, so it is the place the name gets on the next line;
    // swapping the two would leave each index one too high.
    directory.by_upper_name_[dos::to_upper(name)].push_back(directory.names_.size());
    directory.names_.emplace_back(name);
    directory.entries_.push_back({std::string(name), message_number_of(name), inode});
  });
  ::close(dir);
  std::sort(directory.not_regular_.begin(), directory.not_regular_.end());
  return directory;
}

// Links, directories and the like count too, whereas files_named gives regular files only.
std::size_t MessageDirectory::entries_named(std::string_view name) const {
  const std::string upper = dos::to_upper(name);
  std::size_t count = 0;
  if (const auto it = by_upper_name_.find(upper); it != by_upper_name_.end()) count += it->second.size();
  if (const auto it = others_by_upper_name_.find(upper); it != others_by_upper_name_.end()) count += it->second;
  return count;
}

std::vector<std::string> MessageDirectory::files_named(std::string_view name) const {
  std::vector<std::string> files;
  if (const auto it = by_upper_name_.find(dos::to_upper(name)); it != by_upper_name_.end())
    for (std::size_t index : it->second) files.push_back(names_[index]);
  std::sort(files.begin(), files.end());
  return files;
}

void report_not_regular(const MessageDirectory& directory, std::FILE* out) {
  const auto& others = directory.not_regular();
  if (others.empty()) return;
  std::fprintf(out, "Left alone %zu entr%s named like a message but not a regular file, such as '%s'\n", others.size(),
               others.size() == 1 ? "y" : "ies", others.front().c_str());
}

// An exact match wins, then the lowest name in byte order, so the order of the directory does not
// matter: for "5.MSG", "5.Msg" is chosen over "5.msg". A name not listed comes back unchanged.
std::string MessageDirectory::file_for(std::string_view formed) const {
  const auto it = by_upper_name_.find(dos::to_upper(formed));
  if (it == by_upper_name_.end()) return std::string(formed);
  const std::string* best = nullptr;
  for (std::size_t index : it->second) {
    const std::string& name = names_[index];
    if (name == formed) return name;
    if (best == nullptr || name < *best) best = &name;
  }
  return *best;
}

std::optional<MsgHeader> read_message_header(const MessageDirectory& directory, int number, std::FILE* out) {
  const std::string name = reading_name(number);
  const HeaderRead read = read_header(directory.file_for(name));
  switch (read.status) {
    case HeaderReadStatus::kOk: return read.header;
    case HeaderReadStatus::kCannotOpen: std::fprintf(out, "Error opening '%s'\n", name.c_str()); break;
    case HeaderReadStatus::kCannotRead: std::fprintf(out, "Error reading '%s'\n", name.c_str()); break;
  }
  return std::nullopt;
}

}  // namespace msgbase
