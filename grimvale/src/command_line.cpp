/*
 * Turns switches marked with "/" or "-" into a CommandLine in one pass; a repeated switch
 * overwrites the earlier value, and words without a mark are skipped silently.
 */
#include "grimvale/command_line.h"

#include "common/ascii.h"
#include "grimvale/scan.h"

namespace grimvale {

CommandLine parse_command_line(const std::vector<std::string>& args, std::FILE* console) {
  CommandLine line;
  for (const std::string& arg : args) {
    if (arg.empty() || (arg[0] != '/' && arg[0] != '-')) continue;
    const char letter = arg.size() > 1 ? dos::ascii_lower(arg[1]) : '\0';
    // The value is glued to its letter: "/cmy.cfg" gives the letter c and "MY.CFG", and a bare
    // "/c" gives an empty value.
    const std::string value = arg.size() > 2 ? dos::to_upper(std::string_view(arg).substr(2)) : std::string();
    switch (letter) {
      case 'c': line.config_file = value; break;
      case 'n': line.nodelist = value; break;
      case 'm': line.first_added = value; break;
      case 'p': line.second_added = value; break;
      case 'b': line.baud_override = leading_number_wide(std::string_view(arg).substr(2)); break;
      default: std::fprintf(console, "Don't understand %s\n\n", arg.c_str()); break;
    }
  }
  return line;
}

}  // namespace grimvale
