// Builds one text line piece by piece, giving exactly what the printf
// conversions named at each call would give, without parsing a format for
// every line of a large list.
#pragma once

#include <array>
#include <cstddef>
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
    if (n != 0) std::memcpy(buffer_.data() + size_, value.data(), n);  // an empty view may hold no pointer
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
  std::size_t room() const { return kCapacity - size_; }
  void pad(int count) {
    if (count <= 0) return;
    const std::size_t n = static_cast<std::size_t>(count) < room() ? static_cast<std::size_t>(count) : room();
    std::memset(buffer_.data() + size_, ' ', n);
    size_ += n;
  }

  std::array<char, kCapacity> buffer_;
  std::size_t size_ = 0;
};

}  // namespace grimvale
