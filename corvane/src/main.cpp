// corvane: links the reply chains of *.MSG message areas by subject.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "common/help_version.h"
#include "corvane/run.h"

namespace {

const char* const kUsage =
    "Usage: corvane [-o] [-q] area [area...]\n"
    "       corvane -f areas.lst [-o] [-q] [+areas.bbs] [area...]\n"
    "Links the reply chains of *.MSG message areas by subject; an area is a\n"
    "directory, an Opus area number or a tag of AREAS.BBS. Switches must be given\n"
    "in the order shown.\n";

}  // namespace

int main(int argc, char** argv) {
  try {
    if (const auto status = velmora::answer_help_or_version(argc, argv, "corvane", kUsage)) return *status;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = corvane::run(args, stdout);
    std::fflush(stdout);
    return status;
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stdout, "Corvane: unexpected failure (%s) - aborting\n", error.what());
    return corvane::kExitOutOfMemory;
  } catch (...) {
    std::fflush(stdout);
    std::fputs("Corvane: unexpected failure - aborting\n", stdout);
    return corvane::kExitOutOfMemory;
  }
}
