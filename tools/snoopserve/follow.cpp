// Following a file: see follow.h.
#include "follow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace snoopserve {
namespace {

constexpr std::size_t kReadChunk = 65536;

}  // namespace

FileFollower::~FileFollower() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileFollower::open_current(bool at_end) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    offset_ = at_end && S_ISREG(st.st_mode) ? st.st_size : 0;
    if (S_ISREG(st.st_mode)) ::lseek(fd_, offset_, SEEK_SET);
    return true;
}

bool FileFollower::start(std::string& note) {
    if (open_current(true)) return true;
    note = path_ + ": " + std::strerror(errno) + "; waiting for it to appear";
    missing_reported_ = true;
    return false;
}

void FileFollower::read_available(std::string& out) {
    char buf[kReadChunk];
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
            offset_ += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return;
    }
}

void FileFollower::poll(std::string& out, std::string& note, bool& restarted, std::size_t& restart_at) {
    restarted = false;
    restart_at = 0;
    struct stat now {};
    const bool exists = ::stat(path_.c_str(), &now) == 0;
    if (fd_ < 0) {
        // Not there at the start: everything in it once it comes is new.
        if (exists && open_current(false)) {
            note = path_ + " has appeared; following it";
            missing_reported_ = false;
            read_available(out);
        }
        return;
    }
    if (exists && (now.st_dev != dev_ || now.st_ino != ino_)) {
        // Replaced: the rest of the old file first, then the new one from its start.
        read_available(out);
        restart_at = out.size();
        if (open_current(false)) {
            note = path_ + " has been replaced; following the new file";
            missing_reported_ = false;
            restarted = true;
            read_available(out);
        }
        return;
    }
    if (!exists && !missing_reported_) {
        note = path_ + " has become inaccessible; waiting for it to come back";
        missing_reported_ = true;
    } else if (exists && missing_reported_) {
        missing_reported_ = false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < offset_) {
        note = path_ + ": file truncated";
        ::lseek(fd_, 0, SEEK_SET);
        offset_ = 0;
        restart_at = out.size();
        restarted = true;
    }
    read_available(out);
}

}  // namespace snoopserve
