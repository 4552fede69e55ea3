// The client end of named pipes: DosOpen, DosWaitNmPipe, DosSetNmPHandState,
// DosRead and DosClose over SOCK_SEQPACKET sockets (see pm/pipes.h).
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core.h"
#include "pm/pipes.h"

namespace {

using pm::core::critsec_checkpoint;

constexpr ULONG kDefaultWaitMs = 50;
// A busy pipe is tried again after 2 ms, then less and less often, at least
// every 100 ms: a free instance is found soon, and a long wait costs nothing.
constexpr ULONG kWaitPollMs = 2;
constexpr ULONG kWaitPollMaxMs = 100;
// Byte mode reads whole messages into the handle's buffer first.
constexpr std::size_t kByteModeChunk = 65536;

struct PipeHandle {
    int fd = -1;
    USHORT state = NP_WAIT | NP_READMODE_BYTE;
    std::string pending;  // byte mode: what is left of the last message
};

struct PipeTable {
    std::mutex mutex;
    std::map<HFILE, PipeHandle> open;
    HFILE next = 1;
    // Connections made by DosWaitNmPipe for the next DosOpen of the path.
    std::map<std::string, std::vector<int>> reserved;
};

PipeTable& table() {
    static PipeTable* t = new PipeTable;  // used by threads that outlive exit()
    return *t;
}

int new_socket() { return ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

// Connects without waiting; 0 or the errno.
int connect_now(int fd, const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.data(), std::min(path.size(), sizeof a.sun_path - 1));
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 ? 0 : errno;
}

USHORT open_error(int err) {
    switch (err) {
        case EAGAIN: return ERROR_PIPE_BUSY;
        case EACCES:
        case EPERM: return ERROR_ACCESS_DENIED;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case EPROTOTYPE: return ERROR_BAD_PIPE;  // a socket, but not of a pipe
        default: return ERROR_PATH_NOT_FOUND;    // no socket, or nobody listening on it
    }
}

int take_reserved(const std::string& path) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.reserved.find(path);
    if (it == t.reserved.end() || it->second.empty()) return -1;
    const int fd = it->second.back();
    it->second.pop_back();
    return fd;
}

// Copies the handle out under the lock; false for an unknown handle.
bool lookup(HFILE hf, PipeHandle& out) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.open.find(hf);
    if (it == t.open.end()) return false;
    out = it->second;
    return true;
}

void store_pending(HFILE hf, std::string pending) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    if (auto it = t.open.find(hf); it != t.open.end()) it->second.pending = std::move(pending);
}

// Waits until the socket has something to read (or its peer left).
void wait_readable(int fd) {
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    critsec_checkpoint();
}

// A read of 0 bytes is an empty message, or the end of the connection: the
// end when the peer has shut down and nothing more is queued.
bool at_end(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0 || (p.revents & (POLLRDHUP | POLLHUP)) == 0) return false;
    char c;
    return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

USHORT read_error(int err) {
    switch (err) {
        case ECONNRESET:
        case EPIPE: return ERROR_BROKEN_PIPE;
        case ENOTCONN: return ERROR_PIPE_NOT_CONNECTED;
        default: return ERROR_BAD_PIPE;
    }
}

// One message into buf: its length (possibly more than cb: then only cb
// bytes were kept), or -1 with the OS/2 code in rc.
long receive_message(const PipeHandle& h, void* buf, std::size_t cb, USHORT& rc) {
    for (;;) {
        if ((h.state & NP_NOWAIT) == 0) wait_readable(h.fd);
        iovec io{buf, cb};
        msghdr m{};
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        const ssize_t n = ::recvmsg(h.fd, &m, MSG_DONTWAIT | MSG_TRUNC);
        if (n > 0)
            return (m.msg_flags & MSG_TRUNC) ? std::max<long>(static_cast<long>(n), static_cast<long>(cb) + 1)
                                             : static_cast<long>(n);
        if (n == 0) {
            if (at_end(h.fd)) {
                rc = ERROR_BROKEN_PIPE;
                return -1;
            }
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
            if (h.state & NP_NOWAIT) {
                rc = ERROR_NO_DATA;
                return -1;
            }
            continue;
        }
        rc = read_error(errno);
        return -1;
    }
}

}  // namespace

USHORT DosOpen(PCSZ pszFileName, PHFILE phf, PUSHORT pusAction, ULONG, USHORT, USHORT fsOpenFlags, USHORT fsOpenMode,
               ULONG) {
    critsec_checkpoint();
    if (pszFileName == nullptr || phf == nullptr) return ERROR_INVALID_PARAMETER;
    if ((fsOpenFlags & 0x000F) != OPEN_ACTION_OPEN_IF_EXISTS || (fsOpenFlags & 0x00F0) != OPEN_ACTION_FAIL_IF_NEW ||
        (fsOpenMode & 0x0007) > OPEN_ACCESS_READWRITE)
        return ERROR_INVALID_PARAMETER;
    std::string path;
    if (const USHORT rc = pm::pipes::prepare_socket_path(pszFileName, path); rc != NO_ERROR) return rc;
    int fd = take_reserved(path);
    if (fd < 0) {
        fd = new_socket();
        if (fd < 0) return open_error(errno);
        if (const int err = connect_now(fd, path); err != 0) {
            ::close(fd);
            return open_error(err);
        }
    }
    auto& t = table();
    std::lock_guard lock(t.mutex);
    HFILE h = t.next;
    while (h == 0 || t.open.count(h) != 0) ++h;
    t.next = static_cast<HFILE>(h + 1);
    t.open[h].fd = fd;
    *phf = h;
    if (pusAction != nullptr) *pusAction = FILE_EXISTED;
    return NO_ERROR;
}

USHORT DosWaitNmPipe(PCSZ pszName, ULONG ulTimeOut) {
    critsec_checkpoint();
    if (pszName == nullptr) return ERROR_INVALID_PARAMETER;
    std::string path;
    if (const USHORT rc = pm::pipes::prepare_socket_path(pszName, path); rc != NO_ERROR) return rc;
    const ULONG limit = ulTimeOut == NP_DEFAULT_WAIT ? kDefaultWaitMs : ulTimeOut;
    const auto start = std::chrono::steady_clock::now();
    ULONG poll_ms = kWaitPollMs;
    for (;;) {
        const int fd = new_socket();
        if (fd < 0) return open_error(errno);
        const int err = connect_now(fd, path);
        if (err == 0) {
            // The instance is held for the caller's next DosOpen.
            auto& t = table();
            std::lock_guard lock(t.mutex);
            t.reserved[path].push_back(fd);
            return NO_ERROR;
        }
        ::close(fd);
        if (err != EAGAIN) return open_error(err);
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (limit != NP_INDEFINITE_WAIT && waited.count() >= static_cast<long long>(limit)) return ERROR_SEM_TIMEOUT;
        ULONG nap = poll_ms;
        if (limit != NP_INDEFINITE_WAIT) nap = std::min<ULONG>(nap, limit - static_cast<ULONG>(waited.count()));
        DosSleep(nap);
        poll_ms = std::min(poll_ms * 2, kWaitPollMaxMs);
    }
}

USHORT DosSetNmPHandState(HPIPE hp, USHORT fsState) {
    critsec_checkpoint();
    if ((fsState & ~(NP_NOWAIT | NP_READMODE_MESSAGE)) != 0) return ERROR_INVALID_PARAMETER;
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.open.find(hp);
    if (it == t.open.end()) return ERROR_INVALID_HANDLE;
    it->second.state = fsState;
    return NO_ERROR;
}

USHORT DosRead(HFILE hf, PVOID pBuffer, USHORT cbRead, PUSHORT pcbActual) {
    critsec_checkpoint();
    if (pcbActual == nullptr || (pBuffer == nullptr && cbRead != 0)) return ERROR_INVALID_PARAMETER;
    *pcbActual = 0;
    PipeHandle h;
    if (!lookup(hf, h)) return ERROR_INVALID_HANDLE;
    USHORT rc = NO_ERROR;
    if ((h.state & NP_READMODE_MESSAGE) && h.pending.empty()) {
        const long n = receive_message(h, pBuffer, cbRead, rc);
        critsec_checkpoint();
        if (n < 0) return rc;
        *pcbActual = static_cast<USHORT>(std::min<long>(n, cbRead));
        return n > cbRead ? ERROR_MORE_DATA : NO_ERROR;
    }
    // Byte mode (or the rest of a message read in byte mode): messages are
    // taken whole into the handle's buffer and handed out as bytes.
    std::string pending = std::move(h.pending);
    if (pending.empty()) {
        std::string chunk(kByteModeChunk, '\0');
        const long n = receive_message(h, chunk.data(), chunk.size(), rc);
        critsec_checkpoint();
        if (n < 0) return rc;
        chunk.resize(static_cast<std::size_t>(std::min<long>(n, static_cast<long>(chunk.size()))));
        pending = std::move(chunk);
    }
    const std::size_t given = std::min<std::size_t>(pending.size(), cbRead);
    if (given != 0) std::memcpy(pBuffer, pending.data(), given);
    *pcbActual = static_cast<USHORT>(given);
    store_pending(hf, pending.substr(given));
    return NO_ERROR;
}

USHORT pm::WaitPipeMessage(HFILE hf, ULONG ulTimeOut) {
    critsec_checkpoint();
    PipeHandle h;
    if (!lookup(hf, h)) return ERROR_INVALID_HANDLE;
    if (!h.pending.empty()) return NO_ERROR;
    pollfd p{h.fd, POLLIN | POLLRDHUP, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ulTimeOut);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        const int r = ::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        critsec_checkpoint();
        if (r > 0) return NO_ERROR;
        if (r == 0 || errno != EINTR) return ERROR_SEM_TIMEOUT;
    }
}

USHORT DosClose(HFILE hf) {
    critsec_checkpoint();
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.open.find(hf);
    if (it == t.open.end()) return ERROR_INVALID_HANDLE;
    ::close(it->second.fd);
    t.open.erase(it);
    return NO_ERROR;
}
