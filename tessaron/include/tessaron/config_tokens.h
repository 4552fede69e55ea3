// The one routine that splits every field of a TESSARON.CFG line.
//
// Delimiters are skipped first; when the line ends there the field is
// missing. The token then runs to the next delimiter outside quotes and
// hexadecimal sections:
//   "..."   a quoted section: delimiters inside are ordinary characters;
//   \c      the next character c unchanged, whatever it is (a backslash at the
//           very end of the line ends the token);
//   <...>   outside quotes, a hexadecimal section: each pair of hex digits is
//           one byte; any other character separates (after a single digit it
//           completes a byte of that digit's value, otherwise it is skipped);
//           a single digit right before ">" or the line end gives no byte.
// The token ends at its first zero byte, as a zero-terminated text does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaron {

// Delimiters of ordinary fields, and of the command template.
inline constexpr std::string_view kFieldDelimiters = " \t\n";
inline constexpr std::string_view kTemplateDelimiters = "\n";

// Reads the token that starts at or after `at`; `at` moves past the
// delimiter that ended it. Nothing when the field is missing.
std::optional<std::string> next_token(std::string_view line, std::size_t& at, std::string_view delimiters);

}  // namespace tessaron
