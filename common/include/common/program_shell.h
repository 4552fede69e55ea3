// The shell every program's main runs in: --help and --version answered, the
// arguments handed over as strings, standard output flushed at the end, and
// no exception let out of main. A failure nothing else caught prints the
// program's own text and ends with the program's own status.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// What a program says when an exception reaches its main. The text is
// printed without building strings, so that it still comes out when memory
// has run out.
struct FailureReport {
  // With fixed_text set, that text is printed whatever went wrong; otherwise
  // "<who>: unexpected failure (<reason>) - aborting" or, for an exception
  // without a reason, "<who>: unexpected failure - aborting".
  const char* who = nullptr;
  const char* fixed_text = nullptr;
  std::FILE* stream = stdout;
  int status = 1;
};

struct ProgramShell {
  std::string_view program;  // the name --help and --version show
  std::string_view usage;    // what --help shows
  FailureReport failure;
};

// The program's work, given the arguments after the program name.
using ProgramBody = std::function<int(const std::vector<std::string>& args)>;

// Runs body under the shell and gives the status for main to return. A
// program started with no argv[0] at all (argc 0) gets no arguments.
int run_guarded_main(int argc, const char* const* argv, const ProgramShell& shell, const ProgramBody& body);

}  // namespace velmora
