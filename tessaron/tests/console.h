// A console stream for module tests: what a module prints, read back as text.
#pragma once

#include <cstdio>
#include <string>

namespace tessaron::testing {

class Console {
 public:
  Console() : file_(std::tmpfile()) {}
  ~Console() { std::fclose(file_); }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  std::FILE* stream() const { return file_; }
  std::string text() const {
    std::fflush(file_);
    std::string all;
    std::rewind(file_);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) all.append(buffer, got);
    std::fseek(file_, 0, SEEK_END);
    return all;
  }

 private:
  std::FILE* file_;
};

}  // namespace tessaron::testing
