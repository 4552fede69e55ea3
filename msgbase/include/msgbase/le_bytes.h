// Little-endian fields of the message-base records, read and written byte by
// byte, and fixed-size zero-filled text fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace msgbase::le {

constexpr std::uint16_t get_u16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}
constexpr std::int16_t get_i16(const std::uint8_t* at) { return static_cast<std::int16_t>(get_u16(at)); }

constexpr void put_u16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value & 0xFF);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}
constexpr void put_i16(std::uint8_t* at, std::int16_t value) { put_u16(at, static_cast<std::uint16_t>(value)); }

// The text of a field: its bytes up to the first zero byte, or the whole field
// when it holds none.
std::string get_text(const std::uint8_t* at, std::size_t width);

// Stores a text zero-filled; it is cut to width - 1 bytes so a zero byte ends it.
void put_text(std::uint8_t* at, std::size_t width, std::string_view text);

}  // namespace msgbase::le
