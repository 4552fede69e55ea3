// A whole corvane run: switches, area file, and every area in turn.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace corvane {

constexpr int kExitDone = 0;
constexpr int kExitUsage = 1;
constexpr int kExitStartDirLost = 1;  // the start directory could not be regained
constexpr int kExitNoListFile = 2;
constexpr int kExitOutOfMemory = 2;
// Every area was worked on but one or more were skipped: another run held
// the area, or an interrupted sequara run (SEQUARA.JNL) is not finished in it.
constexpr int kExitAreaSkipped = 3;

// Runs corvane with the arguments after the program name; messages go to
// `out`. Gives the exit status.
int run(const std::vector<std::string>& args, std::FILE* out);

}  // namespace corvane
