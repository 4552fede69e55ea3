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
  explicit ChainEnds(const MsgTable& table)
      : table_(table),
        up_(static_cast<std::size_t>(table.highest()) + 1),
        down_(static_cast<std::size_t>(table.highest()) + 1) {
    for (int t = table.highest(); t >= 1; --t)
      up_[index(t)] = follow(t, table[t].next_reply, t < table[t].next_reply, up_);
    for (int t = 1; t <= table.highest(); ++t)
      down_[index(t)] = follow(t, table[t].reply_to, table[t].reply_to < t, down_);
  }

  // The slot reached from the value of a next link (or the value itself
  // when it names no slot).
  int upward(int value) const { return table_.names_slot(value) ? up_[index(value)] : value; }
  int downward(int value) const { return table_.names_slot(value) ? down_[index(value)] : value; }

 private:
  static std::size_t index(int t) { return static_cast<std::size_t>(t); }

  // The end from slot t, whose link is `link`; `onward` when the link goes on
  // in the walk's direction (its end is then already known).
  int follow(int t, int link, bool onward, const std::vector<int>& ends) const {
    if (!table_[t].killed() || !onward) return t;
    return table_.names_slot(link) ? ends[index(link)] : link;
  }

  const MsgTable& table_;
  std::vector<int> up_;
  std::vector<int> down_;
};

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
  const ChainEnds ends(table);
  for (int s = 1; s <= table.highest(); ++s) {
    MsgSlot& slot = table[s];
    if (!slot.alive()) continue;

    const int u = slot.next_reply;
    if (u != 0 && u <= table.highest()) {
      const int t = ends.upward(u);
      if (table.names_slot(t) && table[t].alive()) set_link(slot, slot.next_reply, table[t].new_number);
      else set_link(slot, slot.next_reply, 0);
    }

    const int d = slot.reply_to;
    if (d != 0 && slot.new_number > 1) {
      const int t = ends.downward(d);
      if (table.names_slot(t) && table[t].alive()) set_link(slot, slot.reply_to, table[t].new_number);
      else set_link(slot, slot.reply_to, 0);
    }
  }
}

}  // namespace sequara
