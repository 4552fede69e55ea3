// QNL_DAT.BBS and QNL_IDX.BBS.
#pragma once

#include "grimvale/node_record.h"

namespace grimvale {

struct Run;

// Writer 4, while QNL_DAT.BBS is open.
void write_quickbbs_records(Run& run, const NodeEntry& entry, const ListContext& context);

}  // namespace grimvale
