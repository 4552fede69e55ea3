// The user profile file: finding it, reading it, and replacing it atomically
// under a lock (see pm/pmshl.h).
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/dos_file.h"
#include "common/fault_seam.h"
#include "pm/pmshl.h"
#include "profile_format.h"

namespace {

using pm::profile::Entries;

constexpr const char* kDirName = "velmora";
constexpr const char* kFileName = "os2.ini";

// Only absolute paths count: XDG_CONFIG_HOME is tried first, then HOME, then the home directory of
// the password entry. A relative or empty variable is passed over, and the result is empty when
// none of the three starts with a slash.
std::string config_home() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw != nullptr ? pw->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') return {};
    return std::string(home) + "/.config";
}

// The profile's directory, created (mode 0700) when missing; empty when it
// cannot be had.
std::string profile_dir(bool create) {
    const std::string base = config_home();
    if (base.empty()) return {};
    const std::string dir = base + "/" + kDirName;
    // The mkdir results are ignored because an existing directory is the normal case; the stat
    // below decides. Each call makes one level, so the parent of base must already exist.
    if (create) {
        ::mkdir(base.c_str(), 0700);
        ::mkdir(dir.c_str(), 0700);
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return dir;
}

// The writer depends on these distinctions: Missing starts an empty profile, Damaged is set aside
// first, and Unreadable stops the write.
enum class ReadResult { Ok, Missing, Damaged, Unreadable };

// Fills entries only on Ok; with every other result it is left empty.
ReadResult read_file(const std::string& path, Entries& entries) {
    entries.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // Only ENOENT means there is no profile. Other failures, such as denied permission or a
    // symbolic link refused by O_NOFOLLOW, must not pass for an empty profile, or the next write
    // would replace the existing entries.
    if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Unreadable;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadResult::Unreadable;
    }
    std::vector<unsigned char> bytes;
    unsigned char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return ReadResult::Unreadable;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    ::close(fd);
    auto decoded = pm::profile::decode(bytes);
    // An empty file lands here too, since decode needs at least a header and a checksum.
    if (!decoded) return ReadResult::Damaged;
    entries = std::move(*decoded);
    return ReadResult::Ok;
}

// The file changes of a profile write (the temporary file's bytes, the
// renames) are file changes for the fault seam, so tests can stop or fail
// each of them.
bool write_all(int fd, const std::vector<unsigned char>& bytes) {
    // The whole buffer counts as one change however many write calls it takes. A refused
    // begin_change returns without a matching end_change.
    if (const int error = dos::fault::begin_change(); error != 0) {
        errno = error;
        return false;
    }
    std::size_t done = 0;
    bool written = true;
    while (done < bytes.size()) {
        // A write may take fewer bytes than asked, so the loop goes on from done. A result of zero
        // counts as failure, which keeps the loop from spinning without progress.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Reached on failure as well, because the loop breaks instead of returning; this keeps begin
    // and end paired.
    dos::fault::end_change();
    return written;
}

int rename_file(const std::string& from, const std::string& to) {
    if (const int error = dos::fault::begin_change(); error != 0) {
        errno = error;
        return -1;
    }
    const int result = ::rename(from.c_str(), to.c_str());
    dos::fault::end_change();
    return result;
}

// Writes the entries to a temporary file beside the profile and renames it
// over the profile.
bool replace_file(const std::string& dir, const std::string& path, const Entries& entries) {
    // The temporary file sits in the profile's own directory so that the rename stays within one
    // file system. mkstemp overwrites the X characters in place, so tmp holds the real name
    // afterwards.
    std::string tmp = dir + "/" + kFileName + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    // The data is synced before the rename. Otherwise a crash could leave the profile's name on a
    // file whose contents never reached the disk.
    const bool ok =
        ::fchmod(fd, 0600) == 0 && write_all(fd, pm::profile::encode(entries)) && dos::fault::fsync(fd) == 0;
    // close comes first so that the descriptor is released on every path, and its own error counts
    // as a failed write. On failure the temporary file is removed and the old profile stays.
    if (::close(fd) != 0 || !ok || rename_file(tmp, path) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    // The profile is replaced either way; the directory's sync only makes the
    // new name durable sooner.
    dos::sync_directory(dir);
    return true;
}

// Holds the profile's lock file for one read-modify-write.
class ProfileLock {
public:
    explicit ProfileLock(const std::string& dir) {
        // The lock lives in a separate file because each write replaces the profile by rename; a
        // lock on the profile itself would stay with the old file.
        fd_ = ::open((dir + "/" + kFileName + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~ProfileLock() {
        // Closing the descriptor releases the lock; there is no explicit unlock.
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Readers take no lock: the rename swaps in a complete file, so they open either the old profile
// or the new one. A missing or damaged profile simply reads as false, and no directory is created.
bool read_current(Entries& entries) {
    const std::string dir = profile_dir(false);
    if (dir.empty()) return false;
    return read_file(dir + "/" + kFileName, entries) == ReadResult::Ok;
}

// The result points into entries and is valid only as long as that map is. Both names become
// std::string for the search, so neither may be null.
const std::vector<unsigned char>* lookup(const Entries& entries, PCSZ app, PCSZ key) {
    auto it = entries.find({app, key});
    return it == entries.end() ? nullptr : &it->second;
}

}  // namespace

std::string pm::ProfileFileName() {
    const std::string base = config_home();
    return base.empty() ? std::string() : base + "/" + kDirName + "/" + kFileName;
}

// The null arguments select the action: no key name deletes the whole application, no value
// deletes one key, and otherwise the value is stored. A non-null pValue with length 0 stores an
// empty value instead of deleting.
BOOL WinWriteProfileData(HAB hab, PCSZ pszAppName, PCSZ pszKeyName, const void* pValue, USHORT cchValue) {
    if (hab == NULLHANDLE || pszAppName == nullptr || *pszAppName == '\0') return FALSE;
    const std::string dir = profile_dir(true);
    if (dir.empty()) return FALSE;
    // Taken before the file is read and kept until return, so that two writers cannot start from
    // the same contents and lose one another's change.
    ProfileLock lock(dir);
    if (!lock.held()) return FALSE;
    const std::string path = dir + "/" + kFileName;
    Entries entries;
    switch (read_file(path, entries)) {
        case ReadResult::Ok:
        case ReadResult::Missing: break;
        // The new profile then starts empty, holding just this call's change. The rename replaces
        // a .bad file kept from an earlier time.
        case ReadResult::Damaged:
            // Kept for whoever wants to look at it; never written over.
            if (rename_file(path, path + ".bad") != 0) return FALSE;
            break;
        case ReadResult::Unreadable: return FALSE;
    }
    if (pszKeyName == nullptr) {
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->first.first == pszAppName) it = entries.erase(it);
            else ++it;
        }
    } else if (pValue == nullptr) {
        // Erasing a key that does not exist is no error; the file is still rewritten.
        entries.erase({pszAppName, pszKeyName});
    } else {
        const auto* p = static_cast<const unsigned char*>(pValue);
        entries[{pszAppName, pszKeyName}].assign(p, p + cchValue);
    }
    return replace_file(dir, path, entries) ? TRUE : FALSE;
}

// On entry *pcbValue is the buffer size, on success the value's full length. With room for 10
// bytes and a 25-byte value, 10 are copied, 25 is reported and the result is TRUE, so callers
// compare the two to notice truncation. On failure it is left unchanged.
BOOL WinQueryProfileData(HAB hab, PCSZ pszAppName, PCSZ pszKeyName, PVOID pValue, PUSHORT pcbValue) {
    if (hab == NULLHANDLE || pszAppName == nullptr || pszKeyName == nullptr || pcbValue == nullptr) return FALSE;
    Entries entries;
    if (!read_current(entries)) return FALSE;
    const auto* data = lookup(entries, pszAppName, pszKeyName);
    if (data == nullptr) return FALSE;
    // A null pValue copies nothing but still reports the length.
    const std::size_t n = std::min<std::size_t>(*pcbValue, data->size());
    if (n > 0 && pValue != nullptr) std::memcpy(pValue, data->data(), n);
    *pcbValue = static_cast<USHORT>(std::min<std::size_t>(data->size(), 0xFFFF));
    return TRUE;
}

// Reports the same length as WinQueryProfileData, capped at 65535 to fit a USHORT.
BOOL WinQueryProfileSize(HAB hab, PCSZ pszAppName, PCSZ pszKeyName, PUSHORT pcbValue) {
    if (hab == NULLHANDLE || pszAppName == nullptr || pszKeyName == nullptr || pcbValue == nullptr) return FALSE;
    Entries entries;
    if (!read_current(entries)) return FALSE;
    const auto* data = lookup(entries, pszAppName, pszKeyName);
    if (data == nullptr) return FALSE;
    *pcbValue = static_cast<USHORT>(std::min<std::size_t>(data->size(), 0xFFFF));
    return TRUE;
}
