// Collects what a module prints to its console stream, for the tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace grimvale::testing {

class ConsoleCapture {
 public:
  ConsoleCapture() : stream_(open_memstream(&buffer_, &size_)) {}
  ~ConsoleCapture() {
    std::fclose(stream_);
    std::free(buffer_);
  }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::FILE* stream() const { return stream_; }
  std::string text() {
    std::fflush(stream_);
    return std::string(buffer_, size_);
  }

 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_;
};

}  // namespace grimvale::testing
