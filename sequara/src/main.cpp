// sequara: kills, renumbers and relinks the messages of a *.MSG area and
// keeps the high-water mark and last-read pointers right.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "common/help_version.h"
#include "sequara/run.h"

namespace {

const char* const kUsage =
    "Usage: sequara [-D days] [-N save1 save2] [-Q] [-K] [-S] [-M] [-O] [-R] area\n"
    "Kills, renumbers and relinks the messages of a *.MSG area and keeps its\n"
    "high-water mark and last-read pointers right; the area is a directory or an\n"
    "Opus area number.\n";

}  // namespace

int main(int argc, char** argv) {
  try {
    if (const auto status = velmora::answer_help_or_version(argc, argv, "sequara", kUsage)) return *status;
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
