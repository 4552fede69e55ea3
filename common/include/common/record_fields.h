// Little-endian field access on fixed-size binary records, byte by byte. Each
// record format names its offsets and sizes and encodes itself through these
// helpers, so no structure is ever cast onto a buffer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dos::fields {

inline void put_u8(std::span<std::uint8_t> rec, std::size_t off, std::uint8_t value) { rec[off] = value; }

inline void put_u16(std::span<std::uint8_t> rec, std::size_t off, std::uint16_t value) {
  rec[off] = static_cast<std::uint8_t>(value & 0xFF);
  rec[off + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void put_i16(std::span<std::uint8_t> rec, std::size_t off, std::int16_t value) {
  put_u16(rec, off, static_cast<std::uint16_t>(value));
}

inline void put_u32(std::span<std::uint8_t> rec, std::size_t off, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) rec[off + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

// The same numbers added at the end of a record that grows as it is written.
inline void append_u16(std::vector<std::uint8_t>& rec, std::uint16_t value) {
  rec.resize(rec.size() + 2);
  put_u16(rec, rec.size() - 2, value);
}

inline void append_u32(std::vector<std::uint8_t>& rec, std::uint32_t value) {
  rec.resize(rec.size() + 4);
  put_u32(rec, rec.size() - 4, value);
}

// Zero-terminated text in a zero-filled field: at most size - 1 characters.
// Copies n bytes of text into the field at off and zero-fills the rest of it.
inline void fill_field(std::span<std::uint8_t> rec, std::size_t off, std::size_t size, std::string_view text,
                       std::size_t n) {
  std::span<std::uint8_t> field = rec.subspan(off, size);
  if (n != 0) std::memcpy(field.data(), text.data(), n);  // an empty view may hold a null pointer
  std::memset(field.data() + n, 0, size - n);
}

inline void put_text(std::span<std::uint8_t> rec, std::size_t off, std::size_t size, std::string_view text) {
  fill_field(rec, off, size, text, std::min(text.size(), size - 1));
}

// Length-prefixed text: one length byte, then up to size characters,
// zero-filled, without a terminator when the text fills the field.
inline void put_counted_text(std::span<std::uint8_t> rec, std::size_t off, std::size_t size, std::string_view text) {
  const std::size_t n = std::min(text.size(), size);
  rec[off] = static_cast<std::uint8_t>(n);
  fill_field(rec, off + 1, size, text, n);
}

inline std::uint8_t get_u8(std::span<const std::uint8_t> rec, std::size_t off) { return rec[off]; }

inline std::uint16_t get_u16(std::span<const std::uint8_t> rec, std::size_t off) {
  return static_cast<std::uint16_t>(rec[off] | rec[off + 1] << 8);
}

inline std::int16_t get_i16(std::span<const std::uint8_t> rec, std::size_t off) {
  return static_cast<std::int16_t>(get_u16(rec, off));
}

inline std::uint32_t get_u32(std::span<const std::uint8_t> rec, std::size_t off) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(rec[off + i]) << (8 * i);
  return value;
}

inline std::string get_text(std::span<const std::uint8_t> rec, std::size_t off, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size && rec[off + i] != 0; ++i) text.push_back(static_cast<char>(rec[off + i]));
  return text;
}

inline std::string get_counted_text(std::span<const std::uint8_t> rec, std::size_t off, std::size_t size) {
  const std::size_t n = std::min<std::size_t>(rec[off], size);
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char>(rec[off + 1 + i]));
  return text;
}

}  // namespace dos::fields
