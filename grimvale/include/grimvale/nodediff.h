// Bringing the nodelist up to date: the newest NODEDIFF.nnn is applied to the
// newest NODELIST.nnn, which writes the new NODELIST.nnn line by line and
// checks it against the CRC-16 its header line announces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grimvale {

struct Run;

// Longest piece of a line read at once; a longer line comes in pieces, and
// each piece is handled as a line of its own.
constexpr std::size_t kDiffLineLimit = 255;

// Reads a binary stream in pieces of lines: up to kDiffLineLimit bytes each,
// ending after a line feed. The stream ends at its end or at a Ctrl-Z byte,
// the end mark of DOS text files. Reads through a block buffer of its own.
class LinePieceReader {
 public:
  explicit LinePieceReader(std::FILE* stream) : stream_(stream) {}

  // The next piece; false when nothing was left to read (or reading failed).
  bool next(std::string& piece);
  bool failed() const { return failed_; }

 private:
  bool refill();

  std::FILE* stream_;
  std::string buffer_;
  std::size_t position_ = 0;
  bool failed_ = false;
  bool at_end_mark_ = false;
};

// Normalises a line in place: the line end (LF, or CR LF) and trailing blanks
// (spaces only) are removed, CR LF is appended, and every byte of 0x80 or
// above becomes "?".
void normalise_line(std::string& line);

// Normalises the line in place and adds it to the running CRC.
std::uint16_t update_crc_with_line(std::string& line, std::uint16_t crc);

// The number of a NODELIST.nnn or NODEDIFF.nnn name: its extension when that
// is three decimal digits, else nothing.
std::optional<int> three_digit_extension(std::string_view name);

// True when a file numbered `candidate` is newer than the one numbered
// `chosen`; a small number after a large one is newer (the year wrapped).
bool is_newer_number(int candidate, int chosen);

// The newest of the names whose extension is three digits, taking the names
// in the order given (the order of the directory search).
std::optional<std::string> newest_numbered_name(const std::vector<std::string>& names);

// Searches `pattern` in `directory` (empty, or ending in a separator) and
// gives the name (without the directory) of the newest file whose extension
// is three digits; directory order does not matter, ties keep the first.
std::optional<std::string> newest_numbered_file(std::string_view directory, std::string_view pattern);

// What the first line of a difference file tells: the CRC after its last
// colon within the first 80 characters, and the base day number in the five
// characters before that colon (nothing when the line holds no colon there).
struct DiffHeader {
  std::uint16_t expected_crc = 0;
  std::optional<int> base_day;
};
DiffHeader parse_diff_header(std::string_view first_line);

// Applies the newest difference file to the newest nodelist in `directory`
// (empty, or ending in a separator), printing its messages to `console`.
// Always returns; a new list is complete and closed on return, or does not
// exist (a list that could not be completed is reported and removed).
void apply_difference_files_in(std::string_view directory, std::FILE* console);

// The run's first step: the same in the current directory, messages to the
// run's console.
void apply_difference_files(Run& run);

}  // namespace grimvale
