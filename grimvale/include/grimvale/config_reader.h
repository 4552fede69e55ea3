// GRIMVALE.CFG: output choices, style, this system's address, the per-node
// lists, the dial and cost sections, the added lists, and include files.
#pragma once

#include <optional>
#include <string>

namespace grimvale {

struct Run;

// Include files may nest this deep; one more ends the run with a message.
constexpr int kMaxIncludeDepth = 16;

// Reads the configuration file into run.settings and appends the added lists
// to run.files: the /m and /p files (when given) once the file has opened,
// then the mylist and pvtlist files in the order of their lines. A file that
// cannot be opened contributes nothing, without a message.
void read_configuration(Run& run, const std::string& file_name, const std::optional<std::string>& first_added,
                        const std::optional<std::string>& second_added);

}  // namespace grimvale
