/*
 * Turns what the user typed for an area into a directory text by trying one meaning after another,
 * the first that fits winning. The number lookup also serves the area table loader, which is why
 * it can either explain a failure or leave that to its caller.
 */
#include "corvane/area_lookup.h"

#include <algorithm>

#include "msgbase/area_dir.h"

namespace corvane {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_digit); }

}  // namespace

std::optional<std::string> resolve_opus_number(std::string_view text, bool report, std::FILE* out) {
  // A string_view need not end in a zero byte, which %s requires.
  const std::string shown(text);
  if (text.size() > 2 || text.empty() || !is_digit(text.front())) {
    if (report) std::fprintf(out, "Directory '%s' doesn't exist, ignoring this line\n", shown.c_str());
    return std::nullopt;
  }
  int area = text.front() - '0';
  // A second character that is no digit is ignored: "12" gives area 12, "7a" gives area 7.
  if (text.size() == 2 && is_digit(text[1])) area = area * 10 + (text[1] - '0');
  const std::string file = msgbase::system_bbs_name(area);
  const msgbase::AreaRecordRead record = msgbase::read_area_record(file, msgbase::AreaGeneration::kOpus10);
  if (record.status == msgbase::AreaRecordStatus::kCannotOpen) {
    if (report) std::fprintf(out, "Fido area %s doesn't exist\n", file.c_str());
    return std::nullopt;
  }
  // A record shorter than kSystemBbsRecordSize counts as unreadable. From here on messages appear
  // even without `report`, since the area's file does exist.
  if (record.status != msgbase::AreaRecordStatus::kOk || record.bytes_read < msgbase::kSystemBbsRecordSize) {
    std::fprintf(out, "Can't read from %s\n", file.c_str());
    return std::nullopt;
  }
  std::string directory = record.msg_path;
  msgbase::drop_trailing_separator(directory);
  if (!directory.empty() && msgbase::is_directory(directory)) return directory;
  std::fprintf(out, "The message path '%s' doesn't exist\n", directory.c_str());
  return std::nullopt;
}

std::optional<std::string> resolve_area_argument(std::string_view text, const AreaTable& table,
                                                 msgbase::AreaGeneration generation, std::FILE* out) {
  // Must come first, or "12" under Opus 1.1 would be looked up as an Opus 1.0x area.
  if (generation == msgbase::AreaGeneration::kOpus11 && all_digits(text)) return std::string(text);
  // Failing here only means trying the tag next, so the messages for AREAS.BBS lines are turned
  // off.
  if (auto directory = resolve_opus_number(text, false, out)) return directory;
  if (const AreaEntry* entry = table.find_tag(text)) return entry->directory;
  if (msgbase::is_directory(text)) return std::string(text);
  std::fprintf(out, "Unknown Area Name '%.*s'\n", static_cast<int>(text.size()), text.data());
  return std::nullopt;
}

}  // namespace corvane
