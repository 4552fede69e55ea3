// NODELIST.BBS and NODELIST.FON: one text line per kept nodelist line.
#pragma once

#include "grimvale/node_record.h"

namespace grimvale {

struct Run;

// Writer 1, when NODELIST.BBS is open. With nodash, first removes every "-"
// from the entry's phone, so the writers after it see the shorter number.
void write_bbs_line(Run& run, NodeEntry& entry);

// Writer 2, when NODELIST.FON is open. Upper-cases the entry's flags in place
// (the writers after it see them so).
void write_fon_line(Run& run, NodeEntry& entry, const ListContext& context);

}  // namespace grimvale
