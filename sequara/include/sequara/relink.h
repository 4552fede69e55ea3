// Renumbering, the high-water mark and relinking: table-only steps that give
// the surviving messages their new numbers and links.
#pragma once

#include "sequara/msg_table.h"

namespace sequara {

// Gives the alive messages of slots 1 to highest the numbers 1, 2, 3, ... in
// ascending order; killed and empty slots keep their new numbers.
void renumber(MsgTable& table);

// Moves the high-water mark that 1.MSG held when read to the new number of the
// message it names, into the slot that will be 1.MSG; 0 when that message is
// gone or never was, when the mark is 1 or less, and when the message it names
// becomes 1.MSG itself.
void move_high_water_mark(MsgTable& table, std::int16_t mark_as_read);

// Rewrites the links of every alive message so that chains step over killed
// messages and use the new numbers; links to nothing are cleared. Next links
// beyond highest are left alone, reply links beyond it cleared.
void relink(MsgTable& table);

}  // namespace sequara
