// Field access on grimvale's fixed-size records: the shared little-endian
// helpers, and the nodelist's own text rule.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/record_fields.h"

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

// A nodelist name as zero-terminated text (put_text), each "_" a blank,
// without building the converted text first.
inline void put_name_text(std::span<std::uint8_t> rec, std::size_t off, std::size_t size, std::string_view text) {
  put_text(rec, off, size, text);
  const auto field = rec.subspan(off, std::min(text.size(), size - 1));
  std::replace(field.begin(), field.end(), std::uint8_t{'_'}, std::uint8_t{' '});
}

}  // namespace grimvale::fields
