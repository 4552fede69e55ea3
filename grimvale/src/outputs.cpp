#include "grimvale/outputs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "common/dos_file.h"
#include "common/dos_path.h"
#include "common/fault_seam.h"

namespace grimvale {

namespace {
constexpr std::size_t kBlockSize = 32 * 1024;
constexpr std::size_t kTextBufferSize = 64 * 1024;
}  // namespace

bool TextOutput::open(std::string_view name) {
  close();
  stream_ = dos::fopen(name, "w");
  if (stream_ == nullptr) return false;
  // Larger blocks than the default: the lists run to megabytes.
  std::setvbuf(stream_, nullptr, _IOFBF, kTextBufferSize);
  return true;
}

void TextOutput::close() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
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

bool BinaryOutput::write(const void* data, std::size_t size) {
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
