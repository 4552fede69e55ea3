// grimvale: compiles the FidoNet nodelist into the lists mailers and BBS
// programs look nodes up in.
#include <cstdio>
#include <string>
#include <vector>

#include "common/program_shell.h"
#include "grimvale/program_end.h"
#include "grimvale/run_driver.h"

namespace {

const char* const kUsage =
    "Usage: grimvale [/c file] [/n file] [/m file] [/p file] [/b baud]\n"
    "Compiles the FidoNet nodelist and its difference files, as GRIMVALE.CFG says,\n"
    "into the lookup files of mailers and BBS programs.\n";

}  // namespace

int main(int argc, char** argv) {
  // Whatever escapes, the program's one text for running out of room.
  const velmora::ProgramShell shell{"grimvale", kUsage, {nullptr, grimvale::kNotEnoughMemory, stdout, 1}};
  return velmora::run_guarded_main(argc, argv, shell, grimvale::run_grimvale);
}
