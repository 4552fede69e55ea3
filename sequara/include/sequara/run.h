// A whole sequara run on one area: the steps in their order.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace sequara {

constexpr int kExitDone = 0;
// The usage text, an area that cannot be made sense of, or a run in which a
// message or pointer file could not be changed as it should.
constexpr int kExitFailed = 1;

// Runs sequara with the arguments after the program name; messages go to
// `out`. Gives the exit status.
int run(const std::vector<std::string>& args, std::FILE* out);

}  // namespace sequara
