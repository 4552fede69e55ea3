// NODELIST.IDX, NODELIST.DAT, NODELIST.SYS and NODELIST.EXT.
#pragma once

#include "grimvale/indexed_records.h"
#include "grimvale/node_record.h"

namespace grimvale {

struct Run;

// Running state of the indexed files (none needed so far).
struct IndexedFilesState {};

// Header records, written right after each file is created: the index header
// when this file opened the index, then the data file's header record.
void write_index_header(Run& run, IndexOpener opener);
void write_dat_header(Run& run);
void write_sys_header(Run& run);
void write_ext_header(Run& run);

// What the indexed records take from a kept line (with the password and CM
// entries the line processor found for it), its list context and usezone.
IndexedNode indexed_node(const Run& run, const NodeEntry& entry, const ListContext& context);

// Writers 3, 5, 7 and 8; each does nothing while its file is not open.
void write_dat_record(Run& run, const NodeEntry& entry, const ListContext& context);
void write_ext_record(Run& run, const NodeEntry& entry, const ListContext& context);
void write_sys_record(Run& run, const NodeEntry& entry, const ListContext& context);
void write_idx_entry(Run& run, const NodeEntry& entry, const ListContext& context);

}  // namespace grimvale
