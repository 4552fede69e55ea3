// The command line: grimvale [/cfile] [/nfile] [/mfile] [/pfile] [/bbaud]
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "grimvale/baud_rate.h"

namespace grimvale {

struct CommandLine {
  std::string config_file = "GRIMVALE.CFG";
  std::optional<std::string> nodelist;      // /n: compile this file instead of the newest
  std::optional<std::string> first_added;   // /m
  std::optional<std::string> second_added;  // /p
  BaudRate baud_override = 0;               // /b; used only when above 0
};

// Reads the arguments (without the program name) left to right. File names
// are upper-cased. An unknown switch letter prints "Don't understand" to the
// console; arguments that are not switches are ignored.
CommandLine parse_command_line(const std::vector<std::string>& args, std::FILE* console);

}  // namespace grimvale
