#include "corvane/area_table.h"

#include <new>

#include "common/ascii.h"
#include "common/dos_file.h"
#include "common/dos_path.h"
#include "corvane/area_lookup.h"
#include "corvane/limits.h"
#include "msgbase/area_dir.h"
#include "msgbase/areas_bbs.h"
#include "msgbase/text_lines.h"

namespace corvane {

const AreaEntry* AreaTable::find_tag(std::string_view tag) const {
  for (const AreaEntry& entry : entries)
    if (dos::iequals(entry.tag, tag)) return &entry;
  return nullptr;
}

namespace {

class FileCloser {
 public:
  explicit FileCloser(std::FILE* file) : file_(file) {}
  ~FileCloser() { std::fclose(file_); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  std::FILE* file_;
};

// A location that begins with "/" is a Linux path: Linux names have a case,
// so it is kept as written (a directory whose case differs is still found, as
// every name is).
bool is_linux_path(std::string_view location) { return !location.empty() && location.front() == '/'; }

// The directory of an area line's location, or nothing when the line is to be
// ignored (the reason has been printed).
std::optional<std::string> location_directory(std::string location, std::FILE* out) {
  if (!location.empty() && location.back() == '\\') location.pop_back();
  if (!is_linux_path(location)) dos::upper_in_place(location);
  if (msgbase::is_directory(location)) return location;
  return resolve_opus_number(location, true, out);
}

void read_areas(std::FILE* file, std::string_view name, AreaTable& table, std::FILE* out) {
  msgbase::AreasBbsGrammar grammar;
  std::string line;
  while (msgbase::read_text_line(file, msgbase::kAreasBbsLineLimit, line)) {
    const auto area = grammar.take(line);
    if (!area) continue;
    if (area->location.size() > kMaxAreaText || area->tag.size() > kMaxAreaText) {
      const std::string& long_text = area->location.size() > kMaxAreaText ? area->location : area->tag;
      std::fprintf(out, "Area text '%s' is longer than %zu characters, ignoring this line\n", long_text.c_str(),
                   kMaxAreaText);
      continue;
    }
    auto directory = location_directory(area->location, out);
    if (!directory || area->tag.empty()) continue;
    if (table.entries.size() == kMaxAreas) {
      std::fprintf(out, "More than %zu areas in '%.*s', only the first %zu are used\n", kMaxAreas,
                   static_cast<int>(name.size()), name.data(), kMaxAreas);
      return;
    }
    table.entries.push_back({std::move(*directory), dos::to_upper(area->tag)});
  }
}

}  // namespace

AreaTableStatus load_area_table(std::string_view name, AreaTable& table, std::FILE* out) {
  table.entries.clear();
  if (dos::is_existing_directory(name)) return AreaTableStatus::kCannotOpen;  // opens, but holds no lines
  std::FILE* file = dos::fopen(name, "r");
  if (file == nullptr) return AreaTableStatus::kCannotOpen;
  FileCloser closer(file);
  try {
    table.entries.reserve(kMaxAreas);
    read_areas(file, name, table, out);
  } catch (const std::bad_alloc&) {
    table.entries.clear();
    return AreaTableStatus::kOutOfMemory;
  }
  return AreaTableStatus::kLoaded;
}

}  // namespace corvane
