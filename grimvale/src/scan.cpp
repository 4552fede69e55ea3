/*
 * Reads numbers, single characters and blank-separated words off the front of a text. A successful
 * read drops what it used from rest_, so calls made in sequence walk the text from left to right.
 * The two free functions run a temporary Scanner over a whole text and turn a failed read into 0.
 */
#include "grimvale/scan.h"

#include <algorithm>

namespace grimvale {

// When no digit follows the optional sign, both value and rest_ stay untouched, so the blanks and
// the sign are still there for the next read.
bool Scanner::number(std::int16_t& value) {
  std::size_t at = 0;
  while (at < rest_.size() && is_blank(rest_[at])) ++at;
  bool negative = false;
  if (at < rest_.size() && (rest_[at] == '-' || rest_[at] == '+')) {
    negative = rest_[at] == '-';
    ++at;
  }
  const std::size_t digits_start = at;
  std::uint32_t magnitude = 0;
  while (at < rest_.size() && rest_[at] >= '0' && rest_[at] <= '9') {
    // Masking at each digit wraps the number modulo 65536: "70000" gives 4464, and "40000" ends up
    // as -25536 after the signed cast.
    magnitude = (magnitude * 10 + static_cast<std::uint32_t>(rest_[at] - '0')) & 0xFFFFu;
    ++at;
  }
  if (at == digits_start) return false;
  // Negates in 16 bits; the mask turns the 0x10000 that "-0" produces back into 0.
  if (negative) magnitude = (0x10000u - magnitude) & 0xFFFFu;
  value = static_cast<std::int16_t>(static_cast<std::uint16_t>(magnitude));
  rest_.remove_prefix(at);
  return true;
}

bool Scanner::wide_number(std::int32_t& value) {
  constexpr std::int64_t kWideLimit = 2147483647;
  std::size_t at = 0;
  while (at < rest_.size() && is_blank(rest_[at])) ++at;
  bool negative = false;
  if (at < rest_.size() && (rest_[at] == '-' || rest_[at] == '+')) {
    negative = rest_[at] == '-';
    ++at;
  }
  const std::size_t digits_start = at;
  std::int64_t magnitude = 0;
  while (at < rest_.size() && rest_[at] >= '0' && rest_[at] <= '9') {
    // Clamping at each digit keeps the product far inside 64 bits however long the digit run is,
    // so large input saturates where number() wraps.
    magnitude = std::min(magnitude * 10 + (rest_[at] - '0'), kWideLimit);
    ++at;
  }
  if (at == digits_start) return false;
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  rest_.remove_prefix(at);
  return true;
}

bool Scanner::literal(char c) {
  if (rest_.empty() || rest_.front() != c) return false;
  rest_.remove_prefix(1);
  return true;
}

void Scanner::skip_blanks() {
  while (!rest_.empty() && is_blank(rest_.front())) rest_.remove_prefix(1);
}

// Leading blanks are dropped even when no word follows and the result is false.
bool Scanner::word(std::string& value) {
  skip_blanks();
  std::size_t length = 0;
  while (length < rest_.size() && !is_blank(rest_[length])) ++length;
  if (length == 0) return false;
  value.assign(rest_.substr(0, length));
  rest_.remove_prefix(length);
  return true;
}

std::int16_t leading_number16(std::string_view text) {
  std::int16_t value = 0;
  Scanner scanner(text);
  return scanner.number(value) ? value : 0;
}

}  // namespace grimvale

namespace grimvale {

std::int32_t leading_number_wide(std::string_view text) {
  std::int32_t value = 0;
  Scanner scanner(text);
  return scanner.wide_number(value) ? value : 0;
}

}  // namespace grimvale
