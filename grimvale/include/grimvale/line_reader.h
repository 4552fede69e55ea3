// Reads a text stream in pieces exactly as repeated fgets calls with a buffer
// of `limit` + 1 characters read it: each piece runs through its LF or stops
// after `limit` characters or at the stream's end, and, being a C string,
// ends at its first zero byte. The stream is read in large blocks, so a piece
// costs no library call of its own.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <vector>

namespace grimvale {

class LineReader {
 public:
  LineReader(std::FILE* in, std::size_t limit);

  // The next piece, valid until the next call; false at the stream's end.
  bool next(std::string_view& piece);

 private:
  // Makes at least `limit_` unread characters available unless the stream ends first.
  void fill();

  std::FILE* in_;
  std::size_t limit_;
  std::vector<char> block_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool at_end_ = false;
};

}  // namespace grimvale
