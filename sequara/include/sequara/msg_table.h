// The message table of one run: a slot for every message number 1 to 2048,
// indexed by the number, filled from the headers of the area's messages.
// Every later step reads and changes this table; files change only at the end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "msgbase/message_files.h"

namespace sequara {

constexpr int kMaxMessages = 2048;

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
  bool changed = false;         // its links are to be written
  std::string file_name;        // the file as listed (the name it was read from)

  bool alive() const { return state == SlotState::kExists; }
  bool killed() const { return state == SlotState::kKilled; }
  void kill() {
    state = SlotState::kKilled;
    changed = false;
  }
};

class MsgTable {
 public:
  // Slots 1 to kMaxMessages (slot 0 is never used).
  MsgSlot& operator[](int number) { return slots_[static_cast<std::size_t>(number)]; }
  const MsgSlot& operator[](int number) const { return slots_[static_cast<std::size_t>(number)]; }

  // The largest number of a message read successfully; 0 when none was.
  int highest() const { return highest_; }
  void set_highest(int highest) { highest_ = highest; }

  // True when the link value names a slot: 1 <= v <= highest.
  bool names_slot(int value) const { return value >= 1 && value <= highest_; }

 private:
  std::array<MsgSlot, kMaxMessages + 1> slots_{};
  int highest_ = 0;
};

// Fills the table from the listed messages, in the order found: numbers 1 to
// 2048 only; a number listed under several names is read for each. An unreadable
// message ("Error opening '%s'\n" / "Error reading '%s'\n" on `out`) is killed
// with new number 0.
void fill_table(MsgTable& table, const msgbase::MessageDirectory& directory, std::FILE* out);

}  // namespace sequara
