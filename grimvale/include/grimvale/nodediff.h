// Bringing the newest nodelist up to date with the newest difference file.
#pragma once

namespace grimvale {

struct Run;

// Always returns; a new list it wrote is complete and closed on return.
void apply_difference_files(Run& run);

}  // namespace grimvale
