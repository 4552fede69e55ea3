/*
 * Cuts one field at a time off a line, with `at` carrying the position from one call to the next.
 * Quotes and backslashes let a field hold delimiters, and an unquoted <...> run gives its bytes in
 * hex.
 */
#include "tessaron/config_tokens.h"

namespace tessaron {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_delimiter(char c, std::string_view delimiters) { return delimiters.find(c) != std::string_view::npos; }

}  // namespace

std::optional<std::string> next_token(std::string_view line, std::size_t& at, std::string_view delimiters) {
  while (at < line.size() && is_delimiter(line[at], delimiters)) ++at;
  // Nothing but delimiters was left. An empty quoted field "" differs from this: it comes back as
  // an empty string.
  if (at >= line.size()) return std::nullopt;

  std::string token;
  bool quoted = false;
  bool in_hex = false;
  int pending_digit = -1;  // a first hex digit waiting for its pair
  while (at < line.size()) {
    const char c = line[at];
    if (in_hex) {
      ++at;
      if (c == '>') {
        in_hex = false;
        pending_digit = -1;
        continue;
      }
      const int digit = hex_value(c);
      if (digit < 0) {
        // A single digit before a non-hex character is a byte of its own: <1 2F> gives 0x01 and
        // 0x2F.
        if (pending_digit >= 0) token += static_cast<char>(pending_digit);
        pending_digit = -1;
      } else if (pending_digit < 0) {
        pending_digit = digit;
      } else {
        token += static_cast<char>(pending_digit * 16 + digit);
        pending_digit = -1;
      }
      continue;
    }
    if (c == '\\') {
      ++at;
      if (at >= line.size()) break;
      token += line[at++];
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      ++at;
      continue;
    }
    if (!quoted && c == '<') {
      in_hex = true;
      ++at;
      continue;
    }
    if (!quoted && is_delimiter(c, delimiters)) {
      ++at;  // the next field starts after this delimiter
      break;
    }
    token += c;
    ++at;
  }
  // A field stops at its first zero byte, so <41 00 42> yields "A".
  if (const auto zero = token.find('\0'); zero != std::string::npos) token.resize(zero);
  return token;
}

}  // namespace tessaron
