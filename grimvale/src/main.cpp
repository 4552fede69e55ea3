// grimvale: compiles the FidoNet nodelist into the lists mailers and BBS
// programs look nodes up in.
#include <cstdio>
#include <string>
#include <vector>

#include "common/help_version.h"
#include "grimvale/program_end.h"
#include "grimvale/run_driver.h"

namespace {

const char* const kUsage =
    "Usage: grimvale [/c file] [/n file] [/m file] [/p file] [/b baud]\n"
    "Compiles the FidoNet nodelist and its difference files, as GRIMVALE.CFG says,\n"
    "into the lookup files of mailers and BBS programs.\n";

}  // namespace

int main(int argc, char** argv) {
  try {
    if (const auto status = velmora::answer_help_or_version(argc, argv, "grimvale", kUsage)) return *status;
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return grimvale::run_grimvale(args);
  } catch (...) {
    std::fputs(grimvale::kNotEnoughMemory, stdout);
    return 1;
  }
}
