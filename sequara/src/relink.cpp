#include "sequara/relink.h"

#include <vector>

namespace sequara {

namespace {

void set_link(MsgSlot& slot, std::int16_t& link, std::int16_t value) {
  if (link == value) return;
  link = value;
  slot.changed = true;
}

// Where a link lands once the chain is followed over killed messages: next
// links upward (each to a higher number), reply links downward (each to a
// lower one), until a slot that is not killed or a link that does not go on
// in that direction. Worked out once for every slot, as many links may lead
// into one long killed chain; relinking changes only living slots' links, so
// the ends stay right while it runs.
class ChainEnds {
 public:
  explicit ChainEnds(const MsgTable& table) : table_(table), up_(table.count()), down_(table.count()) {
    for (std::size_t i = table.count(); i-- > 0;) {
      const MsgSlot& slot = table.slot_at(i);
      const int t = table.number_at(i);
      up_[i] = follow(t, slot, slot.next_reply, t < slot.next_reply, up_);
    }
    for (std::size_t i = 0; i < table.count(); ++i) {
      const MsgSlot& slot = table.slot_at(i);
      const int t = table.number_at(i);
      down_[i] = follow(t, slot, slot.reply_to, slot.reply_to < t, down_);
    }
  }

  // The slot reached from the value of a next link (or the value itself
  // when it names no message).
  int upward(int value) const { return end_of(value, up_); }
  int downward(int value) const { return end_of(value, down_); }

 private:
  // The end already worked out for the value's slot; a value naming no
  // message is its own end.
  int end_of(int value, const std::vector<int>& ends) const {
    if (!table_.names_slot(value)) return value;
    const std::size_t position = table_.position_of(value);
    return position == MsgTable::kNone ? value : ends[position];
  }

  // The end from slot t, whose link is `link`; `onward` when the link goes on
  // in the walk's direction (its end is then already known).
  int follow(int t, const MsgSlot& slot, int link, bool onward, const std::vector<int>& ends) const {
    if (!slot.killed() || !onward) return t;
    return end_of(link, ends);
  }

  const MsgTable& table_;
  std::vector<int> up_;    // by position
  std::vector<int> down_;  // by position
};

}  // namespace

void renumber(MsgTable& table) {
  std::int16_t next = 1;
  for (std::size_t i = 0; i < table.count(); ++i) {
    MsgSlot& slot = table.slot_at(i);
    if (slot.alive()) slot.new_number = next++;
  }
}

void move_high_water_mark(MsgTable& table, std::int16_t mark_as_read) {
  MsgSlot* holder = nullptr;
  const std::size_t first = table.position_of(1);
  if (table.highest() >= 1 && first != MsgTable::kNone && table.slot_at(first).alive()) {
    holder = &table.slot_at(first);
  } else {
    for (std::size_t i = 0; i < table.count() && holder == nullptr; ++i)
      if (table.slot_at(i).alive() && table.slot_at(i).new_number == 1) holder = &table.slot_at(i);
  }
  const MsgTable& slots = table;
  if (holder == nullptr) return;
  const int h = mark_as_read;
  // A mark of 1 names 1.MSG itself, which is no message to keep a mark on;
  // so does a mark on the message that becomes 1.MSG, which the next run
  // would clear (a run stopped and run again would then differ).
  if (h > 1 && slots.names_slot(h) && slots[h].alive() && slots[h].new_number > 1) {
    const std::int16_t moved = slots[h].new_number;
    if (holder->old_number != 1 || moved != h) holder->changed = true;
    holder->reply_to = moved;
    return;
  }
  holder->reply_to = 0;
  holder->changed = true;
}

void relink(MsgTable& table) {
  const ChainEnds ends(table);
  const MsgTable& slots = table;
  for (std::size_t i = 0; i < table.count(); ++i) {
    MsgSlot& slot = table.slot_at(i);
    if (!slot.alive()) continue;

    const int u = slot.next_reply;
    if (u != 0 && u <= table.highest()) {
      const int t = ends.upward(u);
      if (slots.names_slot(t) && slots[t].alive()) set_link(slot, slot.next_reply, slots[t].new_number);
      else set_link(slot, slot.next_reply, 0);
    }

    const int d = slot.reply_to;
    if (d != 0 && slot.new_number > 1) {
      const int t = ends.downward(d);
      if (slots.names_slot(t) && slots[t].alive()) set_link(slot, slot.reply_to, slots[t].new_number);
      else set_link(slot, slot.reply_to, 0);
    }
  }
}

}  // namespace sequara
