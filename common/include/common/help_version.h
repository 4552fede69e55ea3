// --help and --version, the two requests every Linux program answers: given as
// the only argument, the program's usage or the package version goes to
// standard output and the program ends with 0. Any other command line is left
// to the program's own switches.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The package version, as the build defines it.
std::string_view package_version();

// The text `--help` prints: the usage, then a line for each of --help and
// --version that the usage does not already name, then where the manual is.
std::string help_text(std::string_view program, std::string_view usage);

// The line `--version` prints: "<program> (velmora-utils) <version>".
std::string version_text(std::string_view program);

// The status to end with when the command line is exactly one of the two
// requests (after the answer is written to `out`), or nothing.
std::optional<int> answer_help_or_version(int argc, const char* const* argv, std::string_view program,
                                          std::string_view usage, std::FILE* out = stdout);

}  // namespace velmora
