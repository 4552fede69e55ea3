// Placeholder bodies until the SEAdog writers are written: the run driver
// creates NODELIST.DOG and NETLIST.DOG, which stay empty.
#include "grimvale/seadog_files.h"

#include "grimvale/run.h"

namespace grimvale {

void start_netlist(Run&) {}
void allocate_seadog_index(Run&) {}
void write_seadog_node(Run&, const NodeEntry&, const ListContext&) {}
void mark_seadog_net(Run&, const NodeEntry&, const ListContext&) {}
void finish_seadog_files(Run& run) { run.out.netlist.close(); }

}  // namespace grimvale
