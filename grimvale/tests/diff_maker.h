// Test helper: makes a FidoNet difference file that turns one nodelist into
// another, from a line-by-line shortest edit script.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace grimvale::testing {

// Lines of a list, each with its line end; a final 0x1A end byte is left out.
std::vector<std::string> split_list_lines(std::string_view list);

// The difference file: the old list's first line, then copy, delete and add
// commands over all lines of both lists (header lines included).
std::string make_nodediff(std::string_view old_list, std::string_view new_list);

// The CRC a list's header must announce: the normalised lines after the first.
std::uint16_t list_crc(std::string_view list);

}  // namespace grimvale::testing
