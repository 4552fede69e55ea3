/*
 * Searches a directory by DOS wildcard and attribute mask, handing out one match per call.
 * find_first() reads all matches into a single process-wide list and returns the first through
 * find_next(), which moves along that list. A new find_first() drops the earlier search. Running
 * out of entries or failing to start clears the list and gives -1 with ENOENT, so further
 * find_next() calls fail until a new search starts.
 */
#include "common/find.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

#include "common/ascii.h"
#include "common/dir_entries.h"
#include "common/dos_path.h"
#include "common/dos_time.h"

namespace dos {

namespace {

// Name field match: "?" takes one character or the end of the field, "*" the
// rest of the field.
bool field_match(std::string_view pattern, std::string_view field) {
  std::size_t at = 0;
  for (char p : pattern) {
    if (p == '*') return true;
    if (p == '?') {
      if (at < field.size()) ++at;
      continue;
    }
    if (at >= field.size() || ascii_upper(field[at]) != ascii_upper(p)) return false;
    ++at;
  }
  return at == field.size();
}

void split_name(std::string_view name, std::string_view& base, std::string_view& extension) {
  // The last dot divides the name: "A.TAR.GZ" has the extension "GZ", and ".profile" has an empty
  // base. A name without a dot has an empty extension, so "*.*" matches "README", while a bare "*"
  // does not match "A.TXT".
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    base = name;
    extension = {};
  } else {
    base = name.substr(0, dot);
    extension = name.substr(dot + 1);
  }
}

// The single search under way: the matching entries, read when it started.
struct Search {
  bool active = false;
  std::vector<FindRecord> entries;
  std::size_t next = 0;
};

Search& search() {
  static Search state;
  return state;
}

int fail_search() {
  Search& state = search();
  state = Search{};
  errno = ENOENT;
  return -1;
}

std::optional<FindRecord> describe(int dir_fd, const char* name, unsigned mask) {
  struct stat info {};
  if (::fstatat(dir_fd, name, &info, 0) != 0) return std::nullopt;  // dangling link, vanished
  FindRecord record;
  if (S_ISDIR(info.st_mode)) {
    record.attribute = kAttrDirectory;
  } else if (S_ISREG(info.st_mode)) {
    record.attribute = kAttrArchive;
  } else {
    return std::nullopt;
  }
  if (name[0] == '.') record.attribute |= kAttrHidden;
  if ((info.st_mode & S_IWUSR) == 0) record.attribute |= kAttrReadOnly;
  // Hidden, system and directory entries must have each of those bits in the mask: a directory
  // named ".cfg" needs both hidden and directory. The read-only and archive bits never exclude an
  // entry.
  const unsigned special = record.attribute & (kAttrHidden | kAttrSystem | kAttrDirectory);
  if ((special & ~mask) != 0) return std::nullopt;
  const DosDateTime stamp = to_dos_date_time(info.st_mtime);
  record.write_date = stamp.date;
  record.write_time = stamp.time;
  // The record's size has 32 bits, so a 5 GiB file is reported as 4294967295 instead of wrapping
  // round to 1 GiB.
  record.size = info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(info.st_size);
  record.name = name;
  return record;
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
  std::string_view pattern_base, pattern_ext, name_base, name_ext;
  split_name(pattern, pattern_base, pattern_ext);
  split_name(name, name_base, name_ext);
  return field_match(pattern_base, name_base) && field_match(pattern_ext, name_ext);
}

int find_first(std::string_view pattern, unsigned attribute_mask, FindRecord& record) {
  Search& state = search();
  state = Search{};
  std::size_t cut = pattern.find_last_of("\\/:");
  // The separator stays with the directory part, so "\*.TXT" searches "\" and "C:*.TXT" searches
  // "C:", not an empty path.
  const std::string_view directory = cut == std::string_view::npos ? std::string_view{} : pattern.substr(0, cut + 1);
  const std::string_view name_pattern = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
  if (name_pattern.empty()) return fail_search();
  const auto native = resolve(directory);
  if (!native) return fail_search();
  const int dir = ::open(native->empty() ? "." : native->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return fail_search();
  // The descriptor must stay open through the scan because describe() looks names up relative to
  // it. Afterwards the list stands alone: files the caller creates or deletes between calls do not
  // change it.
  for_each_entry(dir, [&](const DirEntry& entry) {
    if (!wildcard_match(name_pattern, entry.name)) return;
    if (auto found = describe(dir, entry.name.data(), attribute_mask)) state.entries.push_back(*found);
  });
  ::close(dir);
  state.active = true;
  return find_next(record);
}

int find_next(FindRecord& record) {
  Search& state = search();
  if (!state.active || state.next >= state.entries.size()) return fail_search();
  record = state.entries[state.next++];
  errno = 0;
  return 0;
}

// When continuing, the pattern and mask are ignored and those of the search under way hold. Every
// record carries the directory or archive bit, so a return of 0 can only mean that nothing was
// found.
unsigned find_name(std::string_view pattern, bool continue_search, unsigned attribute_mask, std::string& name) {
  FindRecord record;
  const int result = continue_search ? find_next(record) : find_first(pattern, attribute_mask, record);
  if (result != 0) {
    name.clear();
    return 0;
  }
  name = record.name;
  return record.attribute;
}

}  // namespace dos
