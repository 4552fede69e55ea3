/*
 * Hands out a file's text line by line as views into one block, splitting lines longer than the
 * limit. Each call to next lets fill top up the block, straight from the file or, for DOS text,
 * through a raw buffer that read_raw loads and convert copies over. A piece holds only until the
 * following call, which may move the block's bytes.
 */
#include "grimvale/line_reader.h"

#include <algorithm>
#include <cstring>

namespace grimvale {

namespace {
constexpr std::size_t kBlockSize = 32 * 1024;
constexpr char kEndMark = 0x1A;  // Ctrl-Z
}  // namespace

LineReader::LineReader(std::FILE* in, std::size_t limit, bool dos_text)
    : in_(in), limit_(limit), block_(std::max(kBlockSize, 2 * limit)), dos_text_(dos_text) {
  if (dos_text_) raw_.resize(block_.size());
}

// With no new bytes it still returns true if a CR is kept: raw_end_ is now set, so convert can put
// that CR out.
bool LineReader::read_raw() {
  if (raw_end_) return false;
  // At most one byte is kept: a CR whose next byte decides what it becomes.
  const std::size_t kept = raw_len_ - raw_pos_;
  std::memmove(raw_.data(), raw_.data() + raw_pos_, kept);
  raw_pos_ = 0;
  raw_len_ = kept;
  const std::size_t got = std::fread(raw_.data() + kept, 1, raw_.size() - kept, in_);
  if (got == 0) {
    raw_end_ = true;
    return kept > 0;
  }
  // The text ends at a Ctrl-Z.
  if (const void* mark = std::memchr(raw_.data() + kept, kEndMark, got)) {
    raw_len_ = static_cast<std::size_t>(static_cast<const char*>(mark) - raw_.data());
    raw_end_ = true;
  } else {
    raw_len_ += got;
  }
  return true;
}

void LineReader::convert() {
  char* const out = block_.data();
  while (raw_pos_ < raw_len_ && len_ < block_.size()) {
    const char* from = raw_.data() + raw_pos_;
    const std::size_t room = std::min(raw_len_ - raw_pos_, block_.size() - len_);
    const void* cr = std::memchr(from, '\r', room);
    const std::size_t run = cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - from) : room;
    std::memcpy(out + len_, from, run);
    len_ += run;
    raw_pos_ += run;
    if (run == room) break;
    // A CR: one LF for CR LF, the CR itself otherwise; its next byte must be seen first.
    if (raw_pos_ + 1 == raw_len_) {
      if (!raw_end_) break;
      out[len_++] = '\r';
      ++raw_pos_;
    } else if (raw_[raw_pos_ + 1] == '\n') {
      out[len_++] = '\n';
      raw_pos_ += 2;
    } else {
      out[len_++] = '\r';
      ++raw_pos_;
    }
  }
}

void LineReader::fill() {
  // With limit_ characters unread, next can settle a whole piece without reading. Otherwise fewer
  // than limit_ are moved to the front, leaving at least half the block free.
  if (at_end_ || len_ - pos_ >= limit_) return;
  std::memmove(block_.data(), block_.data() + pos_, len_ - pos_);
  len_ -= pos_;
  pos_ = 0;
  while (len_ < block_.size() && !at_end_) {
    if (!dos_text_) {
      const std::size_t got = std::fread(block_.data() + len_, 1, block_.size() - len_, in_);
      if (got == 0) at_end_ = true;
      len_ += got;
      continue;
    }
    // Without this test a CR waiting for its next byte would keep the loop turning, as convert
    // leaves it in place.
    const bool lone_cr_waits = raw_len_ - raw_pos_ == 1 && raw_[raw_pos_] == '\r' && !raw_end_;
    if ((raw_pos_ == raw_len_ || lone_cr_waits) && !read_raw()) {
      at_end_ = true;
      break;
    }
    convert();
  }
}

bool LineReader::next(std::string_view& piece) {
  fill();
  cut_short_ = false;
  if (pos_ == len_) return false;
  const char* start = block_.data() + pos_;
  const std::size_t room = std::min(limit_, len_ - pos_);
  const void* line_end = std::memchr(start, '\n', room);
  const std::size_t length = line_end != nullptr ? static_cast<const char*>(line_end) - start + 1 : room;
  pos_ += length;
  // With a limit of 10, a line of 12 characters and LF gives 10, cut short, then 3.
  cut_short_ = line_end == nullptr && length == limit_;
  // The view stops before a zero byte though pos_ has passed the whole piece, so the rest is
  // skipped; a leading zero gives an empty piece.
  const void* zero = std::memchr(start, '\0', length);
  piece = std::string_view(start, zero != nullptr ? static_cast<const char*>(zero) - start : length);
  return true;
}

}  // namespace grimvale
