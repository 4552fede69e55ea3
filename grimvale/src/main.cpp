// grimvale: compiles the FidoNet nodelist into the lists mailers and BBS
// programs look nodes up in.
#include <cstdio>
#include <string>
#include <vector>

#include "grimvale/program_end.h"
#include "grimvale/run_driver.h"

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return grimvale::run_grimvale(args);
  } catch (...) {
    std::fputs(grimvale::kNotEnoughMemory, stdout);
    return 1;
  }
}
