// Line reading from text files as the C library does it: at most a given
// number of characters per read, the rest of a longer line coming as the next
// read. Blanks as the C library classifies them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace msgbase {

// Reads the next line (with its line feed, if it fits) of at most max_chars
// characters. A zero byte in the line ends its text, as for a C string. False
// at the end of the file.
bool read_text_line(std::FILE* file, std::size_t max_chars, std::string& line);

// Space, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr char kCtrlZ = 0x1A;

}  // namespace msgbase
