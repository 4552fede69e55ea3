// NODELIST.DOG, NETLIST.DOG and INDEX.DOG, the SEAdog mailer's nodelist.
#pragma once

#include <memory>

#include "grimvale/node_record.h"
#include "grimvale/seadog_builder.h"
#include "grimvale/seadog_index.h"

namespace grimvale {

struct Run;

// Running state of the SEAdog files between lines.
struct SeadogState {
  seadog::SeadogBuilder builder;
  std::unique_ptr<seadog::IndexTable> index;  // null when not allocated
};

// Called right after NETLIST.DOG is created (writes its leading record).
void start_netlist(Run& run);
// Called whenever tbbslist is on, after the files were opened or not:
// allocates the INDEX.DOG table, or prints its message and goes on without.
void allocate_seadog_index(Run& run);

// Writer 6, while NODELIST.DOG is open.
void write_seadog_node(Run& run, const NodeEntry& entry, const ListContext& context);
// Writer 9, while NODELIST.DOG is open.
void mark_seadog_net(Run& run, const NodeEntry& entry, const ListContext& context);

// After the outputs are closed, when NETLIST.DOG is open: completes and
// closes NETLIST.DOG, sorts and writes INDEX.DOG.
void finish_seadog_files(Run& run);

}  // namespace grimvale
