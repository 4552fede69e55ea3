// Reading the command line and configuration words the programs share:
// decimal numbers as the C library's atoi reads them, and the rule that tells
// a Linux path from a "/" switch.
#pragma once

#include <cstdint>
#include <string_view>

namespace dos {

// Which characters before a number are skipped.
enum class LeadingSpace {
  kBlankAndTab,    // " " and "\t" only
  kAnyAsciiSpace,  // " " and "\t" to "\r", as isspace() in the C locale
};

// The decimal value of a text: leading space as the rule says, one optional
// sign, digits up to the first other character; no digits gives 0. Values
// beyond 32 bits stop at the limit on their side.
std::int32_t decimal_value(std::string_view text, LeadingSpace rule);

// True when an argument that begins with "/" is a Linux path, not a switch:
// it holds a second "/", or it names an existing file or directory.
bool names_linux_path(std::string_view arg);

}  // namespace dos
