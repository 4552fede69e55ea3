#include "fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fuzz {

namespace fs = std::filesystem;

std::vector<std::string_view> split_parts(const std::uint8_t* data, std::size_t size, std::size_t limit) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (parts.size() + 1 < limit) {
    const std::size_t marker = input.find(kPartMarker, start);
    if (marker == std::string_view::npos) break;
    parts.push_back(input.substr(start, marker - start));
    start = marker + kPartMarker.size();
  }
  parts.push_back(input.substr(start));
  return parts;
}

bool names_outside(std::string_view text) {
  static constexpr std::string_view kWordEnds(" \t\r\n\0\x1a,;=+\"'|<>", 15);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(kWordEnds, start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(start, end - start);
    start = end + 1;
    if (word.size() >= 2 && word[1] == ':') continue;  // a drive, mapped to nothing
    if (!word.empty() && (word.front() == '/' || word.front() == '\\' || word.front() == '~')) return true;
    int depth = 0;
    std::size_t at = 0;
    while (at <= word.size()) {
      std::size_t stop = word.find_first_of("/\\", at);
      if (stop == std::string_view::npos) stop = word.size();
      const std::string_view part = word.substr(at, stop - at);
      at = stop + 1;
      if (part == "..") {
        if (--depth < 0) return true;
      } else if (!part.empty() && part != ".") {
        ++depth;
      }
    }
  }
  return false;
}

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (fs::temp_directory_path() / "velmora-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make the scratch directory");
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

ScratchDirectory::Visit::Visit(const ScratchDirectory& scratch) {
  std::error_code error;
  return_to_ = fs::current_path(error).string();
  if (error) fail("cannot tell the current directory");
  scratch.clear();
  if (::chdir(scratch.path().c_str()) != 0) fail("cannot enter the scratch directory");
}

ScratchDirectory::Visit::~Visit() {
  if (::chdir(return_to_.c_str()) != 0) fail("cannot return to the fuzzer's directory");
}

void ScratchDirectory::clear() const {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(path_, error)) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(entry.path(), error);
  }
}

void ScratchDirectory::write(const std::string& name, std::string_view bytes) const {
  std::ofstream file(fs::path(path_) / name, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) fail("cannot write a scratch file");
}

std::string ScratchDirectory::read(const std::string& name) const {
  std::ifstream file(fs::path(path_) / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> ScratchDirectory::files() const {
  std::map<std::string, std::string> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(path_, error)) {
    if (entry.is_regular_file(error)) found[entry.path().filename().string()] = read(entry.path().filename().string());
  }
  return found;
}

std::FILE* null_console() {
  static std::FILE* const console = std::fopen("/dev/null", "w");
  if (console == nullptr) fail("cannot open /dev/null");
  return console;
}

void fail(const char* what) {
  std::fprintf(stderr, "fuzz target check failed: %s\n", what);
  std::abort();
}

}  // namespace fuzz
