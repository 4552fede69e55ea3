// Reads a text stream in pieces exactly as repeated fgets calls with a buffer
// of `limit` + 1 characters read it: each piece runs through its LF or stops
// after `limit` characters or at the stream's end, and, being a C string,
// ends at its first zero byte. The stream is read in large blocks, so a piece
// costs no library call of its own.
//
// Given a binary stream and `dos_text`, the reader reads it as a DOS text
// stream reads: CR LF becomes LF (a CR before anything else stays), and a
// Ctrl-Z byte ends the text; so a nodelist costs one conversion pass, not a
// text stream's layers for every block.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <vector>

namespace grimvale {

class LineReader {
 public:
  LineReader(std::FILE* in, std::size_t limit, bool dos_text = false);

  // The next piece, valid until the next call; false at the stream's end.
  bool next(std::string_view& piece);
  // True when the last piece stopped at the length limit, before its line's
  // end (a zero byte in it does not hide that): the next piece continues it.
  bool cut_short() const { return cut_short_; }

 private:
  // Makes at least `limit_` unread characters available unless the stream ends first.
  void fill();
  // Text mode: reads the next raw bytes; false when the stream has ended.
  bool read_raw();
  // Text mode: converts raw bytes into the block while both have room.
  void convert();

  std::FILE* in_;
  std::size_t limit_;
  std::vector<char> block_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool at_end_ = false;
  bool cut_short_ = false;
  // Text mode only: the bytes as read, before conversion.
  bool dos_text_;
  std::vector<char> raw_;
  std::size_t raw_pos_ = 0;
  std::size_t raw_len_ = 0;
  bool raw_end_ = false;  // no more raw bytes: the stream ended, or a Ctrl-Z was met
};

}  // namespace grimvale
