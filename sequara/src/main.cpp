// sequara: kills, renumbers and relinks the messages of a *.MSG area and
// keeps the high-water mark and last-read pointers right.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "sequara/run.h"

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = sequara::run(args, stdout);
    std::fflush(stdout);
    return status;
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stdout, "Sequara: unexpected failure (%s) - aborting\n", error.what());
    return sequara::kExitFailed;
  } catch (...) {
    std::fflush(stdout);
    std::fputs("Sequara: unexpected failure - aborting\n", stdout);
    return sequara::kExitFailed;
  }
}
