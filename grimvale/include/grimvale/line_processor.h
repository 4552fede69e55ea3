// The line processor: reads the current nodelist file of the chain line by
// line, keeps the hierarchy context, drops and redirects unreachable nodes,
// works out cost, dialling number and baud, hands every kept line to the
// writers in their fixed order, and splices the added lists into this
// system's zone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "grimvale/node_record.h"

namespace grimvale {

struct Run;

// Processes run.files[run.current_file] from its first line to its end, then
// makes the next file current. With the header flag the first line is the
// file's header line; without it the file is an added list spliced into this
// system's zone. A file that cannot be opened ends the program with status 1.
void process_file(Run& run, bool header);

// The parts of a nodelist line, exposed for the module tests.
// Removes every white-space character and appends one LF; the result,
// LF included, is cut to kCompactLineLimit characters.
std::string compact_line(std::string_view raw);
// The same into `line`, reusing its storage.
void compact_line(std::string_view raw, std::string& line);

}  // namespace grimvale
