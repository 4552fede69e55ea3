// The kill phases: each marks living messages of slots 1 to highest as
// killed; files are deleted only later, when renaming.
#pragma once

#include <cstdint>
#include <cstdio>

#include "sequara/msg_table.h"

namespace sequara {

// Skips the first save1 living messages, keeps the last save2, kills those in
// between; unless quiet, says how many it killed when it killed any. Gives the
// number killed.
int kill_by_count(MsgTable& table, int save1, int save2, bool quiet, std::FILE* out);

// Kills the living messages more than `days` days older than today (nothing
// when days is 0 or less). Prints nothing.
int kill_by_age(MsgTable& table, int days, std::int32_t today);

// Kills the living messages with the attribute bit (received or sent); unless
// quiet, says how many it killed when it killed any.
int kill_by_attribute(MsgTable& table, std::uint16_t bit, bool quiet, std::FILE* out);

}  // namespace sequara
