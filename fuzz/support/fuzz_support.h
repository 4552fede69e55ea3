// Shared pieces of the fuzz targets: a scratch directory per fuzzing process
// (the programs work on files named relative to the current directory), an
// input split into several files, and a console that discards its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The clock of every run (DOS_CLOCK), a Friday: day 100 of 2026.
inline constexpr const char* kClock = "2026-04-10 12:00:00";

// Separates the files of one input. Targets that take several files list it in
// their dictionary, so the fuzzer finds it quickly.
inline constexpr std::string_view kPartMarker = "\n%%%%\n";

// The input cut at every part marker; at most `limit` parts, the last one
// keeping the rest of the input (markers included).
std::vector<std::string_view> split_parts(const std::uint8_t* data, std::size_t size, std::size_t limit);

// True when a word of the text could name a place outside the directory the
// program runs in: an absolute path, or one that climbs above its start with
// "..". Words are cut at blanks, zero bytes and the punctuation of the files'
// grammars; `\` and `/` both separate path components; a drive letter names
// no directory (no drive is mapped). A target refuses such an input, so that
// nothing outside its scratch directory is read or changed.
bool names_outside(std::string_view text);

// A fresh directory made for this process; it stays until the process ends.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // While one input runs: the directory emptied and current, with the named
  // subdirectories in it (empty, made once and kept from input to input), and
  // on the way out the fuzzer's own current directory again (its corpus paths
  // may be relative).
  class Visit {
   public:
    Visit(const ScratchDirectory& scratch, std::initializer_list<std::string_view> directories);
    ~Visit();
    Visit(const Visit&) = delete;
    Visit& operator=(const Visit&) = delete;

   private:
    std::string return_to_;
  };
  Visit enter(std::initializer_list<std::string_view> directories = {}) const { return Visit(*this, directories); }

  const std::string& path() const { return path_; }
  // Writes the bytes exactly as given into a file of the directory.
  void write(const std::string& name, std::string_view bytes) const;
  // The whole file, or an empty text when it does not exist.
  std::string read(const std::string& name) const;
  // Every regular file of the directory (not of its subdirectories) with its bytes.
  std::map<std::string, std::string> files() const;

 private:
  void clear(std::initializer_list<std::string_view> directories) const;
  std::string path_;
};

// The whole regular file (a link followed), or an empty text when there is
// none; never waits on a pipe or a device.
std::string file_bytes(const std::string& file);

// The names of the regular files (links followed) in the directory.
std::vector<std::string> regular_files_in(const std::string& directory);

// A stream that throws away what is written to it; opened once.
std::FILE* null_console();

// Ends the process with a message, as a sanitizer finding would: for the
// checks a target makes on the results of the code it drives.
[[noreturn]] void fail(const char* what);

}  // namespace fuzz
