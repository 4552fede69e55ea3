// Runs the nodelist compiler in the scratch directory as the sysop would, on
// files the fuzz input supplies.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"

namespace fuzz {

// True when a line of a configuration could name a file outside the scratch
// directory (an include, mylist or pvtlist line with such a word).
bool configuration_names_outside(std::string_view text);

// A file of the scratch directory and its bytes.
using NamedFile = std::pair<const char*, std::string_view>;

// Clears the directory, writes the files and runs grimvale with the
// arguments. A crash or sanitizer report is the finding; the status only has
// to be one the program documents (0 or 1).
void compile_with(const ScratchDirectory& scratch, const std::vector<NamedFile>& files,
                  const std::vector<const char*>& args);

}  // namespace fuzz
