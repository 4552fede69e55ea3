// Fixed-width text columns as printf lays them out, without printf: the
// listing and sysop list lines are built with these, field by field, which
// costs a fraction of formatting each line through vfprintf.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

namespace grimvale::columns {

// printf "%-W.Ws": cut at width, blanks after.
inline void left(std::string& out, std::string_view text, std::size_t width) {
  const std::size_t n = text.size() < width ? text.size() : width;
  out.append(text.data(), n);
  out.append(width - n, ' ');
}

// printf "%W.Ws": cut at width, blanks before.
inline void right(std::string& out, std::string_view text, std::size_t width) {
  const std::size_t n = text.size() < width ? text.size() : width;
  out.append(width - n, ' ');
  out.append(text.data(), n);
}

// printf "%Wd": at least width characters, blanks before; never cut.
inline void number(std::string& out, int value, std::size_t width) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const std::size_t n = static_cast<std::size_t>(end - digits);
  if (n < width) out.append(width - n, ' ');
  out.append(digits, n);
}

// printf "%-Wd": at least width characters, blanks after; never cut.
inline void number_left(std::string& out, int value, std::size_t width) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const std::size_t n = static_cast<std::size_t>(end - digits);
  out.append(digits, n);
  if (n < width) out.append(width - n, ' ');
}

}  // namespace grimvale::columns
