// Named system semaphores and shared segments as files of a per-user
// directory, with their lifetime kept by the kernel's file locks:
//
//   <name>.life   every process holding the object keeps a shared lock on
//                 it; a process that ends loses its lock, however it ends.
//                 Finding no holder (an exclusive lock can be had) means the
//                 object is gone, whatever files are left behind.
//   <name>        a segment's bytes, mapped shared.
//   <name>.state  a semaphore's set state: an exclusive lock held by the
//                 process that set it. The threads of that process share
//                 the lock, so within the process the set state is also
//                 kept beside it, and the threads wait for it to clear.
//   .guard        held exclusively while an object is created, opened or
//                 closed, so that those steps never interleave.
#include "named_objects.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core.h"
#include "pm/dossem.h"

namespace pm::named {
namespace {

constexpr const char* kSemPrefix = "sem";
constexpr const char* kSegPrefix = "sharemem";
constexpr std::size_t kMaxName = 200;
constexpr std::size_t kMaxSegments = 0x400;
constexpr auto kPollInterval = std::chrono::milliseconds(2);

struct SystemSemaphore {
    int life_fd = -1;
    int state_fd = -1;
    std::mutex mutex;
    std::condition_variable cleared;
    bool set_by_us = false;    // guarded by mutex, like clears
    unsigned long clears = 0;  // a waiter goes on after a clear even if it is set again at once
    std::string base;
};

struct Segment {
    int life_fd = -1;
    void* address = nullptr;
    std::size_t size = 0;
    std::string base;
};

std::mutex g_mutex;
std::set<SystemSemaphore*> g_semaphores;
std::vector<Segment*> g_segments;  // selector - 1 -> segment, null when free

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int lock(int fd, int op) {
    int r;
    while ((r = ::flock(fd, op)) != 0 && errno == EINTR) {
    }
    return r;
}

// The per-user directory of named objects; empty when it cannot be used.
std::string objects_dir(USHORT& error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string dir = runtime != nullptr && runtime[0] == '/' ? std::string(runtime) + "/os2"
                                                                    : "/tmp/os2-" + std::to_string(::getuid());
    ::mkdir(dir.c_str(), 0700);
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        error = ERROR_ACCESS_DENIED;
        return {};
    }
    return dir;
}

// "\SEM\VEL\Velmora.snp" -> "sem!vel!velmora.snp": the name's components,
// folded to lower case, joined into one file name. Empty when the name is not
// one of `prefix`.
std::string file_name(PCSZ name, const char* prefix) {
    if (name == nullptr) return {};
    std::vector<std::string> parts;
    std::string part;
    const std::size_t n = std::strlen(name);
    if (n == 0 || n > kMaxName || (name[0] != '\\' && name[0] != '/')) return {};
    for (std::size_t i = 1; i <= n; ++i) {
        const char c = i < n ? name[i] : '\\';
        if (c == '\\' || c == '/') {
            if (part.empty() || part == "." || part == "..") return {};
            parts.push_back(part);
            part.clear();
            continue;
        }
        const auto uc = static_cast<unsigned char>(c);
        if (uc < 0x20 || c == '!') return {};
        part.push_back(static_cast<char>(std::tolower(uc)));
    }
    if (parts.size() < 2 || parts[0] != prefix) return {};
    std::string out = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) out += "!" + parts[i];
    return out;
}

// Holds the directory's guard lock for one create, open or close.
class Guard {
public:
    explicit Guard(const std::string& dir) {
        fd_ = ::open((dir + "/.guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0 && lock(fd_, LOCK_EX) != 0) close_fd(fd_);
    }
    ~Guard() { close_fd(fd_); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Opens the object's life file and joins its holders. `create`: the object
// must not exist yet (ERROR_ALREADY_EXISTS otherwise) and is made fresh;
// otherwise it must exist (`missing` otherwise). *fresh tells which.
USHORT join(const std::string& base, bool create, USHORT missing, int& life_fd) {
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    life_fd = ::open((base + ".life").c_str(), flags, 0600);
    if (life_fd < 0) return errno == ENOENT ? missing : ERROR_ACCESS_DENIED;
    const bool no_holders = lock(life_fd, LOCK_EX | LOCK_NB) == 0;
    if (no_holders != create) {
        close_fd(life_fd);
        return create ? ERROR_ALREADY_EXISTS : missing;
    }
    if (lock(life_fd, LOCK_SH) != 0) {
        close_fd(life_fd);
        return ERROR_ACCESS_DENIED;
    }
    return NO_ERROR;
}

// Leaves the holders; the last one removes the files.
void leave(const std::string& base, int& life_fd, bool segment) {
    if (life_fd < 0) return;
    if (lock(life_fd, LOCK_EX | LOCK_NB) == 0) {
        ::unlink((base + ".life").c_str());
        ::unlink((base + (segment ? "" : ".state")).c_str());
    }
    close_fd(life_fd);
}

// The files' common path for a name of `prefix` (the directory made when
// missing), or the error that refuses the name or the directory.
USHORT locate(PCSZ name, const char* prefix, std::string& dir, std::string& base) {
    const std::string file = file_name(name, prefix);
    if (file.empty()) return ERROR_INVALID_NAME;
    USHORT error = NO_ERROR;
    dir = objects_dir(error);
    if (dir.empty()) return error;
    base = dir + "/" + file;
    return NO_ERROR;
}

// Leaves the holders of an object under the directory's guard.
void leave_guarded(const std::string& base, int& life_fd, bool segment) {
    Guard guard(base.substr(0, base.rfind('/')));
    if (guard.held()) leave(base, life_fd, segment);
    else close_fd(life_fd);
}

SystemSemaphore* semaphore_of(HSEM hsem) {
    std::lock_guard lock_table(g_mutex);
    auto* s = static_cast<SystemSemaphore*>(hsem);
    return g_semaphores.count(s) != 0 ? s : nullptr;
}

USHORT open_semaphore(PHSEM phsem, PCSZ name, bool create) {
    if (phsem == nullptr) return ERROR_INVALID_PARAMETER;
    auto s = std::make_unique<SystemSemaphore>();
    std::string dir;
    if (const USHORT rc = locate(name, kSemPrefix, dir, s->base); rc != NO_ERROR) return rc;
    Guard guard(dir);
    if (!guard.held()) return ERROR_ACCESS_DENIED;
    if (const USHORT rc = join(s->base, create, ERROR_SEM_NOT_FOUND, s->life_fd); rc != NO_ERROR) return rc;
    s->state_fd = ::open((s->base + ".state").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (s->state_fd < 0) {
        leave(s->base, s->life_fd, false);
        return ERROR_ACCESS_DENIED;
    }
    std::lock_guard lock_table(g_mutex);
    *phsem = s.get();
    g_semaphores.insert(s.release());
    return NO_ERROR;
}

// Polls a lock until it is had or the timeout (ms, negative: none) passes.
USHORT lock_within(int fd, int op, LONG timeout) {
    if (timeout < 0) return lock(fd, op) == 0 ? NO_ERROR : ERROR_INVALID_HANDLE;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
        if (lock(fd, op | LOCK_NB) == 0) return NO_ERROR;
        if (errno != EWOULDBLOCK) return ERROR_INVALID_HANDLE;
        if (std::chrono::steady_clock::now() >= until) return ERROR_SEM_TIMEOUT;
        std::this_thread::sleep_for(kPollInterval);
    }
}

Segment* segment_of(SEL sel) {
    if (sel == 0 || sel > g_segments.size()) return nullptr;
    return g_segments[sel - 1u];
}

USHORT open_segment(USHORT size, PCSZ name, PSEL psel, bool create) {
    if (psel == nullptr) return ERROR_INVALID_PARAMETER;
    auto seg = std::make_unique<Segment>();
    std::string dir;
    if (const USHORT rc = locate(name, kSegPrefix, dir, seg->base); rc != NO_ERROR) return rc;
    Guard guard(dir);
    if (!guard.held()) return ERROR_ACCESS_DENIED;
    if (const USHORT rc = join(seg->base, create, ERROR_FILE_NOT_FOUND, seg->life_fd); rc != NO_ERROR) return rc;
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT | O_TRUNC : 0);
    int data_fd = ::open(seg->base.c_str(), flags, 0600);
    struct stat st {};
    bool ok = data_fd >= 0;
    if (ok && create) ok = ::ftruncate(data_fd, size != 0 ? size : 0x10000) == 0;
    if (ok) ok = ::fstat(data_fd, &st) == 0 && st.st_size > 0;
    if (ok) {
        seg->size = static_cast<std::size_t>(st.st_size);
        seg->address = ::mmap(nullptr, seg->size, PROT_READ | PROT_WRITE, MAP_SHARED, data_fd, 0);
        ok = seg->address != MAP_FAILED;
        if (!ok) seg->address = nullptr;
    }
    close_fd(data_fd);
    if (!ok) {
        leave(seg->base, seg->life_fd, true);
        return create ? ERROR_NOT_ENOUGH_MEMORY : ERROR_FILE_NOT_FOUND;
    }
    std::lock_guard lock_table(g_mutex);
    auto slot = std::find(g_segments.begin(), g_segments.end(), nullptr);
    if (slot == g_segments.end()) {
        if (g_segments.size() >= kMaxSegments) {
            ::munmap(seg->address, seg->size);
            leave(seg->base, seg->life_fd, true);
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        slot = g_segments.insert(g_segments.end(), nullptr);
    }
    *slot = seg.release();
    *psel = static_cast<SEL>(slot - g_segments.begin() + 1);
    return NO_ERROR;
}

}  // namespace

bool is_system_semaphore(HSEM hsem) { return semaphore_of(hsem) != nullptr; }

// Waits until no thread of this process has the semaphore set (or, with
// `any_clear`, until one has cleared it, even if it is set again at once), or
// the timeout (ms, negative: none) passes.
bool wait_cleared_here(SystemSemaphore& s, std::unique_lock<std::mutex>& held, LONG timeout, bool any_clear) {
    const unsigned long seen = s.clears;
    auto clear = [&] { return !s.set_by_us || (any_clear && s.clears != seen); };
    if (timeout < 0) {
        s.cleared.wait(held, clear);
        return true;
    }
    return s.cleared.wait_for(held, std::chrono::milliseconds(timeout), clear);
}

USHORT request(HSEM hsem, LONG timeout) {
    SystemSemaphore* s = semaphore_of(hsem);
    if (s == nullptr) return ERROR_INVALID_HANDLE;
    pm::core::critsec_checkpoint();
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock held(s->mutex);
    if (!wait_cleared_here(*s, held, timeout, false)) return ERROR_SEM_TIMEOUT;
    // Other processes: their exclusive lock, waited for in what is left of
    // the timeout.
    LONG left = timeout;
    if (timeout >= 0) {
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        left = static_cast<LONG>(std::max<long long>(0, timeout - spent.count()));
    }
    const USHORT rc = lock_within(s->state_fd, LOCK_EX, left);
    if (rc == NO_ERROR) s->set_by_us = true;
    held.unlock();
    pm::core::critsec_checkpoint();
    return rc;
}

USHORT wait(HSEM hsem, LONG timeout) {
    SystemSemaphore* s = semaphore_of(hsem);
    if (s == nullptr) return ERROR_INVALID_HANDLE;
    pm::core::critsec_checkpoint();
    std::unique_lock held(s->mutex);
    // Set by this process: it stays set until a thread of it clears it.
    if (!wait_cleared_here(*s, held, timeout, true)) return ERROR_SEM_TIMEOUT;
    // Cleared, and set again by a thread of this process since.
    if (s->set_by_us) return NO_ERROR;
    // Set by another process: until its lock goes. The lock file is shared
    // by this process's threads, so none of them takes it meanwhile.
    const USHORT rc = lock_within(s->state_fd, LOCK_SH, timeout);
    if (rc == NO_ERROR) lock(s->state_fd, LOCK_UN);
    held.unlock();
    pm::core::critsec_checkpoint();
    return rc;
}

USHORT set(HSEM hsem) {
    SystemSemaphore* s = semaphore_of(hsem);
    if (s == nullptr) return ERROR_INVALID_HANDLE;
    std::lock_guard held(s->mutex);
    // Set by another process already: it stays set, as asked.
    if (!s->set_by_us && lock(s->state_fd, LOCK_EX | LOCK_NB) == 0) s->set_by_us = true;
    return NO_ERROR;
}

USHORT clear(HSEM hsem) {
    SystemSemaphore* s = semaphore_of(hsem);
    if (s == nullptr) return ERROR_INVALID_HANDLE;
    std::lock_guard held(s->mutex);
    if (s->set_by_us) lock(s->state_fd, LOCK_UN);
    s->set_by_us = false;
    ++s->clears;
    s->cleared.notify_all();
    return NO_ERROR;
}

}  // namespace pm::named

using namespace pm::named;

USHORT DosCreateSem(USHORT, PHSEM phsem, PCSZ pszSemName) { return open_semaphore(phsem, pszSemName, true); }

USHORT DosOpenSem(PHSEM phsem, PCSZ pszSemName) { return open_semaphore(phsem, pszSemName, false); }

USHORT DosCloseSem(HSEM hsem) {
    SystemSemaphore* s = semaphore_of(hsem);
    if (s == nullptr) return ERROR_INVALID_HANDLE;
    {
        std::lock_guard lock_table(g_mutex);
        g_semaphores.erase(s);
    }
    close_fd(s->state_fd);
    leave_guarded(s->base, s->life_fd, false);
    delete s;
    return NO_ERROR;
}

USHORT DosAllocShrSeg(USHORT cbSeg, PCSZ pszSegName, PSEL psel) { return open_segment(cbSeg, pszSegName, psel, true); }

USHORT DosGetShrSeg(PCSZ pszSegName, PSEL psel) { return open_segment(0, pszSegName, psel, false); }

USHORT DosFreeSeg(SEL sel) {
    Segment* seg = nullptr;
    {
        std::lock_guard lock_table(g_mutex);
        seg = segment_of(sel);
        if (seg == nullptr) return ERROR_INVALID_HANDLE;
        g_segments[sel - 1u] = nullptr;
    }
    ::munmap(seg->address, seg->size);
    leave_guarded(seg->base, seg->life_fd, true);
    delete seg;
    return NO_ERROR;
}

SEL SELECTOROF(const void* p) {
    std::lock_guard lock_table(g_mutex);
    const auto* at = static_cast<const char*>(p);
    for (std::size_t i = 0; i < g_segments.size(); ++i) {
        const Segment* seg = g_segments[i];
        const auto* base = seg != nullptr ? static_cast<const char*>(seg->address) : nullptr;
        if (base != nullptr && at >= base && at < base + seg->size) return static_cast<SEL>(i + 1);
    }
    return 0;
}

PVOID MAKEP(SEL sel, USHORT off) {
    std::lock_guard lock_table(g_mutex);
    Segment* seg = segment_of(sel);
    if (seg == nullptr || off >= seg->size) return nullptr;
    return static_cast<char*>(seg->address) + off;
}
