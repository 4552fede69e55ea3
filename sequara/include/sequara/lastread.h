// Moving the last-read pointers of the sysop (LASTREA?, LASTREAD.BBS) and of
// the users (USER.BBS, USER.DAT) to the new number of the last surviving
// message at or below each pointer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sequara/journal.h"
#include "sequara/msg_table.h"

namespace sequara {

// The three mapping rules over the table after renumbering.
class PointerMap {
 public:
  explicit PointerMap(const MsgTable& table);

  // LASTREA? and LASTREAD.BBS: never message 1; 1 and below become 0.
  std::int16_t sysop(std::int16_t v) const;
  // USER.BBS: a pointer beyond highest goes to the last alive message.
  std::int16_t user_bbs(std::int16_t v) const;
  // USER.DAT: a pointer beyond highest becomes 0.
  std::int16_t user_dat(std::int16_t v) const;

 private:
  // The highest alive number k with 1 <= k <= limit (limit <= highest), or 0.
  int last_alive_at_or_below(int limit) const;

  const MsgTable& table_;
  std::vector<int> alive_;  // the numbers of the living messages, rising
};

// The pointer changes of the files of one kind, worked out from their bytes
// before anything is written: a journal step for every file that changes.
struct PointerPlan {
  std::vector<Step> steps;
  bool failed = false;  // a file that is there could not be opened for writing (reported)
};

// The sysop's LASTREA? files of the current directory.
PointerPlan update_sysop_lastread(const PointerMap& map, bool quiet, std::FILE* out);

// LASTREAD.BBS of the current directory.
PointerPlan update_velmora_lastread(const PointerMap& map, bool quiet, std::FILE* out);

// USER.BBS (Opus 1.0x) or USER.DAT (Opus 1.1) of the current directory, for
// the area number; the steps name the current directory natively, as they
// are made from the area.
PointerPlan update_opus10_users(const PointerMap& map, int area, std::FILE* out);
PointerPlan update_opus11_users(const PointerMap& map, int area, std::FILE* out);

// Says that a pointer or user file is too large to be one.
void say_too_large(const std::string& name, std::FILE* out);

// The path of a pointer step's file, from the area.
std::string pointer_step_path(const Step& step);

}  // namespace sequara
