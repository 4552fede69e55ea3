// Pipe names mapped to socket paths, the per-user pipe directory, and the
// server side of a pipe (see pm/pipes.h).
#include "pm/pipes.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace pm::pipes {
namespace {

constexpr std::string_view kPipePrefix = "\\pipe\\";
// Queue of connections not yet accepted while an instance is free.
constexpr int kOpenBacklog = 8;

char fold(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c == '/' ? '\\' : c;
}

bool has_pipe_prefix(std::string_view name) {
    if (name.size() < kPipePrefix.size()) return false;
    for (std::size_t i = 0; i < kPipePrefix.size(); ++i)
        if (fold(name[i]) != kPipePrefix[i]) return false;
    return true;
}

std::size_t max_socket_path() { return sizeof(sockaddr_un{}.sun_path) - 1; }

sockaddr_un address_of(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.data(), std::min(path.size(), max_socket_path()));
    return a;
}

int new_socket() { return ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

// Connects without waiting; the errno of the attempt, 0 when connected.
int try_connect(int fd, const std::string& path) {
    const sockaddr_un a = address_of(path);
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 ? 0 : errno;
}

}  // namespace

std::string pipe_directory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/pipe";
    return "/tmp/pipe-" + std::to_string(::getuid());
}

std::uint16_t ensure_pipe_directory(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return kAccessDenied;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return kAccessDenied;
    // Ours, but open to others: close it, so nobody else can plant sockets.
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return kAccessDenied;
    return kOk;
}

std::uint16_t socket_path(std::string_view pipe_name, std::string& path) {
    path.clear();
    if (!has_pipe_prefix(pipe_name)) return kInvalidName;
    std::string rest;
    for (char c : pipe_name.substr(kPipePrefix.size())) rest.push_back(fold(c));
    // Every component must be a plain name: nothing empty, "." or "..", so
    // the socket stays inside the pipe directory.
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = rest.find('\\', start);
        const std::string_view part =
            std::string_view(rest).substr(start, end == std::string::npos ? end : end - start);
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos)
            return kInvalidName;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    for (char& c : rest)
        if (c == '\\') c = '/';
    std::string full = pipe_directory() + "/" + rest;
    if (full.size() > max_socket_path()) return kNameTooLong;
    path = std::move(full);
    return kOk;
}

std::uint16_t prepare_socket_path(std::string_view pipe_name, std::string& path) {
    std::string full;
    if (const std::uint16_t rc = socket_path(pipe_name, full); rc != kOk) return rc;
    const std::string dir = pipe_directory();
    if (const std::uint16_t rc = ensure_pipe_directory(dir); rc != kOk) return rc;
    // Subdirectories of a nested name.
    for (std::size_t at = full.find('/', dir.size() + 1); at != std::string::npos; at = full.find('/', at + 1))
        if (const std::uint16_t rc = ensure_pipe_directory(full.substr(0, at)); rc != kOk) return rc;
    path = std::move(full);
    return kOk;
}

bool wait_for_socket(std::string_view pipe_name, int limit_ms) {
    std::string path;
    const bool named = socket_path(pipe_name, path) == kOk;
    const std::size_t slash = path.rfind('/');
    const int fd = named ? ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK) : -1;
    if (fd < 0 || ::inotify_add_watch(fd, path.substr(0, slash).c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        if (fd >= 0) ::close(fd);
        ::poll(nullptr, 0, limit_ms);
        return false;
    }
    const std::string base = path.substr(slash + 1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    bool came = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) break;
        // Events of other names in the directory do not end the wait.
        alignas(inotify_event) char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        for (ssize_t at = 0; n > 0 && at < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
            if (ev->len != 0 && base == ev->name) came = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        }
        if (came) break;
    }
    ::close(fd);
    return came;
}

// ------------------------------------------------------------------ server

Server::~Server() {
    if (placeholder_fd_ >= 0) ::close(placeholder_fd_);
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        // Only our own socket goes: not one a later server put in its place.
        struct stat st {};
        if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == inode_) ::unlink(path_.c_str());
    }
}

std::uint16_t Server::create(std::string_view pipe_name, unsigned instances, std::string& why) {
    instances_ = instances == 0 ? 1 : instances;
    if (const std::uint16_t rc = prepare_socket_path(pipe_name, path_); rc != kOk) {
        why = rc == kAccessDenied
                  ? "the pipe directory " + pipe_directory() + " is not a private directory of this user"
              : rc == kNameTooLong ? "the pipe name is too long"
                                   : "not a pipe name (\\PIPE\\name)";
        return rc;
    }
    if (const std::uint16_t rc = check_name_free(why); rc != kOk) return rc;
    listen_fd_ = new_socket();
    if (listen_fd_ < 0) {
        why = std::string("cannot make a socket: ") + std::strerror(errno);
        return kAccessDenied;
    }
    // The socket is made and listening under a name of its own first and
    // only then renamed into place, so a socket found under the pipe's name
    // always accepts.
    const std::string temporary = temporary_name();
    const std::string& bound = temporary.empty() ? path_ : temporary;
    const sockaddr_un a = address_of(bound);
    if (::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_fd_, kOpenBacklog) != 0) {
        why = "cannot listen on " + bound + ": " + std::strerror(errno);
        return give_up(bound);
    }
    if (!temporary.empty() && !move_into_place(temporary, why)) return give_up(temporary);
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0) inode_ = st.st_ino;
    return kOk;
}

// A socket file under the name: a live server answers (or is busy) and keeps
// it; one left by a server that is gone refuses and is replaced later.
std::uint16_t Server::check_name_free(std::string& why) const {
    struct stat st {};
    if (::lstat(path_.c_str(), &st) != 0) return kOk;
    if (!S_ISSOCK(st.st_mode)) {
        why = path_ + " exists and is not a pipe";
        return kAccessDenied;
    }
    const int probe = new_socket();
    const int err = probe >= 0 ? try_connect(probe, path_) : errno;
    if (probe >= 0) ::close(probe);
    if (err != ECONNREFUSED) {
        why = "another server serves " + path_;
        return kAccessDenied;
    }
    return kOk;
}

// A fresh name in the pipe directory, on the same file system as the pipe;
// empty when it would not fit a socket address (the socket is then bound
// under the pipe's own name).
std::string Server::temporary_name() const {
    static unsigned counter = 0;
    std::string name = pipe_directory() + "/.new-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    if (name.size() > max_socket_path()) return {};
    ::unlink(name.c_str());
    return name;
}

// Renames the listening socket to the pipe's name without replacing a live
// server's socket that appeared meanwhile; a stale one is replaced.
bool Server::move_into_place(const std::string& temporary, std::string& why) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST && check_name_free(why) != kOk) return false;
    if (::rename(temporary.c_str(), path_.c_str()) == 0) return true;
    why = "cannot put the socket in place as " + path_ + ": " + std::strerror(errno);
    return false;
}

std::uint16_t Server::give_up(const std::string& bound) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    ::unlink(bound.c_str());
    return kAccessDenied;
}

int Server::accept_client() {
    if (listen_fd_ < 0 || connected_ >= instances_) return -1;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return -1;
    if (++connected_ == instances_) set_busy(true);
    return fd;
}

void Server::released() {
    if (connected_ == 0) return;
    if (connected_-- == instances_) set_busy(false);
}

// Busy: the queue of pending connections is cut to one entry and filled with
// a connection of our own, so every client is refused at once. Clients that
// got into the queue before that are let in and sent away again: they see
// the pipe break and try again.
void Server::set_busy(bool busy) {
    if (busy) {
        ::listen(listen_fd_, 0);
        for (int tries = 0; tries < 16 && placeholder_fd_ < 0; ++tries) {
            const int fd = new_socket();
            if (fd < 0) return;
            if (try_connect(fd, path_) == 0) {
                placeholder_fd_ = fd;
                break;
            }
            ::close(fd);
            const int late = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (late >= 0) ::close(late);
        }
        return;
    }
    ::listen(listen_fd_, kOpenBacklog);
    if (placeholder_fd_ >= 0) {
        // The queue is first in, first out: our own entry comes first.
        const int own = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (own >= 0) ::close(own);
        ::close(placeholder_fd_);
        placeholder_fd_ = -1;
    }
}

}  // namespace pm::pipes
