// Lines of the sysop name work file FIDOUSER.$$1: the sysop's name turned
// round (last name first), the address and a score of how good a contact the
// entry is. 65 characters per line:
//   columns  1-40  sort name, left-aligned, cut at 40
//   columns 41-53  address text, right-aligned ("zone:net" or "net")
//   column  54     "/"
//   columns 55-60  node, left-aligned
//   columns 61-65  score, right-aligned
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "grimvale/line_builder.h"

namespace grimvale::sysop {

inline constexpr std::size_t kSortNameColumns = 40;
inline constexpr std::size_t kWorkLineLength = 65;  // without the line end
inline constexpr std::size_t kListLineLength = 60;  // FIDOUSER.LST keeps columns 1-60

// "jOHN_q_PUBLIC" -> "Public, John Q". Nothing for a name of more than four
// "_"-separated parts or of empty parts only.
std::optional<std::string> sort_name(std::string_view sysop_field);
// The same appended to a line; false (and nothing appended) when there is no
// sort name.
bool append_sort_name(LineBuilder& out, std::string_view sysop_field);

struct ScoreInput {
  int line_type = 0;  // 0 Node, 1 Zone, 2 Region, 3 Host, 4 Hub, 5 Point
  std::int16_t node = 0;
  std::int16_t own_zone = -1;  // this system's zone, -1 when unknown
  std::int16_t zone = 0;       // the line's zone
  std::int16_t net = 0;
  std::int16_t baud = 0;
  std::string_view flags;  // case-sensitive substring tests
  bool hold_pvt_or_redirected = false;
};

std::int16_t score(const ScoreInput& in);

// True when the line's zone is one this system's own zone would list under
// `userlist`: the own zone is unknown, or the zones agree.
bool in_own_zone(std::int16_t own_zone, std::int16_t zone);

// "zone:net" for a line of another zone than this system's (when known), else "net".
std::string address_text(std::int16_t own_zone, std::int16_t zone, std::int16_t net);
void append_address_text(LineBuilder& out, std::int16_t own_zone, std::int16_t zone, std::int16_t net);

// One work file line with its LF.
std::string work_line(std::string_view sort_name, std::string_view address, std::int16_t node, std::int16_t score);
void append_work_line(LineBuilder& out, std::string_view sort_name, std::string_view address, std::int16_t node,
                      std::int16_t score);
// The columns from 41 on and the LF, after a sort name already fitted to
// columns 1-40.
void append_work_line_tail(LineBuilder& out, std::string_view address, std::int16_t node, std::int16_t score);

// Room a work line needs in format_work_line's buffer.
inline constexpr std::size_t kWorkLineRoom = 96;
// The work file line of a nodelist sysop field and the entry's address and
// score, with its LF, into `out` (kWorkLineRoom bytes): what work_line gives
// for its sort name and address text, in one pass over fixed columns. Its
// size, or 0 when the field gives no sort name.
std::size_t format_work_line(char* out, std::string_view sysop_field, std::int16_t own_zone, std::int16_t zone,
                             std::int16_t net, std::int16_t node, std::int16_t score);

}  // namespace grimvale::sysop
