// FIDOUSER.$$1 and FIDOUSER.LST, the sysop name list.
#pragma once

#include "grimvale/node_record.h"

namespace grimvale {

struct Run;

// Writer 12, while FIDOUSER.$$1 is open (also inside a foreign zone).
void write_sysop_line(Run& run, const NodeEntry& entry, const ListContext& context);

// At the end of the run, when FIDOUSER.$$1 had been opened (it is closed by
// then): sorts it into FIDOUSER.LST and deletes it.
void sort_sysop_list(Run& run);

}  // namespace grimvale
