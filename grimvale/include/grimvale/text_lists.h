// NODELIST.BBS and NODELIST.FON: one text line per kept nodelist line.
#pragma once

#include "grimvale/node_record.h"

namespace grimvale {

struct Run;

// The changes writers 1 and 2 make to a line that the writers after them
// see, made once before any writer runs: with nodash and NODELIST.BBS open,
// every "-" leaves the phone; with NODELIST.FON open, the flags are upper-cased.
// Only for lines outside a foreign zone, the lines these two writers get.
void apply_text_list_changes(const Run& run, NodeEntry& entry);

// Writer 1, when NODELIST.BBS is open.
void write_bbs_line(Run& run, const NodeEntry& entry);

// Writer 2, when NODELIST.FON is open.
void write_fon_line(Run& run, const NodeEntry& entry, const ListContext& context);

}  // namespace grimvale
