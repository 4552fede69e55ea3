/*
 * Keeps message slots sorted by number in two parallel sequences and fills them from a directory
 * listing. Entry i of numbers_ belongs to entry i of slots_, so an insertion must go into both at
 * the same position; lookups are binary searches over numbers_. fill_table() chooses one file per
 * number, reads its header into the slot and finally sets the highest number, which limits what
 * count() covers.
 */
#include "sequara/msg_table.h"

#include <algorithm>

#include "sequara/day_number.h"
#include "sequara/file_changes.h"

namespace sequara {

// Creates the slot if the number is new. Ascending numbers, as fill_table() supplies them, take
// the short path at the end. A later insertion can invalidate the returned reference.
MsgSlot& MsgTable::operator[](int number) {
  if (numbers_.empty() || numbers_.back() < number) {
    numbers_.push_back(number);
    return slots_.emplace_back();
  }
  const auto at = std::lower_bound(numbers_.begin(), numbers_.end(), number);
  // Taken before the insertion, which invalidates `at`.
  const auto position = at - numbers_.begin();
  if (*at != number) {
    numbers_.insert(at, number);
    slots_.emplace(slots_.begin() + position);
  }
  return slots_[static_cast<std::size_t>(position)];
}

// Never adds a slot: an unknown number gives a shared empty one, so callers need no check of their
// own.
const MsgSlot& MsgTable::operator[](int number) const {
  static const MsgSlot empty;
  const std::size_t position = position_of(number);
  return position == kNone ? empty : slots_[position];
}

// Numbers above highest_ are left out: with 1, 2 and 5 stored and highest 2, the count is 2. That
// happens when the header of 5 could not be read.
std::size_t MsgTable::count() const {
  return static_cast<std::size_t>(std::upper_bound(numbers_.begin(), numbers_.end(), highest_) - numbers_.begin());
}

std::size_t MsgTable::position_of(int number) const {
  const auto at = std::lower_bound(numbers_.begin(), numbers_.end(), number);
  if (at == numbers_.end() || *at != number) return kNone;
  return static_cast<std::size_t>(at - numbers_.begin());
}

FillResult fill_table(MsgTable& table, const msgbase::MessageDirectory& directory, std::FILE* out) {
  FillResult result;
  // The file of each number: its plain name; with several in different
  // cases, the first in byte order (as opening "%d.MSG" chooses), the others
  // are no messages of their own.
  std::vector<const msgbase::MessageEntry*> chosen;
  chosen.reserve(directory.entries().size());
  for (const msgbase::MessageEntry& entry : directory.entries()) {
    if (entry.number < 1) continue;
    if (entry.number > kMaxMessages) {
      ++result.above_limit;
      continue;
    }
    if (!msgbase::is_formed_message_name(entry.name)) {
      result.not_plain.push_back(entry.name);
      continue;
    }
    chosen.push_back(&entry);
  }
  // Puts files of the same number side by side with the chosen one first: "12.MSG" sorts before
  // "12.msg", so the loop below keeps the former and lists the latter as not plain.
  std::sort(chosen.begin(), chosen.end(), [](const msgbase::MessageEntry* a, const msgbase::MessageEntry* b) {
    return a->number != b->number ? a->number < b->number : a->name < b->name;
  });
  int highest = 0;
  int previous = 0;
  for (const msgbase::MessageEntry* entry : chosen) {
    if (entry->number == previous) {
      result.not_plain.push_back(entry->name);
      continue;
    }
    previous = entry->number;
    MsgSlot& slot = table[entry->number];
    slot.old_number = static_cast<std::int16_t>(entry->number);
    slot.new_number = slot.old_number;
    slot.state = SlotState::kExists;
    slot.file_name = entry->name;
    slot.inode = entry->inode;
    slot.birth = birth_of(entry->name);
    const std::string name = msgbase::reading_name(entry->number);
    const msgbase::HeaderRead read = msgbase::read_header(entry->name);
    if (read.status != msgbase::HeaderReadStatus::kOk) {
      std::fprintf(
          out, read.status == msgbase::HeaderReadStatus::kCannotOpen ? "Error opening '%s'\n" : "Error reading '%s'\n",
          name.c_str());
      result.unreadable.push_back(entry->name);
      // The slot stays in the table but is dead and has no new number, and `highest` is not raised
      // for it.
      slot.new_number = 0;
      slot.kill();
      continue;
    }
    slot.next_reply = read.header.next_reply;
    slot.reply_to = read.header.reply_to;
    slot.attribute = read.header.attribute;
    slot.day_number = message_day_number(read.header);
    highest = entry->number;
  }
  table.set_highest(highest);
  return result;
}

}  // namespace sequara
