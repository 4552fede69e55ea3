// One whole run of the compiler, in its fixed order.
#pragma once

#include <string>
#include <vector>

namespace grimvale {

struct Run;

// Runs the compiler with the arguments (without the program name) and gives
// the exit status. Never lets an exception out.
int run_grimvale(const std::vector<std::string>& args);

// The steps, for the module tests.
void open_outputs(Run& run);
void close_outputs(Run& run);
void print_network_report(const Run& run);

}  // namespace grimvale
