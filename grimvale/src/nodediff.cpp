// Placeholder until the difference-file application is written: no
// difference file is applied yet.
#include "grimvale/nodediff.h"

#include "grimvale/run.h"

namespace grimvale {

void apply_difference_files(Run&) {}

}  // namespace grimvale
