/*
 * Splits area list lines into a location and a tag. The first line that is neither a comment nor
 * without a word is swallowed as a header, so one grammar object must see the lines in file order.
 */
#include "msgbase/areas_bbs.h"

#include "msgbase/text_lines.h"

namespace msgbase {

bool is_areas_bbs_comment(std::string_view line) {
  return !line.empty() && (line.front() == ';' || line.front() == '-');
}

// A '#' is skipped only ahead of a word: "##A#B" gives "A#B".
std::string_view next_areas_bbs_word(std::string_view line, std::size_t& pos) {
  if (pos >= line.size()) return {};
  const char first = line[pos];
  if (first == '\r' || first == '\0' || first == kCtrlZ) return {};
  while (pos < line.size() && (is_blank(line[pos]) || line[pos] == '#')) ++pos;
  const std::size_t start = pos;
  while (pos < line.size() && !is_blank(line[pos])) ++pos;
  return line.substr(start, pos - start);
}

std::optional<AreasBbsLine> AreasBbsGrammar::take(std::string_view line) {
  if (is_areas_bbs_comment(line)) return std::nullopt;
  std::size_t pos = 0;
  const std::string_view location = next_areas_bbs_word(line, pos);
  if (location.empty()) return std::nullopt;
  if (!header_seen_) {
    header_seen_ = true;
    return std::nullopt;
  }
  AreasBbsLine area;
  area.location = std::string(location);
  area.tag = std::string(next_areas_bbs_word(line, pos));
  return area;
}

}  // namespace msgbase
