// sequara: kills, renumbers and relinks the messages of a *.MSG area and
// keeps the high-water mark and last-read pointers right.
#include <cstdio>
#include <string>
#include <vector>

#include "common/program_shell.h"
#include "sequara/run.h"

namespace {

const char* const kUsage =
    "Usage: sequara [-D days] [-N save1 save2] [-Q] [-K] [-S] [-M] [-O] [-R] area\n"
    "Kills, renumbers and relinks the messages of a *.MSG area and keeps its\n"
    "high-water mark and last-read pointers right; the area is a directory or an\n"
    "Opus area number.\n";

}  // namespace

int main(int argc, char** argv) {
  const velmora::ProgramShell shell{"sequara", kUsage, {"Sequara", nullptr, stdout, sequara::kExitFailed}};
  return velmora::run_guarded_main(argc, argv, shell,
                                   [](const std::vector<std::string>& args) { return sequara::run(args, stdout); });
}
