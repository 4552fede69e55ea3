// Field access on grimvale's fixed-size records: the shared little-endian
// helpers, and the nodelist's own text rule.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "common/record_fields.h"
#include "grimvale/short_copy.h"

namespace grimvale::fields {

using namespace dos::fields;

// True when `word` (not empty) stands anywhere in `text`: a plain scan, for the
// short flag texts of every line, where a library search costs more to start
// than the scan takes.
inline bool contains(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  const std::size_t last = text.size() - word.size();
  for (std::size_t at = 0; at <= last; ++at) {
    std::size_t i = 0;
    while (i < word.size() && text[at + i] == word[i]) ++i;
    if (i == word.size()) return true;
  }
  return false;
}

// Every "_" of a nodelist name turned into a blank.
inline std::string underscores_to_blanks(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '_', ' ');
  return out;
}

// The same fields as put_text and put_counted_text give, set
// in a record that is still all zero (every encoder starts from one): only
// the text is copied, the zero fill is there already.
inline void set_text(std::span<std::uint8_t> rec, std::size_t off, std::size_t size, std::string_view text) {
  const std::span<std::uint8_t> field = rec.subspan(off, size);
  copy_short(field.data(), text.data(), std::min(text.size(), size - 1));
}

inline void set_counted_text(std::span<std::uint8_t> rec, std::size_t off, std::size_t size, std::string_view text) {
  const std::span<std::uint8_t> field = rec.subspan(off, size + 1);
  const std::size_t n = std::min(text.size(), size);
  field[0] = static_cast<std::uint8_t>(n);
  copy_short(field.data() + 1, text.data(), n);
}

// Every "_" of the first n bytes at `at` turned into a blank, eight bytes
// at a time: the "_" bytes of a word are found exactly (no other byte is
// marked) and each gets the bits that make it a blank. Turning a blank
// again changes nothing, so the last word may overlap the one before it.
inline void underscores_to_blanks(std::uint8_t* at, std::size_t n) {
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i) {
      if (at[i] == '_') at[i] = ' ';
    }
    return;
  }
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  const auto turn_word = [](std::uint8_t* word_at) {
    std::uint64_t word;
    std::memcpy(&word, word_at, 8);
    const std::uint64_t x = word ^ (kOnes * '_');                     // zero where "_"
    const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);  // 0x80 exactly there
    word ^= (zero >> 7) * ('_' ^ ' ');
    std::memcpy(word_at, &word, 8);
  };
  for (std::size_t i = 0; i + 8 <= n; i += 8) turn_word(at + i);
  if (n % 8 != 0) turn_word(at + n - 8);
}

// A nodelist name as zero-terminated text, each "_" a blank, without
// building the converted text first; in a record that is still all zero.
inline void set_name_text(std::span<std::uint8_t> rec, std::size_t off, std::size_t size, std::string_view text) {
  set_text(rec, off, size, text);
  underscores_to_blanks(rec.data() + off, std::min(text.size(), size - 1));
}

}  // namespace grimvale::fields
