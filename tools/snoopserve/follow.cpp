// Following a file: see follow.h.
#include "follow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace snoopserve {

// Reads a growing file in bounded steps and notices when its path leads to a different file.
// start() opens the file at its end. Each later poll() compares the device and inode behind the
// path with those kept from the open descriptor, drains the old file before it switches, and takes
// a size below the read offset as truncation. open_current() replaces the descriptor and its
// identity together, so the two describe the same file.
FileFollower::~FileFollower() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileFollower::open_current(bool at_end) {
    // O_NONBLOCK keeps the open, and the reads after it, from hanging on a FIFO that has no
    // writer.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // The old descriptor is closed only after the new one has passed its checks, so a failed open
    // leaves the file followed so far in use.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    regular_ = S_ISREG(st.st_mode);
    offset_ = at_end && regular_ ? st.st_size : 0;
    if (S_ISREG(st.st_mode)) ::lseek(fd_, offset_, SEEK_SET);
    return true;
}

bool FileFollower::start(std::string& note) {
    if (open_current(true)) return true;
    note = path_ + ": " + std::strerror(errno) + "; waiting for it to appear";
    missing_reported_ = true;
    return false;
}

bool FileFollower::read_some(std::string& out, std::size_t& budget) {
    char buf[kStep];
    while (budget != 0) {
        const ssize_t n = ::read(fd_, buf, std::min(budget, sizeof buf));
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
            offset_ += n;
            budget -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // End of file, EAGAIN and a real error are alike here: nothing more for now, and the next
        // poll() tries again.
        return false;
    }
    return true;
}

bool FileFollower::poll(std::string& out, std::string& note, bool& restarted, std::size_t& restart_at) {
    restarted = false;
    restart_at = 0;
    std::size_t budget = kStep;
    struct stat now {};
    const bool exists = ::stat(path_.c_str(), &now) == 0;
    if (fd_ < 0) {
        // Not there at the start: everything in it once it comes is new.
        if (exists && open_current(false)) {
            note = path_ + " has appeared; following it";
            missing_reported_ = false;
            return read_some(out, budget);
        }
        return false;
    }
    if (exists && (now.st_dev != dev_ || now.st_ino != ino_)) {
        // Replaced: the rest of the old file first (over as many calls as it
        // takes), then the new one from its start.
        if (read_some(out, budget)) return true;
        // With 10 bytes left in the old file, restart_at is 10 and the new file begins at out[10].
        restart_at = out.size();
        if (open_current(false)) {
            note = path_ + " has been replaced; following the new file";
            missing_reported_ = false;
            restarted = true;
            return read_some(out, budget);
        }
        return false;
    }
    if (!exists && !missing_reported_) {
        note = path_ + " has become inaccessible; waiting for it to come back";
        missing_reported_ = true;
    } else if (exists && missing_reported_) {
        missing_reported_ = false;
    }
    struct stat st {};
    if (regular_ && ::fstat(fd_, &st) == 0 && st.st_size < offset_) {
        note = path_ + ": file truncated";
        ::lseek(fd_, 0, SEEK_SET);
        offset_ = 0;
        restart_at = out.size();
        restarted = true;
    }
    return read_some(out, budget);
}

}  // namespace snoopserve
