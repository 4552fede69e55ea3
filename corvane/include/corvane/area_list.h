// The area list file of "-f": one area text per line.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace corvane {

class AreaListFile {
 public:
  AreaListFile() = default;
  ~AreaListFile();
  AreaListFile(const AreaListFile&) = delete;
  AreaListFile& operator=(const AreaListFile&) = delete;

  // Opens the list as a text file; false when it cannot be opened.
  bool open(std::string_view name);
  bool is_open() const { return file_ != nullptr; }

  // The next area text: a line up to its first blank or Ctrl-Z; lines that are
  // empty or start with a blank are skipped. False at the end of the list,
  // which is then closed.
  bool next(std::string& text);

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace corvane
