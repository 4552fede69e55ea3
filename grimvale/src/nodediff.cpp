/*
 * Brings a nodelist up to date by running an edit script over the previous list. The
 * highest-ranked NODELIST.nnn and NODEDIFF.nnn are chosen by their numbers, and the script's first
 * line must name the day of the old list. Its A, C and D commands then draw lines from two
 * readers, one per input, into a work file that takes its final name last. A CRC is summed over
 * the lines as they are written and compared with the announced one. Read and write errors are
 * kept as flags that stop the run and decide afterwards whether the work file is removed.
 */
#include "grimvale/nodediff.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "common/dos_file.h"
#include "common/dos_path.h"
#include "common/fault_seam.h"
#include "common/find.h"
#include "grimvale/crc16.h"
#include "grimvale/run.h"

namespace grimvale {

namespace {

// A unique_ptr calls its deleter only for a non-null pointer, so a failed open never reaches
// fclose.
struct FileCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

constexpr std::size_t kStreamBuffer = 64 * 1024;
constexpr std::size_t kReadBlock = 64 * 1024;
constexpr std::size_t kHeaderColonSpan = 80;  // the colon is looked for in this many characters
constexpr std::size_t kHeaderCrcDigits = 10;  // characters looked at for the CRC
constexpr std::size_t kBaseDayDigits = 5;     // characters before the colon holding the day
constexpr std::string_view kBadCrcLine = ";A This nodelist does not have the proper CRC!\r\n";
constexpr char kEndOfFile = 0x1A;
// The new list is written under this name and takes its own only when it is
// complete, so a run stopped part way never leaves a short NODELIST.nnn that
// the next run would take for this week's list.
constexpr std::string_view kWorkListName = "NODELIST.$$$";

// A decimal number at the start of a text: leading blanks, an optional sign,
// then digits; 0 when there are no digits. Saturates instead of overflowing.
long long leading_decimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Below LLONG_MAX / 10 one more digit still fits; from there on further digits are passed
    // over, so nothing overflows.
    if (value < LLONG_MAX / 10) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

// True when a byte of 0x80 or above is present; looks at eight bytes at a
// time, since such bytes are rare in a nodelist.
bool has_high_byte(std::string_view text) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= text.size(); i += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    // Copying avoids a misaligned read, and the byte order does not matter because the mask is the
    // same for each byte.
    std::memcpy(&word, text.data() + i, sizeof word);
    if ((word & kHighBits) != 0) return true;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return true;
  }
  return false;
}

// Keeps the low 16 bits: 65537 becomes 1 and -1 becomes 65535.
std::uint16_t as_crc(long long value) { return static_cast<std::uint16_t>(value & 0xFFFF); }

// One application of a difference file: the three files and the running state.
class DiffRun {
 public:
  DiffRun(LinePieceReader& old_list, LinePieceReader& diff, std::FILE* new_list, std::uint16_t expected_crc)
      : old_list_(old_list), diff_(diff), new_list_(new_list), expected_crc_(expected_crc) {}

  // Runs the edit commands up to the end of the difference file, or until a
  // read or write error makes the new list impossible to complete.
  void run_commands(std::FILE* console) {
    // The caller has already taken the first line of the difference file, so the commands start at
    // the second. next() returns true only for a non-empty piece, which is what makes substr(1)
    // and command[0] valid. "C120" copies 120 lines.
    std::string command;
    while (!failed() && diff_.next(command)) {
      const long long count = leading_decimal(std::string_view(command).substr(1));
      switch (command[0]) {
        case ';': break;
        case 'A': add_lines(count); break;
        case 'C': copy_lines(count); break;
        case 'D': delete_lines(count); break;
        default: std::fputs("\n\tI don't understand this line.\n", console); break;
      }
    }
  }

  // Marks a list whose CRC is wrong and writes the end-of-file byte.
  void finish() {
    // Must follow run_commands(). The warning line is written but not summed, so crc_mismatch()
    // gives the caller the same answer afterwards.
    if (failed()) return;
    if (crc_mismatch()) write(kBadCrcLine);
    write(std::string_view(&kEndOfFile, 1));
  }

  bool crc_mismatch() const { return running_crc_ != expected_crc_; }
  std::uint16_t running_crc() const { return running_crc_; }
  std::uint16_t expected_crc() const { return expected_crc_; }
  bool write_failed() const { return write_failed_; }
  bool old_list_failed() const { return old_list_.failed(); }
  bool read_failed() const { return old_list_.failed() || diff_.failed(); }
  bool failed() const { return write_failed() || read_failed(); }

 private:
  void add_lines(long long count) {
    // The count is tested before next() is called, so no line beyond it is consumed. A count of
    // zero, a negative one or one without digits does nothing, and the end of the file ends the
    // loop early.
    for (long long i = 0; i < count && !failed() && diff_.next(line_); ++i) {
      if (header_pending_) {
        // The new list's header: written as read and not summed; it announces the CRC.
        header_pending_ = false;
        // A number after the first colon replaces the CRC taken from the difference file's first
        // line; without a colon that earlier value stays.
        const auto colon = line_.find(':');
        if (colon != std::string::npos) {
          expected_crc_ = as_crc(leading_decimal(std::string_view(line_).substr(colon + 1)));
        }
      } else {
        running_crc_ = update_crc_with_line(line_, running_crc_);
      }
      // Summing has already normalised line_ in place, so the bytes written are exactly the bytes
      // summed.
      write(line_);
    }
  }

  void copy_lines(long long count) {
    for (long long i = 0; i < count && !failed() && old_list_.next(line_); ++i) {
      // Kept lines enter the CRC just as added ones do, since it covers the new list and not the
      // changes.
      running_crc_ = update_crc_with_line(line_, running_crc_);
      write(line_);
    }
  }

  void delete_lines(long long count) {
    // Reading is the whole work: next() moves the old list past the line, and the text is dropped.
    for (long long i = 0; i < count && !failed() && old_list_.next(line_); ++i) {
    }
  }

  // Each line written is a file change for the fault seam.
  void write(std::string_view bytes) {
    // The first failure is final, as a list with a gap in it is of no use.
    if (write_failed_) return;
    if (dos::fault::begin_change() != 0) {
      write_failed_ = true;
      return;
    }
    // The stream is buffered, so a full disk may show only at a later write or at fclose(), whose
    // result the caller checks too.
    if (std::fwrite(bytes.data(), 1, bytes.size(), new_list_) != bytes.size()) write_failed_ = true;
    dos::fault::end_change();
  }

  // Both readers and the stream belong to the caller and must outlive this object.
  LinePieceReader& old_list_;
  LinePieceReader& diff_;
  std::FILE* new_list_;
  std::uint16_t expected_crc_;
  std::uint16_t running_crc_ = 0;
  // Cleared by the first added line, which is taken for the new list's header.
  bool header_pending_ = true;
  bool write_failed_ = false;
  std::string line_;
};

FileHandle open_for_reading(const std::string& path) { return FileHandle(dos::fopen(path, "rb")); }

}  // namespace

// Replaces the whole buffer, so it may be called only when every byte in it has been used. False
// means either the end of the file or an error; failed_ tells them apart.
bool LinePieceReader::refill() {
  if (failed_ || at_end_mark_) return false;
  buffer_.resize(kReadBlock);
  const std::size_t got = std::fread(buffer_.data(), 1, buffer_.size(), stream_);
  buffer_.resize(got);
  position_ = 0;
  if (got == 0 && std::ferror(stream_)) failed_ = true;
  return got > 0;
}

// Gives the text up to and including the next line feed, cut at kDiffLineLimit bytes, so a longer
// line arrives in several pieces and each counts as a line. An end-of-file byte ends the reading
// for good.
bool LinePieceReader::next(std::string& piece) {
  piece.clear();
  if (at_end_mark_) return false;
  while (piece.size() < kDiffLineLimit) {
    // A line may cross a block border: the part already in piece is kept while the buffer is
    // refilled.
    if (position_ == buffer_.size() && !refill()) break;
    const char* start = buffer_.data() + position_;
    const std::size_t span = std::min(buffer_.size() - position_, kDiffLineLimit - piece.size());
    const auto* line_feed = static_cast<const char*>(std::memchr(start, '\n', span));
    const std::size_t taken = line_feed ? static_cast<std::size_t>(line_feed - start) + 1 : span;
    // Only the bytes about to be taken are searched, so a mark behind the line feed waits for the
    // next call.
    if (const auto* mark = static_cast<const char*>(std::memchr(start, kEndOfFile, taken))) {
      piece.append(start, static_cast<std::size_t>(mark - start));
      at_end_mark_ = true;
      break;
    }
    piece.append(start, taken);
    position_ += taken;
    if (line_feed) break;
  }
  // A last line without a line feed still counts as a piece.
  return !piece.empty();
}

// The CRC depends on this form, so the order matters: the line ending goes first, which bares the
// trailing blanks, and then one CR LF is put back. "ABC  \n" becomes "ABC\r\n", and an empty text
// becomes a bare CR LF.
void normalise_line(std::string& line) {
  if (!line.empty() && line.back() == '\n') {
    line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  line += "\r\n";
  if (has_high_byte(line)) {
    const auto is_high = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    std::replace_if(line.begin(), line.end(), is_high, '?');
  }
}

// Changes the caller's line as well as returning the new sum; the CR LF is part of what is summed.
std::uint16_t update_crc_with_line(std::string& line, std::uint16_t crc) {
  normalise_line(line);
  return crc16_update(crc, line);
}

// "NODELIST.012" gives 12, while "NODELIST.$$$" gives nothing, so a work file left behind is never
// chosen as a list.
std::optional<int> three_digit_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || name.size() - dot - 1 != 3) return std::nullopt;
  int number = 0;
  for (char c : name.substr(dot + 1)) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  return number;
}

// Numbers are days of the year, so a gap of more than 300 is read as a change of year: 5 is newer
// than 360, and 360 is not newer than 5. With a gap of exactly 300 neither replaces the other.
bool is_newer_number(int candidate, int chosen) {
  return (candidate > chosen && candidate - chosen < 300) || (candidate < chosen && chosen - candidate > 300);
}

// Names without a three-digit extension are passed over, and of equal numbers the first one stays.
std::optional<std::string> newest_numbered_name(const std::vector<std::string>& names) {
  std::optional<std::string> chosen;
  int chosen_number = 0;
  for (const std::string& name : names) {
    const auto number = three_digit_extension(name);
    if (!number) continue;
    if (!chosen || is_newer_number(*number, chosen_number)) {
      chosen = name;
      chosen_number = *number;
    }
  }
  return chosen;
}

// The directory is joined to the pattern as it stands, so it must be empty or end in a separator.
std::optional<std::string> newest_numbered_file(std::string_view directory, std::string_view pattern) {
  std::string full_pattern(directory);
  full_pattern += pattern;
  std::vector<std::string> names;
  dos::FindRecord record;
  for (int rc = dos::find_first(full_pattern, 0, record); rc == 0; rc = dos::find_next(record)) {
    names.push_back(record.name);
  }
  return newest_numbered_name(names);
}

// Works from the last colon within the first 80 characters. In "Day number 123 : 04567" the five
// characters before it are " 123 ", giving day 123, and the text after it gives CRC 4567. Without
// a colon base_day stays unset, which the caller treats as a mismatch.
DiffHeader parse_diff_header(std::string_view first_line) {
  DiffHeader header;
  const auto colon = first_line.substr(0, kHeaderColonSpan).rfind(':');
  if (colon == std::string_view::npos) return header;
  header.expected_crc = as_crc(leading_decimal(first_line.substr(colon + 1, kHeaderCrcDigits)));
  // With fewer than five characters before the colon the day starts at 0, as the unsigned
  // subtraction would wrap.
  const std::size_t day_start = colon >= kBaseDayDigits ? colon - kBaseDayDigits : 0;
  std::string_view day = first_line.substr(day_start, colon - day_start);
  while (!day.empty() && (day.front() == ' ' || day.front() == '\t')) day.remove_prefix(1);
  int base = 0;
  for (char c : day) {
    if (c < '0' || c > '9') break;
    base = base * 10 + (c - '0');
  }
  header.base_day = base;
  return header;
}

void apply_difference_files_in(std::string_view directory, std::FILE* console) {
  const std::string dir(directory);
  const std::string old_name = newest_numbered_file(dir, "NODELIST.*").value_or("NODELIST.*");
  const auto diff_name = newest_numbered_file(dir, "NODEDIFF.*");
  if (!diff_name) return;

  // The name was chosen for its three-digit extension, so its last three characters are the
  // number: NODEDIFF.019 makes NODELIST.019.
  const std::string new_name = "NODELIST." + diff_name->substr(diff_name->size() - 3);
  const std::string new_path = dir + new_name;
  // A difference file that was applied before ends here, and the existing list is left alone.
  if (dos::exists(new_path)) {
    std::fprintf(console, "%s already exists.\n", new_name.c_str());
    return;
  }

  const FileHandle old_list = open_for_reading(dir + old_name);
  if (!old_list) {
    std::fputs("Error opening old nodelist file!\n", console);
    return;
  }
  const FileHandle diff = open_for_reading(dir + *diff_name);
  if (!diff) {
    std::fputs("Error opening nodediff file!\n", console);
    return;
  }

  LinePieceReader old_reader(old_list.get());
  LinePieceReader diff_reader(diff.get());
  std::string first_line;
  // If nothing can be read, first_line stays empty, no day is found in it and the check below ends
  // the attempt.
  diff_reader.next(first_line);
  const DiffHeader header = parse_diff_header(first_line);
  // Compared as numbers, so leading zeros make no difference.
  const long long old_number = leading_decimal(std::string_view(old_name).substr(old_name.find('.') + 1));
  if (!header.base_day || *header.base_day != old_number) {
    std::fputs("NodeDiff doesn't match to existing Nodelist file! Skipping...\n", console);
    return;
  }

  const std::string work_path = dir + std::string(kWorkListName);
  dos::remove(work_path);  // a link planted under the name is not written through
  std::FILE* new_list = dos::fopen(work_path, "wb");
  if (new_list == nullptr) {
    std::fputs("Can't open new nodelist file!\n", console);
    return;
  }
  // Must come before anything is written to the stream.
  std::setvbuf(new_list, nullptr, _IOFBF, kStreamBuffer);
  std::fprintf(console, "Applying '%s' to '%s'\n", diff_name->c_str(), old_name.c_str());

  DiffRun run(old_reader, diff_reader, new_list, header.expected_crc);
  run.run_commands(console);
  run.finish();
  // Closing writes out the last buffered bytes, so its result counts as a write result. It also
  // has to happen before the file is renamed.
  const bool close_failed = std::fclose(new_list) != 0;

  // A list that could not be completed must not be left looking complete.
  if (run.write_failed() || close_failed) {
    dos::remove(work_path);
    std::fprintf(console, "Error writing new nodelist file '%s' - removed\n", new_name.c_str());
    return;
  }
  // A read error looks like an early end of the input, so the list would be short without any
  // write having failed.
  if (run.read_failed()) {
    dos::remove(work_path);
    std::fprintf(console, "Error reading '%s' - new nodelist file '%s' removed\n",
                 run.old_list_failed() ? old_name.c_str() : diff_name->c_str(), new_name.c_str());
    return;
  }
  // Only a list that was read, written and closed without error gets its final name.
  if (dos::rename(work_path, new_path) != 0) {
    dos::remove(work_path);
    std::fprintf(console, "Error writing new nodelist file '%s' - removed\n", new_name.c_str());
    return;
  }
  // A wrong CRC does not discard the list: it is already in place, with the warning as its last
  // line, and the user gets the computed and the expected sum.
  if (run.crc_mismatch()) {
    std::fprintf(console, "This nodelist does not have the proper CRC %u/%u!\n",
                 static_cast<unsigned>(run.running_crc()), static_cast<unsigned>(run.expected_crc()));
    std::fputs("Please check out the problem and correct it.\n\n", console);
  }
}

void apply_difference_files(Run& run) { apply_difference_files_in({}, run.console); }

}  // namespace grimvale
