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

// Runs corvane with the arguments after the program name; messages go to
// `out`. Gives the exit status.
int run(const std::vector<std::string>& args, std::FILE* out);

}  // namespace corvane
