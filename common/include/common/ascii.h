// ASCII-only letter handling. The programs convert and compare letters in the
// ASCII range only; bytes of 0x80 and above are left as they are.
#pragma once

#include <string>
#include <string_view>

namespace dos {

constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Upper-cases a text in place and returns it.
std::string& upper_in_place(std::string& text);
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);

// Equality without regard to ASCII case.
bool iequals(std::string_view a, std::string_view b);

}  // namespace dos
