// Placeholder until the QuickBBS writer is written: the run driver creates
// QNL_DAT.BBS and QNL_IDX.BBS, which stay empty.
#include "grimvale/quickbbs_files.h"

#include "grimvale/run.h"

namespace grimvale {

void write_quickbbs_records(Run&, const NodeEntry&, const ListContext&) {}

}  // namespace grimvale
