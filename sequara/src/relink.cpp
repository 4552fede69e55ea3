#include "sequara/relink.h"

namespace sequara {

namespace {

void set_link(MsgSlot& slot, std::int16_t& link, std::int16_t value) {
  if (link == value) return;
  link = value;
  slot.changed = true;
}

// Follows next links upward over killed messages from u; the slot reached.
int step_over_killed_upward(const MsgTable& table, int t) {
  while (table.names_slot(t) && table[t].killed() && table[t].next_reply > t) t = table[t].next_reply;
  return t;
}

// Follows reply links downward over killed messages from d.
int step_over_killed_downward(const MsgTable& table, int t) {
  while (table.names_slot(t) && table[t].killed() && table[t].reply_to < t) t = table[t].reply_to;
  return t;
}

}  // namespace

void renumber(MsgTable& table) {
  std::int16_t next = 1;
  for (int n = 1; n <= table.highest(); ++n) {
    if (!table[n].alive()) continue;
    table[n].new_number = next++;
  }
}

void move_high_water_mark(MsgTable& table, std::int16_t mark_as_read) {
  MsgSlot* holder = nullptr;
  if (table.highest() >= 1 && table[1].alive()) {
    holder = &table[1];
  } else {
    for (int n = 1; n <= table.highest() && holder == nullptr; ++n)
      if (table[n].alive() && table[n].new_number == 1) holder = &table[n];
  }
  if (holder == nullptr) return;
  const int h = mark_as_read;
  // A mark of 1 names 1.MSG itself, which is no message to keep a mark on;
  // so does a mark on the message that becomes 1.MSG, which the next run
  // would clear (a run stopped and run again would then differ).
  if (h > 1 && table.names_slot(h) && table[h].alive() && table[h].new_number > 1) {
    const std::int16_t moved = table[h].new_number;
    if (holder->old_number != 1 || moved != h) holder->changed = true;
    holder->reply_to = moved;
    return;
  }
  holder->reply_to = 0;
  holder->changed = true;
}

void relink(MsgTable& table) {
  for (int s = 1; s <= table.highest(); ++s) {
    MsgSlot& slot = table[s];
    if (!slot.alive()) continue;

    const int u = slot.next_reply;
    if (u != 0 && u <= table.highest()) {
      const int t = step_over_killed_upward(table, u);
      if (table.names_slot(t) && table[t].alive()) set_link(slot, slot.next_reply, table[t].new_number);
      else set_link(slot, slot.next_reply, 0);
    }

    const int d = slot.reply_to;
    if (d != 0 && slot.new_number > 1) {
      const int t = step_over_killed_downward(table, d);
      if (table.names_slot(t) && table[t].alive()) set_link(slot, slot.reply_to, table[t].new_number);
      else set_link(slot, slot.reply_to, 0);
    }
  }
}

}  // namespace sequara
