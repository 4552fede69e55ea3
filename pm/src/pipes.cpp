// Pipe names mapped to socket paths, the per-user pipe directory, and the
// server side of a pipe (see pm/pipes.h).
#include "pm/pipes.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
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
        const std::string_view part = std::string_view(rest).substr(start, end == std::string::npos ? end : end - start);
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

// ------------------------------------------------------------------ server

Server::~Server() {
    if (placeholder_fd_ >= 0) ::close(placeholder_fd_);
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        ::unlink(path_.c_str());
    }
}

std::uint16_t Server::create(std::string_view pipe_name, unsigned instances, std::string& why) {
    instances_ = instances == 0 ? 1 : instances;
    if (const std::uint16_t rc = prepare_socket_path(pipe_name, path_); rc != kOk) {
        why = rc == kAccessDenied ? "the pipe directory " + pipe_directory() + " is not a private directory of this user"
              : rc == kNameTooLong ? "the pipe name is too long"
                                   : "not a pipe name (\\PIPE\\name)";
        return rc;
    }
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            why = path_ + " exists and is not a pipe";
            return kAccessDenied;
        }
        // A socket: a live server answers (or is busy); a stale one refuses.
        const int probe = new_socket();
        const int err = probe >= 0 ? try_connect(probe, path_) : errno;
        if (probe >= 0) ::close(probe);
        if (err != ECONNREFUSED) {
            why = "another server serves " + path_;
            return kAccessDenied;
        }
        ::unlink(path_.c_str());
    }
    listen_fd_ = new_socket();
    if (listen_fd_ < 0) {
        why = std::string("cannot make a socket: ") + std::strerror(errno);
        return kAccessDenied;
    }
    const sockaddr_un a = address_of(path_);
    if (::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_fd_, kOpenBacklog) != 0) {
        why = "cannot listen on " + path_ + ": " + std::strerror(errno);
        ::close(listen_fd_);
        listen_fd_ = -1;
        return kAccessDenied;
    }
    return kOk;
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
