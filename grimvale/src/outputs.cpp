#include "grimvale/outputs.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "common/dos_file.h"
#include "common/dos_path.h"
#include "common/fault_seam.h"

namespace grimvale {

namespace {
constexpr std::size_t kBlockSize = 128 * 1024;
constexpr std::size_t kTextBufferSize = 128 * 1024;
}  // namespace

bool TextOutput::open(std::string_view name) {
  close();
  failed_ = false;
  fd_ = dos::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd_ < 0) return false;
  // Larger blocks than a stream's default: the lists run to megabytes.
  block_.resize(kTextBufferSize);
  used_ = 0;
  return true;
}

void TextOutput::write(std::string_view text) {
  if (through_ != nullptr) {
    std::fwrite(text.data(), 1, text.size(), through_);
    return;
  }
  if (fd_ < 0) return;
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    const auto* line_feed = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    const char* const stop = line_feed != nullptr ? line_feed : end;
    put(at, static_cast<std::size_t>(stop - at));
    if (line_feed == nullptr) break;
    put("\r\n", 2);
    at = line_feed + 1;
  }
}

void TextOutput::write_line_slowly(std::string_view line) {
  if (through_ != nullptr || fd_ < 0 || line.empty() || line.back() != '\n') {
    write(line);
    return;
  }
  const std::size_t body = line.size() - 1;
  if (used_ + body + 2 > block_.size()) {
    put(line.data(), body);
    put("\r\n", 2);
    return;
  }
  std::memcpy(block_.data() + used_, line.data(), body);
  used_ += body;
  block_[used_++] = '\r';
  block_[used_++] = '\n';
}

void TextOutput::print(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length > 0) write(std::string_view(text, std::min(static_cast<std::size_t>(length), sizeof text - 1)));
}

void TextOutput::put(const char* data, std::size_t size) {
  while (size > 0) {
    if (used_ == block_.size()) flush();
    const std::size_t taken = std::min(size, block_.size() - used_);
    std::memcpy(block_.data() + used_, data, taken);
    used_ += taken;
    data += taken;
    size -= taken;
  }
}

// One hand-over of the block: a file change for the fault seam.
void TextOutput::flush() {
  if (used_ == 0 || failed_) {
    used_ = 0;
    return;
  }
  if (const int error = dos::fault::begin_change(); error != 0) {
    errno = error;
    failed_ = true;
    used_ = 0;
    return;
  }
  for (std::size_t done = 0; done < used_ && !failed_;) {
    const ssize_t wrote = ::write(fd_, block_.data() + done, used_ - done);
    if (wrote < 0) {
      if (errno != EINTR) failed_ = true;
    } else {
      done += static_cast<std::size_t>(wrote);
    }
  }
  dos::fault::end_change();
  used_ = 0;
}

bool TextOutput::close() {
  if (through_ != nullptr) {
    const bool written = std::fflush(through_) == 0 && std::ferror(through_) == 0;
    through_ = nullptr;
    return written;
  }
  if (fd_ < 0) return !failed_;
  flush();
  if (::close(fd_) != 0) failed_ = true;
  fd_ = -1;
  block_ = {};
  return !failed_;
}

bool BinaryOutput::create(std::string_view name) {
  close();
  failed_ = false;
  dos::remove(name);
  fd_ = dos::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd_ >= 0) block_.resize(kBlockSize);
  used_ = 0;
  return fd_ >= 0;
}

bool BinaryOutput::write_slowly(const void* data, std::size_t size) {
  if (fd_ < 0) return false;
  if (size == 0) return !failed_;  // an empty record (INDEX.DOG of no entries) has no bytes to copy
  if (used_ + size > block_.size() && !flush()) return false;
  // A record larger than the whole block goes to the file at once.
  if (size > block_.size()) return write_all(data, size);
  std::memcpy(block_.data() + used_, data, size);
  used_ += size;
  return !failed_;
}

// One write of a block: a file change for the fault seam.
bool BinaryOutput::write_all(const void* data, std::size_t size) {
  if (size == 0 || failed_) return !failed_;
  if (const int error = dos::fault::begin_change(); error != 0) {
    errno = error;
    failed_ = true;
    return false;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size && !failed_) {
    const ssize_t wrote = ::write(fd_, bytes + done, size - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
    } else {
      done += static_cast<std::size_t>(wrote);
    }
  }
  dos::fault::end_change();
  return !failed_;
}

bool BinaryOutput::flush() {
  const bool written = write_all(block_.data(), used_);
  used_ = 0;
  return written;
}

bool BinaryOutput::close() {
  if (fd_ < 0) return !failed_;
  flush();
  if (::close(fd_) != 0) failed_ = true;
  fd_ = -1;
  return !failed_;
}

}  // namespace grimvale
