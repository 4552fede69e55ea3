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

namespace grimvale {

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
    pad(width - static_cast<int>(value.size()));
    return text(value);
  }
  // "%-<width>.<width>s": left-aligned and cut at the width.
  LineBuilder& left_cut(std::string_view value, int width) {
    const std::string_view shown = value.substr(0, static_cast<std::size_t>(width));
    text(shown);
    pad(width - static_cast<int>(shown.size()));
    return *this;
  }
  // "%d", or "%<width>d" right-aligned.
  LineBuilder& number(long value, int width = 0) {
    char digits[24];
    std::size_t n = 0;
    unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
      digits[sizeof digits - 1 - n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[sizeof digits - 1 - n++] = '-';
    return right(std::string_view(digits + sizeof digits - n, n), width);
  }

  // "%-<width>d": left-aligned, never cut.
  LineBuilder& number_left(long value, int width) {
    const std::size_t start = size_;
    number(value);
    pad(width - static_cast<int>(size_ - start));
    return *this;
  }

  std::string_view view() const { return std::string_view(buffer_.data(), size_); }
  // Writes the line to the stream.
  void write_to(std::FILE* stream) const { std::fwrite(buffer_.data(), 1, size_, stream); }

 private:
  static constexpr std::size_t kWord = 16;

  std::size_t room() const { return kCapacity - size_; }
  void pad(int count) {
    if (count <= 0) return;
    const std::size_t n = static_cast<std::size_t>(count) < room() ? static_cast<std::size_t>(count) : room();
    static constexpr char kBlanks[kWord] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    for (std::size_t at = 0; at < n; at += kWord) std::memcpy(buffer_.data() + size_ + at, kBlanks, kWord);
    size_ += n;
  }
  // n bytes, n at most the room: in overlapping words for short texts, which
  // never read past the source's end.
  static void copy(char* to, const char* from, std::size_t n) {
    if (n >= kWord) {
      std::memcpy(to, from, n);
    } else if (n >= 8) {
      std::uint64_t head, tail;
      std::memcpy(&head, from, 8);
      std::memcpy(&tail, from + n - 8, 8);
      std::memcpy(to, &head, 8);
      std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
      std::uint32_t head, tail;
      std::memcpy(&head, from, 4);
      std::memcpy(&tail, from + n - 4, 4);
      std::memcpy(to, &head, 4);
      std::memcpy(to + n - 4, &tail, 4);
    } else if (n > 0) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
  }

  std::array<char, kCapacity + kWord> buffer_;  // the slack takes the spill of the last blank word
  std::size_t size_ = 0;
};

}  // namespace grimvale
