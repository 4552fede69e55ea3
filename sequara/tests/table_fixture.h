// Builds message tables for the table-only steps.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "sequara/msg_table.h"

namespace sequara_test {

// Brace order is field order, so {5, 3} is message 5 with reply_to 3; omitted links, attribute and
// day are 0.
struct Msg {
  int number;
  int reply_to = 0;
  int next_reply = 0;
  std::uint16_t attribute = 0;
  std::int32_t day = 0;
};

// A table as filling it would give: every message alive, highest set.
inline std::unique_ptr<sequara::MsgTable> table_of(std::initializer_list<Msg> messages) {
  auto table = std::make_unique<sequara::MsgTable>();
  int highest = 0;
  for (const Msg& m : messages) {
    // The number itself is the index, so a number listed twice keeps the later entry's values.
    sequara::MsgSlot& slot = (*table)[m.number];
    slot.old_number = slot.new_number = static_cast<std::int16_t>(m.number);
    slot.reply_to = static_cast<std::int16_t>(m.reply_to);
    slot.next_reply = static_cast<std::int16_t>(m.next_reply);
    slot.attribute = m.attribute;
    slot.day_number = m.day;
    slot.state = sequara::SlotState::kExists;
    // The list may come in any order: 7 then 3 still gives 7, and an empty list leaves 0.
    if (m.number > highest) highest = m.number;
  }
  table->set_highest(highest);
  return table;
}

// Messages first..last, no links.
inline std::unique_ptr<sequara::MsgTable> table_of_range(int first, int last) {
  auto table = table_of({});
  for (int n = first; n <= last; ++n) {
    sequara::MsgSlot& slot = (*table)[n];
    slot.old_number = slot.new_number = static_cast<std::int16_t>(n);
    slot.state = sequara::SlotState::kExists;
  }
  // The empty list above set the highest to 0, and alive_numbers stops at the highest, so without
  // this it would report nothing.
  table->set_highest(last);
  return table;
}

// Scans upward from 1, so the result is ascending whatever order the table was filled in.
inline std::vector<int> alive_numbers(const sequara::MsgTable& table) {
  std::vector<int> numbers;
  for (int n = 1; n <= table.highest(); ++n)
    if (table[n].alive()) numbers.push_back(n);
  return numbers;
}

inline void kill(sequara::MsgTable& table, std::initializer_list<int> numbers) {
  for (int n : numbers) table[n].kill();
}

}  // namespace sequara_test
