#include "grimvale/outputs.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <mutex>

#include "common/dos_file.h"
#include "common/dos_path.h"
#include "common/fault_seam.h"

#include "common/sanitizer.h"
#ifdef VELMORA_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace grimvale {

namespace {

// Under the address sanitizer the slots are kept apart by a guard the
// sanitizer watches, and a free slot is watched too: a write past one block's
// end, or into a block given back, is caught as with blocks of their own.
#ifdef VELMORA_ADDRESS_SANITIZER
constexpr std::size_t kGuard = 4096;
void watch(char* at, std::size_t size) { __asan_poison_memory_region(at, size); }
void unwatch(char* at, std::size_t size) { __asan_unpoison_memory_region(at, size); }
#else
constexpr std::size_t kGuard = 0;
void watch(char*, std::size_t) {}
void unwatch(char*, std::size_t) {}
#endif

// The shared region of output blocks: sixteen blocks, 2 MB, one large page
// when aligned to its size and the system makes large pages on request.
constexpr std::size_t kRegionBlocks = 16;
constexpr std::size_t kSlotSize = OutputBlock::kSize + kGuard;
constexpr std::size_t kRegionSize = kRegionBlocks * kSlotSize;

class BlockRegion {
 public:
  ~BlockRegion() {
    if (base_ == nullptr) return;
    unwatch(base_, kRegionSize);
    ::munmap(base_, kRegionSize);
  }
  // A free slot's block, or nothing when the region is full or cannot be made.
  char* take(int& slot) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!made_) make();
    if (base_ == nullptr || free_ == 0) return nullptr;
    slot = std::countr_zero(free_);
    free_ &= ~(1u << slot);
    char* const block = base_ + static_cast<std::size_t>(slot) * kSlotSize;
    unwatch(block, OutputBlock::kSize);
    return block;
  }
  void give_back(int slot) {
    const std::lock_guard<std::mutex> lock(mutex_);
    watch(base_ + static_cast<std::size_t>(slot) * kSlotSize, OutputBlock::kSize);
    free_ |= 1u << slot;
  }

 private:
  void make() {
    made_ = true;
    // Twice the size, so that a piece aligned to the size lies within.
    void* const mapped = ::mmap(nullptr, 2 * kRegionSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return;
    auto* const start = static_cast<char*>(mapped);
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(start);
    char* const aligned = start + ((kRegionSize - address % kRegionSize) % kRegionSize);
    if (aligned != start) ::munmap(start, static_cast<std::size_t>(aligned - start));
    if (char* const tail = aligned + kRegionSize; tail != start + 2 * kRegionSize) {
      ::munmap(tail, static_cast<std::size_t>(start + 2 * kRegionSize - tail));
    }
    base_ = aligned;
    // Both only requests: without large pages, or on an older system, the
    // region is made page by page as it is filled.
    ::madvise(base_, kRegionSize, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    ::madvise(base_, kRegionSize, MADV_POPULATE_WRITE);  // all pages at once, not a fault for each
#endif
    watch(base_, kRegionSize);
    free_ = (1u << kRegionBlocks) - 1;
  }

  std::mutex mutex_;
  bool made_ = false;
  char* base_ = nullptr;
  std::uint32_t free_ = 0;  // a bit per free slot
};

BlockRegion& block_region() {
  static BlockRegion region;
  return region;
}

}  // namespace

void OutputBlock::acquire() {
  if (data_ != nullptr) return;
  data_ = block_region().take(slot_);
  if (data_ == nullptr) {
    slot_ = -1;
    data_ = new char[kSize];
  }
}

void OutputBlock::release() {
  if (data_ == nullptr) return;
  if (slot_ >= 0) {
    block_region().give_back(slot_);
  } else {
    delete[] data_;
  }
  data_ = nullptr;
  slot_ = -1;
}

bool TextOutput::open(std::string_view name) {
  close();
  failed_ = false;
  fd_ = dos::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd_ < 0) return false;
  // Larger blocks than a stream's default: the lists run to megabytes.
  block_.acquire();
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
  block_.data()[used_++] = '\r';
  block_.data()[used_++] = '\n';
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
  block_.release();
  return !failed_;
}

bool BinaryOutput::create(std::string_view name) {
  close();
  failed_ = false;
  dos::remove(name);
  fd_ = dos::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd_ >= 0) block_.acquire();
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
  block_.release();
  return !failed_;
}

}  // namespace grimvale
