#include "grimvale/line_reader.h"

#include <algorithm>
#include <cstring>

namespace grimvale {

namespace {
constexpr std::size_t kBlockSize = 32 * 1024;
}  // namespace

LineReader::LineReader(std::FILE* in, std::size_t limit)
    : in_(in), limit_(limit), block_(std::max(kBlockSize, 2 * limit)) {}

void LineReader::fill() {
  if (at_end_ || len_ - pos_ >= limit_) return;
  std::memmove(block_.data(), block_.data() + pos_, len_ - pos_);
  len_ -= pos_;
  pos_ = 0;
  while (len_ < block_.size() && !at_end_) {
    const std::size_t got = std::fread(block_.data() + len_, 1, block_.size() - len_, in_);
    if (got == 0) at_end_ = true;
    len_ += got;
  }
}

bool LineReader::next(std::string_view& piece) {
  fill();
  if (pos_ == len_) return false;
  const char* start = block_.data() + pos_;
  const std::size_t room = std::min(limit_, len_ - pos_);
  const void* line_end = std::memchr(start, '\n', room);
  const std::size_t length = line_end != nullptr ? static_cast<const char*>(line_end) - start + 1 : room;
  pos_ += length;
  const void* zero = std::memchr(start, '\0', length);
  piece = std::string_view(start, zero != nullptr ? static_cast<const char*>(zero) - start : length);
  return true;
}

}  // namespace grimvale
