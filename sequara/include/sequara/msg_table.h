// The message table of one run: a slot for every message of the area (numbers
// 1 to 32767, all that 16-bit links can address), kept in number order and
// found by number, filled from the headers of the area's messages. Its cost
// follows the messages there, not the highest number. Every later step reads
// and changes this table; files change only at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "msgbase/message_files.h"

namespace sequara {

constexpr int kMaxMessages = msgbase::kMaxMessageNumber;

enum class SlotState : std::uint8_t {
  kEmpty,   // no message of this number
  kExists,  // read and alive
  kKilled,  // to be deleted: killed by a phase, or unreadable
};

struct MsgSlot {
  std::int16_t old_number = 0;  // the slot's number; 0 for an empty slot
  std::int16_t new_number = 0;  // the number it will have; 0 for an unreadable message
  std::int32_t day_number = 0;
  std::int16_t next_reply = 0;  // as read, then the value to be written
  std::int16_t reply_to = 0;    // as read, then the value to be written
  std::uint16_t attribute = 0;  // as read
  SlotState state = SlotState::kEmpty;
  bool changed = false;     // its links are to be written
  std::string file_name;    // the file as listed (the name it was read from)
  std::uint64_t inode = 0;  // the file's inode, so a later step knows it is the same file,
  std::uint64_t birth = 0;  // and when it was made (inode numbers are used again)

  bool alive() const { return state == SlotState::kExists; }
  bool killed() const { return state == SlotState::kKilled; }
  void kill() {
    state = SlotState::kKilled;
    changed = false;
  }
};

class MsgTable {
 public:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  // The slot of a number (1 to kMaxMessages), made empty when the table has
  // none yet. Slots are made in rising order while filling, which appends.
  MsgSlot& operator[](int number);
  // The slot of a number; an empty slot for a number without one.
  const MsgSlot& operator[](int number) const;

  // The largest number of a message read successfully; 0 when none was.
  int highest() const { return highest_; }
  void set_highest(int highest) { highest_ = highest; }

  // True when the link value names a slot: 1 <= v <= highest.
  bool names_slot(int value) const { return value >= 1 && value <= highest_; }

  // The slots numbered 1 to highest, in number order: positions 0 to
  // count() - 1 (slots above highest are unreadable messages no step visits).
  std::size_t count() const;
  int number_at(std::size_t position) const { return numbers_[position]; }
  MsgSlot& slot_at(std::size_t position) { return slots_[position]; }
  const MsgSlot& slot_at(std::size_t position) const { return slots_[position]; }
  // The position of a number's slot, or kNone when it has none.
  std::size_t position_of(int number) const;

 private:
  std::vector<int> numbers_;    // rising
  std::vector<MsgSlot> slots_;  // slots_[i] is the slot of numbers_[i]
  int highest_ = 0;
};

// What filling the table found besides the messages.
struct FillResult {
  std::vector<std::string> unreadable;  // messages whose header could not be read
  int above_limit = 0;                  // files numbered above 32767, left alone
  std::vector<std::string> not_plain;   // 0005.MSG, 12X.MSG, a second 5.msg beside 5.MSG: left alone
};

// Fills the table from the listed regular files named by a message number
// (1 to 32767, "%d.MSG" in any case), in number order. An unreadable message
// ("Error opening '%s'\n" / "Error reading '%s'\n" on `out`) is killed with
// new number 0 and named in the result, so the run can refuse to go on.
// Files of other names are left out (and counted).
FillResult fill_table(MsgTable& table, const msgbase::MessageDirectory& directory, std::FILE* out);

}  // namespace sequara
