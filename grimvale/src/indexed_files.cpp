// Placeholder bodies until the indexed-file writers are written: the run
// driver creates the files, which stay empty.
#include "grimvale/indexed_files.h"

#include "grimvale/run.h"

namespace grimvale {

void write_index_header(Run&, IndexOpener) {}
void write_dat_header(Run&) {}
void write_sys_header(Run&) {}
void write_ext_header(Run&) {}
void write_dat_record(Run&, const NodeEntry&, const ListContext&) {}
void write_ext_record(Run&, const NodeEntry&, const ListContext&) {}
void write_sys_record(Run&, const NodeEntry&, const ListContext&) {}
void write_idx_entry(Run&, const NodeEntry&, const ListContext&) {}

}  // namespace grimvale
