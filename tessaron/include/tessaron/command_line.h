// tessaron's command line: switches (with "-" or "/", letter in either case)
// anywhere among the names; the first name is the archive (or with -F the
// bundle directory), later names form the file list for the archiver.
#pragma once

#include <string>
#include <vector>

#include "tessaron/settings.h"

namespace tessaron {

// True for the single argument "?", which asks for the usage text.
bool is_usage_request(const std::vector<std::string>& args);

// True when an argument is a switch. An argument beginning with "/" is a Linux
// path instead when it holds a second "/" or names an existing file or
// directory, so "-F /var/spool/ftn/inbound/" works.
bool is_switch(const std::string& arg);

// Reads every argument in order (each cut at its first newline; empty ones
// are ignored). Unknown switch letters are ignored.
RunSettings parse_command_line(const std::vector<std::string>& args);

// The rules that follow from the mode: -F forces delete, overwrite and
// sorting on and makes the archive name a directory text (ending in "/" when
// it does not end in a separator or ":"); otherwise a name whose last
// component has no extension gets ".*".
void apply_mode_rules(RunSettings& settings);

// The directory part of a path: up to and including the last "\", "/" or
// ":", or nothing.
std::string directory_part(const std::string& path);

}  // namespace tessaron
