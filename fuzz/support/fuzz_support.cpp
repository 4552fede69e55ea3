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
