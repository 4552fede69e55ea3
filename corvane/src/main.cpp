// corvane: links the reply chains of *.MSG message areas by subject.
#include <cstdio>
#include <string>
#include <vector>

#include "common/program_shell.h"
#include "corvane/run.h"

namespace {

// The order shown is the one parse_options reads; a switch out of that order is taken as an area
// text, so the two must change together.
const char* const kUsage =
    "Usage: corvane [-o] [-q] area [area...]\n"
    "       corvane -f areas.lst [-o] [-q] [+areas.bbs] [area...]\n"
    "Links the reply chains of *.MSG message areas by subject; an area is a\n"
    "directory, an Opus area number or a tag of AREAS.BBS. Switches must be given\n"
    "in the order shown.\n";

}  // namespace

// Whatever exception escapes corvane::run, it is reported under the name "Corvane" and ends the
// program with kExitOutOfMemory, 2. The report shares stdout with the run's own messages.
int main(int argc, char** argv) {
  const velmora::ProgramShell shell{"corvane", kUsage, {"Corvane", nullptr, stdout, corvane::kExitOutOfMemory}};
  return velmora::run_guarded_main(argc, argv, shell,
                                   [](const std::vector<std::string>& args) { return corvane::run(args, stdout); });
}
