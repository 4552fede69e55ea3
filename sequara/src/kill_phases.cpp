/*
 * Marks the slots of a message table as killed, by position, age or attribute, and returns how
 * many were marked; no file is touched here. Slots already dead are passed over, so the order of
 * the phases matters: a count phase after an age phase counts only the messages the age phase
 * left.
 */
#include "sequara/kill_phases.h"

#include <algorithm>
#include <vector>

#include "msgbase/msg_header.h"

namespace sequara {

namespace {

const char* plural(bool many) { return many ? "s" : ""; }

}  // namespace

// With 10 living messages, save1 = 2 and save2 = 3, the living positions 2 to 6 are killed, which
// makes 5. When the two kept ends cover everything, nothing is killed or printed.
int kill_by_count(MsgTable& table, int save1, int save2, bool quiet, std::FILE* out) {
  std::vector<std::size_t> living;  // positions of the living slots
  for (std::size_t i = 0; i < table.count(); ++i)
    if (table.slot_at(i).alive()) living.push_back(i);
  // Negative values count as 0, and the wide type keeps the sum of two large ints from
  // overflowing.
  const long long skip = std::max(save1, 0);
  const long long keep = std::max(save2, 0);
  const long long count = static_cast<long long>(living.size());
  if (skip + keep >= count) return 0;
  int killed = 0;
  for (long long i = skip; i < count - keep; ++i) {
    table.slot_at(living[static_cast<std::size_t>(i)]).kill();
    ++killed;
  }
  if (!quiet)
    std::fprintf(out, "Killing %d message%s after skipping %s%d message%s, keeping %d message%s ...\n", killed,
                 plural(killed != 1), save1 > 1 ? "first " : "", save1, plural(save1 != 1), save2, plural(save2 > 1));
  return killed;
}

// Zero or fewer days turns the phase off. A message exactly `days` old stays: with today = 100 and
// days = 30, day 70 is kept and day 69 killed. Messages dated today or later stay too.
int kill_by_age(MsgTable& table, int days, std::int32_t today) {
  if (days <= 0) return 0;
  int killed = 0;
  for (std::size_t i = 0; i < table.count(); ++i) {
    MsgSlot& slot = table.slot_at(i);
    if (!slot.alive()) continue;
    if (slot.day_number<today&& static_cast<long long>(today) - slot.day_number> days) {
      slot.kill();
      ++killed;
    }
  }
  return killed;
}

int kill_by_attribute(MsgTable& table, std::uint16_t bit, bool quiet, std::FILE* out) {
  int killed = 0;
  for (std::size_t i = 0; i < table.count(); ++i) {
    MsgSlot& slot = table.slot_at(i);
    if (slot.alive() && (slot.attribute & bit) != 0) {
      slot.kill();
      ++killed;
    }
  }
  if (!quiet && killed > 0)
    std::fprintf(out, "Killing %d %s message%s ...\n", killed, bit == msgbase::kAttrReceived ? "RECEIVED" : "SENT",
                 plural(killed != 1));
  return killed;
}

}  // namespace sequara
