// Reading numbers and words out of configuration and nodelist text the way
// formatted C input reads them: numbers skip leading white space, take an
// optional sign and decimal digits, and are kept as 16-bit values (a longer
// number wraps as a 16-bit integer does), or wide where a value may pass
// 16 bits (baud rates); words are runs of non-blanks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace grimvale {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The leading number of a text (after white space), 0 when there is none.
std::int16_t leading_number16(std::string_view text);

// The same read wide: a number past the range of a long 32-bit value stops
// at its end of the range instead of wrapping.
std::int32_t leading_number_wide(std::string_view text);

// A reading position in a text.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : rest_(text) {}

  // Reads a number; false (and nothing consumed) when no digit follows.
  bool number(std::int16_t& value);
  // Reads a number wide (see leading_number_wide).
  bool wide_number(std::int32_t& value);
  // Takes the character when it is next (no white space skipped).
  bool literal(char c);
  // Reads a run of non-blank characters after white space; false when none.
  bool word(std::string& value);
  void skip_blanks();
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

}  // namespace grimvale
