// The line grammar of AREAS.BBS: comment lines, the header (origin) line, and
// area lines of a location word and a tag word.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace msgbase {

// A line is read in pieces of at most this many characters.
constexpr std::size_t kAreasBbsLineLimit = 255;

// ";" or "-" in column 1.
bool is_areas_bbs_comment(std::string_view line);

// The next word from `pos` on, moving `pos` past it; empty when the line has
// no more words. Blanks and "#" are skipped before a word; a "#" inside or at
// the end of a word belongs to it. A carriage return, zero byte or Ctrl-Z as
// the next character ends the line's words.
std::string_view next_areas_bbs_word(std::string_view line, std::size_t& pos);

// The words of an area line, as written.
struct AreasBbsLine {
  std::string location;
  std::string tag;  // empty when the line has none
};

// Feeds the lines of the file one after the other; gives the words of the
// lines that name areas. Comments and lines without a first word give
// nothing, and the first other line is the header line, skipped whatever it
// holds.
class AreasBbsGrammar {
 public:
  std::optional<AreasBbsLine> take(std::string_view line);

 private:
  bool header_seen_ = false;
};

}  // namespace msgbase
