// Placeholder bodies until the sysop name list is written: the run driver
// creates FIDOUSER.$$1, which stays empty, and no FIDOUSER.LST is made.
#include "grimvale/sysop_list.h"

#include "grimvale/run.h"

namespace grimvale {

void write_sysop_line(Run&, NodeEntry&, const ListContext&) {}
void sort_sysop_list(Run&) {}

}  // namespace grimvale
