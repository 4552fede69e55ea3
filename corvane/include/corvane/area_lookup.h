// Turning an area text into the directory text given to enter_area.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/area_table.h"
#include "msgbase/area_records.h"

namespace corvane {

// A text of one or two characters starting with a digit names an Opus 1.0x
// area (SYSTEM.BBS / SYSTEMn.BBS in the current directory); gives the area's
// directory when it exists. `report` adds the messages meant for AREAS.BBS
// lines.
std::optional<std::string> resolve_opus_number(std::string_view text, bool report, std::FILE* out);

// Area number, then AREAS.BBS tag, then directory; nothing (reported as an
// unknown area) when none applies. Under Opus 1.1 a text of digits only is an
// area number of SYSTEMxx.DAT and goes to enter_area as it is.
std::optional<std::string> resolve_area_argument(std::string_view text, const AreaTable& table,
                                                 msgbase::AreaGeneration generation, std::FILE* out);

}  // namespace corvane
