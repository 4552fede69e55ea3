// corvane: links the reply chains of *.MSG message areas by subject.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "corvane/run.h"

int main(int argc, char** argv) {
  try {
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
