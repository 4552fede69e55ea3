#include "common/dos_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/dos_path.h"
#include "common/fault_seam.h"

namespace dos {

namespace {

constexpr char kCtrlZ = 0x1A;

struct OpenMode {
  int flags = 0;
  bool text = true;
  std::string stdio;  // the mode without "b" and "t"
};

bool parse_mode(const char* mode, OpenMode& parsed) {
  if (mode == nullptr) return false;
  bool plus = false;
  for (const char* p = mode + 1; *p != '\0'; ++p) {
    if (*p == 'b') parsed.text = false;
    else if (*p == '+') plus = true;
  }
  const int writing = plus ? O_RDWR : O_WRONLY;
  switch (mode[0]) {
    case 'r': parsed.flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': parsed.flags = writing | O_CREAT | O_TRUNC; break;
    case 'a': parsed.flags = writing | O_CREAT | O_APPEND; break;
    default: return false;
  }
  parsed.stdio = std::string(1, mode[0]) + (plus ? "+" : "");
  return true;
}

// Length of the run of bytes before the first CR or Ctrl-Z (size when neither).
std::size_t run_before_cr_or_end_mark(const char* bytes, std::size_t size) {
  const void* cr = std::memchr(bytes, '\r', size);
  const std::size_t until_cr = cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - bytes) : size;
  const void* mark = std::memchr(bytes, kCtrlZ, until_cr);
  return mark != nullptr ? static_cast<std::size_t>(static_cast<const char*>(mark) - bytes) : until_cr;
}

// A DOS text stream over a file descriptor: CR LF -> LF and Ctrl-Z as the end
// when reading, LF -> CR LF when writing. Offsets are those of the file's
// bytes, as DOS gives them for text streams.
struct TextStream {
  int fd = -1;
  bool end_mark = false;  // a Ctrl-Z was met
  bool file_end = false;
  std::size_t pos = 0;
  std::size_t len = 0;
  char raw[8192];
  std::string converted;  // reused for every write

  void drop_buffer() {
    pos = len = 0;
    end_mark = file_end = false;
  }

  // Makes at least `want` unread bytes available unless the file ends first.
  bool fill(std::size_t want) {
    while (len - pos < want && !file_end) {
      if (pos > 0) {
        std::memmove(raw, raw + pos, len - pos);
        len -= pos;
        pos = 0;
      }
      const ssize_t got = ::read(fd, raw + len, sizeof raw - len);
      if (got < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (got == 0) file_end = true;
      len += static_cast<std::size_t>(got);
    }
    return true;
  }

  ssize_t read_text(char* out, std::size_t size) {
    std::size_t produced = 0;
    while (produced < size && !end_mark) {
      if (!fill(2)) return produced > 0 ? static_cast<ssize_t>(produced) : -1;
      if (pos == len) break;
      // Copy the run up to the next CR or Ctrl-Z in one go.
      const std::size_t room = std::min(size - produced, len - pos);
      const std::size_t run = run_before_cr_or_end_mark(raw + pos, room);
      std::memcpy(out + produced, raw + pos, run);
      produced += run;
      pos += run;
      if (run == room || produced == size) continue;
      if (raw[pos] == kCtrlZ) {
        end_mark = true;
        break;
      }
      if (len - pos < 2 && !file_end) continue;  // see the byte after the CR first
      // A CR: one LF for CR LF, the CR itself otherwise (fill(2) made the next byte visible).
      if (len - pos >= 2 && raw[pos + 1] == '\n') {
        out[produced++] = '\n';
        pos += 2;
      } else {
        out[produced++] = '\r';
        ++pos;
      }
    }
    return static_cast<ssize_t>(produced);
  }

  // One flush of the stream's buffer: a file change for the fault seam.
  bool write_all(const char* data, std::size_t size) {
    if (size == 0) return true;
    if (const int error = fault::begin_change(); error != 0) {
      errno = error;
      return false;
    }
    bool written = true;
    while (size > 0) {
      const ssize_t put = ::write(fd, data, size);
      if (put < 0) {
        if (errno == EINTR) continue;
        written = false;
        break;
      }
      data += put;
      size -= static_cast<std::size_t>(put);
    }
    const int saved = errno;
    fault::end_change();
    errno = saved;
    return written;
  }

  ssize_t write_text(const char* data, std::size_t size) {
    converted.clear();
    const char* end = data + size;
    for (const char* at = data; at < end;) {
      const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
      const char* stop = found != nullptr ? static_cast<const char*>(found) : end;
      converted.append(at, stop);
      if (stop == end) break;
      converted += "\r\n";
      at = stop + 1;
    }
    return write_all(converted.data(), converted.size()) ? static_cast<ssize_t>(size) : 0;
  }

  int seek(off64_t* offset, int whence) {
    off64_t target = *offset;
    if (whence == SEEK_CUR) {
      const off64_t here = ::lseek(fd, 0, SEEK_CUR);
      if (here < 0) return -1;
      target = here - static_cast<off64_t>(len - pos) + *offset;
      whence = SEEK_SET;
    }
    const off64_t result = ::lseek(fd, target, whence);
    if (result < 0) return -1;
    drop_buffer();
    *offset = result;
    return 0;
  }
};

ssize_t cookie_read(void* cookie, char* buffer, size_t size) {
  return static_cast<TextStream*>(cookie)->read_text(buffer, size);
}
ssize_t cookie_write(void* cookie, const char* buffer, size_t size) {
  return static_cast<TextStream*>(cookie)->write_text(buffer, size);
}
int cookie_seek(void* cookie, off64_t* offset, int whence) {
  return static_cast<TextStream*>(cookie)->seek(offset, whence);
}
int cookie_close(void* cookie) {
  auto* stream = static_cast<TextStream*>(cookie);
  const int result = ::close(stream->fd);
  delete stream;
  return result;
}

// The error for opening an entry of this type, or 0 when it may be opened: a
// directory is not a file that can be opened, as on DOS, and an open that
// reads takes only a regular file.
int refusal(mode_t type, bool reads) {
  if (S_ISDIR(type)) return EISDIR;
  if (reads && !S_ISREG(type)) return ENXIO;
  if (S_ISFIFO(type) || S_ISSOCK(type)) return ENXIO;
  return 0;
}

}  // namespace

int open(std::string_view path, int flags, mode_t mode) {
  const auto native = resolve(path);
  if (!native) {
    errno = ENOENT;
    return -1;
  }
  // An open must not wait: a named pipe without a writer holds a blocking
  // open that reads (or every read after it) for ever, one without a reader
  // an open that writes, and a device never ends. So an open that reads takes
  // only a regular file, refused by type before it is opened; one that writes
  // takes no named pipe or socket (a device such as /dev/null is the
  // caller's choice). Every open is made non-blocking in case the name changes
  // in between, and a caller that did not ask for O_NONBLOCK gets a blocking
  // handle again.
  const bool reads = (flags & O_ACCMODE) != O_WRONLY;
  struct stat info {};
  if (reads && ::stat(native->c_str(), &info) == 0) {
    if (const int error = refusal(info.st_mode, reads); error != 0) {
      errno = error;
      return -1;
    }
  }
  const int fd = ::open(native->c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) return -1;
  int error = ::fstat(fd, &info) == 0 ? refusal(info.st_mode, reads) : 0;
  if (error == 0 && (flags & O_NONBLOCK) == 0) {
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) error = errno;
  }
  if (error != 0) {
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

ssize_t read_at(int fd, void* data, std::size_t size, off_t offset) {
  auto* bytes = static_cast<std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

ssize_t write_at(int fd, const void* data, std::size_t size, off_t offset) {
  if (const int error = fault::begin_change(); error != 0) {
    errno = error;
    return -1;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  ssize_t result = 0;
  while (done < size) {
    const ssize_t put = ::pwrite(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
    if (put < 0) {
      if (errno == EINTR) continue;
      result = -1;
      break;
    }
    if (put == 0) {
      errno = EIO;
      result = -1;
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  const int saved = errno;
  fault::end_change();
  errno = saved;
  return result < 0 ? -1 : static_cast<ssize_t>(done);
}

std::FILE* fopen(std::string_view path, const char* mode) {
  OpenMode parsed;
  if (!parse_mode(mode, parsed)) {
    errno = EINVAL;
    return nullptr;
  }
  const int fd = open(path, parsed.flags, 0666);
  if (fd < 0) return nullptr;
  return fdopen(fd, mode);
}

std::FILE* fdopen(int fd, const char* mode) {
  OpenMode parsed;
  if (!parse_mode(mode, parsed)) {
    ::close(fd);
    errno = EINVAL;
    return nullptr;
  }
  if (!parsed.text) {
    std::FILE* stream = ::fdopen(fd, (parsed.stdio + "b").c_str());
    if (stream == nullptr) ::close(fd);
    return stream;
  }
  auto* text = new TextStream;
  text->fd = fd;
  const cookie_io_functions_t functions{cookie_read, cookie_write, cookie_seek, cookie_close};
  std::FILE* stream = ::fopencookie(text, parsed.stdio.c_str(), functions);
  if (stream == nullptr) {
    ::close(fd);
    delete text;
  }
  return stream;
}

bool sync_directory(std::string_view native_directory) {
  const std::string directory = native_directory.empty() ? std::string(".") : std::string(native_directory);
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fault::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  return synced;
}

}  // namespace dos
