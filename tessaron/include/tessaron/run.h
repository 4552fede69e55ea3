// A whole tessaron run: banner, switches, configuration, settings report,
// the archives one after another, and the exit status (errorlevel).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tessaron/archiver.h"

namespace tessaron {

// Runs tessaron with the arguments after the program name. own_path is the
// program's own file (its directory is one place TESSARON.CFG is looked for).
// Messages go to `out`; the archivers are started by `starter`. Gives the
// exit status.
int run(const std::vector<std::string>& args, const std::string& own_path, std::FILE* out,
        const ArchiverStarter& starter = program_starter());

}  // namespace tessaron
