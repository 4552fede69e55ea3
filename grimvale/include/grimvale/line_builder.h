// Builds one text line piece by piece, giving exactly what the printf
// conversions named at each call would give, without parsing a format for
// every line of a large list. Pieces are copied in words, not byte by byte:
// the buffer keeps a slack past its capacity for the last word's spill.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "grimvale/short_copy.h"

namespace grimvale {

// The decimal digits of a number (and its "-"), written backwards so that
// they end just before `end`; where they begin. Two digits at a time from a
// table of the pairs 00 to 99: the numbers of a list line (net, node, cost,
// baud, score) take one or two steps. At most 20 characters.
inline char* digits_before(char* end, long value) {
  static constexpr char kDigitPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  char* at = end;
  while (magnitude >= 100) {
    at -= 2;
    std::memcpy(at, kDigitPairs + 2 * (magnitude % 100), 2);
    magnitude /= 100;
  }
  if (magnitude >= 10) {
    at -= 2;
    std::memcpy(at, kDigitPairs + 2 * magnitude, 2);
  } else {
    *--at = static_cast<char>('0' + magnitude);
  }
  if (value < 0) *--at = '-';
  return at;
}

class LineBuilder {
 public:
  static constexpr std::size_t kCapacity = 1024;

  // "%s"
  LineBuilder& text(std::string_view value) {
    const std::size_t n = value.size() < room() ? value.size() : room();
    copy(buffer_.data() + size_, value.data(), n);
    size_ += n;
    return *this;
  }
  // "%c"
  LineBuilder& character(char value) {
    if (size_ < kCapacity) buffer_[size_++] = value;
    return *this;
  }
  // "%<width>s": right-aligned, never cut.
  LineBuilder& right(std::string_view value, int width) {
    if (width >= 0 && width <= static_cast<int>(kShortColumn) && value.size() <= static_cast<std::size_t>(width) &&
        room() >= kShortColumn) {
      // A list column: blanked at once, the text set at its end.
      blank_short_column();
      copy(buffer_.data() + size_ + static_cast<std::size_t>(width) - value.size(), value.data(), value.size());
      size_ += static_cast<std::size_t>(width);
      return *this;
    }
    pad(width - static_cast<int>(value.size()));
    return text(value);
  }
  // "%-<width>.<width>s": left-aligned and cut at the width.
  LineBuilder& left_cut(std::string_view value, int width) {
    const std::string_view shown = value.substr(0, static_cast<std::size_t>(width));
    if (width >= 0 && width <= static_cast<int>(kShortColumn) && room() >= kShortColumn) {
      // A list column: blanks over its whole width at once, the text over them.
      blank_short_column();
      copy(buffer_.data() + size_, shown.data(), shown.size());
      size_ += static_cast<std::size_t>(width);
      return *this;
    }
    text(shown);
    pad(width - static_cast<int>(shown.size()));
    return *this;
  }
  // "%d", or "%<width>d" right-aligned.
  LineBuilder& number(long value, int width = 0) {
    char digits[24];
    char* const end = digits + sizeof digits;
    const char* const at = digits_before(end, value);
    return right(std::string_view(at, static_cast<std::size_t>(end - at)), width);
  }

  // "%-<width>d": left-aligned, never cut.
  LineBuilder& number_left(long value, int width) {
    const std::size_t start = size_;
    number(value);
    pad(width - static_cast<int>(size_ - start));
    return *this;
  }

  // "%-<width>.<width>s" of everything appended since `start` (a size()
  // taken before): cut at the width or padded to it with blanks.
  LineBuilder& fit_from(std::size_t start, int width) {
    const std::size_t end = start + static_cast<std::size_t>(width);
    if (size_ > end) {
      size_ = end;
    } else {
      pad(static_cast<int>(end - size_));
    }
    return *this;
  }

  std::size_t size() const { return size_; }
  std::string_view view() const { return std::string_view(buffer_.data(), size_); }
  // Writes the line to the stream.
  void write_to(std::FILE* stream) const { std::fwrite(buffer_.data(), 1, size_, stream); }

 private:
  static constexpr std::size_t kWord = 16;
  static constexpr std::size_t kShortColumn = 2 * kWord;  // columns up to this wide are blanked in two words
  static constexpr char kBlanks[kWord] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                          ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  std::size_t room() const { return kCapacity - size_; }
  void blank_short_column() {
    std::memcpy(buffer_.data() + size_, kBlanks, kWord);
    std::memcpy(buffer_.data() + size_ + kWord, kBlanks, kWord);
  }
  void pad(int count) {
    if (count <= 0) return;
    const std::size_t n = static_cast<std::size_t>(count) < room() ? static_cast<std::size_t>(count) : room();
    for (std::size_t at = 0; at < n; at += kWord) std::memcpy(buffer_.data() + size_ + at, kBlanks, kWord);
    size_ += n;
  }
  // n bytes, n at most the room.
  static void copy(char* to, const char* from, std::size_t n) { copy_short(to, from, n); }

  std::array<char, kCapacity + kWord> buffer_;  // the slack takes the spill of the last blank word
  std::size_t size_ = 0;
};

}  // namespace grimvale
